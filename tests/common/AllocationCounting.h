#pragma once

// Counts the heap allocations the calling thread makes while a counter is alive. A test
// program that compiles AllocationCounting.cpp replaces the C++ allocation operators and
// the C allocator (malloc, calloc, realloc and the aligned ones: juce::HeapBlock and a
// dlopen'ed module's code reach them too); outside a counting window they only forward to the C library.
// Sanitizer builds bring allocators of their own, which these replacements would bypass
// (the program dies at start-up), so there counting is off and the tests skip.

#include <cstddef>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define QUORVELLA_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  #define QUORVELLA_COUNT_ALLOCATIONS 0
 #endif
#endif

#ifndef QUORVELLA_COUNT_ALLOCATIONS
 #define QUORVELLA_COUNT_ALLOCATIONS 1
#endif

#if QUORVELLA_COUNT_ALLOCATIONS
 #define SKIP_WITHOUT_ALLOCATION_COUNTING()
#else
 #define SKIP_WITHOUT_ALLOCATION_COUNTING() GTEST_SKIP() << "allocation counting is off in sanitizer builds"
#endif

struct AllocationTally
{
    long count = 0;
    size_t bytes = 0; // as requested (calloc: count times size)
};

// Counts the allocations of the calling thread during its lifetime, or until stop().
// One counter at a time.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    AllocationTally stop();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
