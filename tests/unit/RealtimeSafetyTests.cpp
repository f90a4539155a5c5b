// Counts heap allocations made by the calling thread while a test asks for it. Both the
// C++ allocation operators and the C allocator (which juce::HeapBlock uses) are replaced
// in this test program; outside a counting window they only forward to the C library.
// Sanitizer builds bring allocators of their own, which these replacements would bypass
// (the program dies at start-up), so there the counting tests are skipped.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cstdlib>
#include <new>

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

namespace
{
std::atomic<bool> anyThreadCounting { false }; // keeps thread-local access out of start-up
thread_local bool thisThreadCounting = false;
thread_local long allocationCount = 0;

// Counts the allocations of the calling thread during its lifetime.
struct AllocationCounter
{
    AllocationCounter()
    {
        allocationCount = 0;
        thisThreadCounting = true;
        anyThreadCounting = true;
    }

    ~AllocationCounter() { stop(); }

    long stop()
    {
        thisThreadCounting = false;
        anyThreadCounting = false;
        return allocationCount;
    }
};
} // namespace

#if QUORVELLA_COUNT_ALLOCATIONS
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
void noteAllocation()
{
    if (anyThreadCounting.load (std::memory_order_relaxed) && thisThreadCounting)
        ++allocationCount;
}

void* allocate (size_t size)
{
    noteAllocation();

    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

extern "C" void free (void* p) { __libc_free (p); }

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
#endif

namespace
{
// A block of music-like input with a few MIDI events of up to 8 bytes each.
void fillBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int blockIndex)
{
    const auto n = buffer.getNumSamples();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, 0.6f * std::sin (0.0287f * (float) (blockIndex * n + i) + (float) c));

    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 40 + blockIndex % 30, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 40, (juce::uint8) 0), 1);
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 9000), 2);
    const juce::uint8 sysex[] = { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06 }; // 8 bytes with F0 and F7
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 3);
}
} // namespace

TEST (RealtimeSafety, CounterSeesBothAllocators)
{
    SKIP_WITHOUT_ALLOCATION_COUNTING();

    long count = 0;
    {
        AllocationCounter counter;
        auto* p = new int (3);
        delete p;
        juce::HeapBlock<float> block (100);
        count = counter.stop();
    }
    EXPECT_GE (count, 2);
}

TEST (RealtimeSafety, ProcessBlockAllocatesNothingAfterTheFirstBlock)
{
    SKIP_WITHOUT_ALLOCATION_COUNTING();

    for (const auto oversample : { 0, 1, 2 })
        for (const auto pitchMode : { 0, 1 })
        {
            SCOPED_TRACE (testing::Message() << "oversample " << oversample << ", pitch mode " << pitchMode);
            EngineRig rig;
            rig.set ("oversample", (float) oversample);
            rig.set ("pitchMode", (float) pitchMode);
            rig.set ("oscSync", 1.0f);
            rig.set ("carrier", 0.8f);
            rig.set ("fbAmount", 0.9f);
            rig.prepare (48000.0, 256);

            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (256);
            fillBlock (buffer, midi, 0);
            rig.process (buffer, midi);

            // Twenty blocks: the pitch tracker fills its ring and analyses inside them;
            // shorter blocks than prepared are legal too.
            long total = 0;

            for (int b = 1; b <= 20; ++b)
            {
                const auto n = b % 5 == 0 ? 37 : 256;
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, n);
                fillBlock (block, midi, b);

                if (b == 10)
                    rig.set ("oversample", (float) ((oversample + 1) % 3)); // a switch costs nothing either

                AllocationCounter counter;
                rig.process (block, midi);
                total += counter.stop();
            }

            EXPECT_EQ (total, 0);
            EXPECT_GT (rig.probe.pitchDetector().filled, 0) << "the tracker was fed";
        }
}

