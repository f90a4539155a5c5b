/*
 * Counts heap allocations per thread by replacing the C allocator and the C++ new and delete
 * operators with versions that tally each request, then forward to the C library's own `__libc_*`
 * entry points. A counter's constructor clears the calling thread's tally and switches counting
 * on. `stop()` switches it off and returns the tally. A request is counted only while both the
 * global flag and the calling thread's flag are set.
 */
#include "AllocationCounting.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> anyThreadCounting { false }; // keeps thread-local access out of start-up
thread_local bool thisThreadCounting = false;
thread_local AllocationTally tally;
} // namespace

AllocationCounter::AllocationCounter()
{
    // The tally is cleared before counting starts, so each counter reports only its own window.
    tally = {};
    thisThreadCounting = true;
    anyThreadCounting = true;
}

AllocationCounter::~AllocationCounter() { stop(); }

AllocationTally AllocationCounter::stop()
{
    thisThreadCounting = false;
    // Clearing the shared flag also ends counting on any other thread, which is why one counter
    // runs at a time.
    anyThreadCounting = false;
    return tally;
}

#if QUORVELLA_COUNT_ALLOCATIONS
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
void noteAllocation (size_t size)
{
    // The relaxed global check comes first, so threads that never count skip the thread-local
    // flag.
    if (anyThreadCounting.load (std::memory_order_relaxed) && thisThreadCounting)
    {
        ++tally.count;
        tally.bytes += size;
    }
}

void* allocate (size_t size)
{
    noteAllocation (size);

    // A zero-byte request becomes one byte, so operator new still gets a distinct pointer; only a
    // null result throws.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateNoThrow (size_t size) noexcept
{
    noteAllocation (size);
    return __libc_malloc (size == 0 ? 1 : size);
}
} // namespace

extern "C" void* malloc (size_t size)
{
    noteAllocation (size);
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation (count * size);
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    // A realloc counts its full new size, whether it grows, shrinks or starts from null.
    noteAllocation (size);
    return __libc_realloc (p, size);
}

// Aligned operator new reaches these.
extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation (size);
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** p, size_t alignment, size_t size)
{
    noteAllocation (size);
    *p = __libc_memalign (alignment, size);
    return *p != nullptr ? 0 : ENOMEM;
}

// Frees pass straight through; the tally records allocations only.
extern "C" void free (void* p) { __libc_free (p); }

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
#endif