TEST (RealtimeSafety, OnlyALongerBlockAtOffGrowsTheBuffers)
{
    SKIP_WITHOUT_ALLOCATION_COUNTING();

    EngineRig rig;
    rig.set ("oversample", 0.0f);
    rig.prepare (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 2, 0, 64);
    rig.process (first);

    long grown = 0, again = 0;
    {
        AllocationCounter counter;
        rig.process (buffer);
        grown = counter.stop();
    }
    {
        AllocationCounter counter;
        rig.process (buffer);
        again = counter.stop();
    }

    EXPECT_GT (grown, 0) << "the per-block envelope and dry buffers grow once";
    EXPECT_EQ (again, 0);
}

namespace
{
bool isNormalOrZero (float v) { return v == 0.0f || std::abs (v) >= FLT_MIN; }

// Every parameter at its minimum, maximum or a random point of its range.
void randomiseParameters (EngineRig& rig, juce::Random& random)
{
    for (auto* param : rig.proc->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);

        if (ranged == nullptr || ranged->getParameterID() == "masterBypass")
            continue;

        const auto pick = random.nextInt (3);
        const auto normalised = pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat();
        rig.set (ranged->getParameterID().toRawUTF8(), ranged->convertFrom0to1 (normalised));
    }
}
} // namespace

// Seeded random settings, every range end among them, both layouts and every
// oversampling choice, half of them with feedback near its top: the output stays
// finite and bounded, and after loud input (drift off) it decays to silence without denormals.
TEST (EngineRobustness, RandomSettingsStayBoundedAndDecay)
{
    for (int seed = 1; seed <= 18; ++seed)
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        juce::Random random (seed);
        const auto channels = seed % 2 == 0 ? 1 : 2;
        EngineRig rig (channels);
        randomiseParameters (rig, random);
        rig.set ("oversample", (float) (seed % 3));

        if (seed % 4 < 2)
            rig.set ("fbAmount", seed % 4 == 0 ? 1.0f : 0.9f);

        const auto inGain = juce::Decibels::decibelsToGain (rig.proc->getParamValue ("inTrim"));
        const auto outGain = juce::Decibels::decibelsToGain (rig.proc->getParamValue ("outTrim"));
        const auto bound = (inGain + 4.0f) * outGain;
        const auto release = rig.proc->getParamValue ("envRel");
        rig.prepare (48000.0, 512);
        rig.probe.driftRandom().setSeed (seed);

        // Loud input: noise plus a low tone at full scale, half a second.
        auto loud = makeNoise (channels, 24000, seed, 0.5f);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 24000; ++i)
                loud.getWritePointer (c)[i] += 0.5f * std::sin (0.02f * (float) i);

        const auto out = rig.run (loud, 512);
        auto peak = 0.0f;

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 24000; ++i)
            {
                const auto v = out.getSample (c, i);
                ASSERT_TRUE (std::isfinite (v)) << "sample " << i;
                peak = std::max (peak, std::abs (v));
            }

        EXPECT_LE (peak, bound);

        // Silence long enough for the slowest envelope release to die away. Drift keeps
        // moving the folder's offset, whose slow steps leak through the DC blocker some
        // 50 dB down, so the decay is judged with drift off.
        rig.set ("drift", 0.0f);
        const auto silentSamples = (int) ((16.0f * release * 0.001f + 0.5f) * 48000.0f);
        juce::AudioBuffer<float> silence (channels, 4800);
        auto lastPeak = 0.0f;

        for (int done = 0; done < silentSamples; done += 4800)
        {
            silence.clear();
            rig.process (silence);
            lastPeak = silence.getMagnitude (0, 4800);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 4800; ++i)
                    ASSERT_TRUE (isNormalOrZero (silence.getSample (c, i))) << silence.getSample (c, i);
        }

        EXPECT_LT (lastPeak, 1e-4f);

        for (auto& channel : rig.probe.channels())
            for (const auto v : { channel.toneLp, channel.fbToneLp, channel.fb, channel.dc.y1, channel.fbDc.y1 })
                EXPECT_TRUE (isNormalOrZero (v)) << v;
    }
}
