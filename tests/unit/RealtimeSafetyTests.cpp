// The audio thread allocates nothing: heap allocations made inside processBlock, counted
// through the C++ operators and the C allocator alike (tests/common/AllocationCounting).
#include "EngineTestSupport.h"

#include "common/AllocationCounting.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>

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

// Each way to the heap is counted once, with its size.
TEST (RealtimeSafety, CounterSeesEveryAllocator)
{
    SKIP_WITHOUT_ALLOCATION_COUNTING();

    struct alignas (64) Aligned { float x[16]; };

    // Keeps the compiler from dropping an allocation whose memory is never used.
    const auto keep = [] (auto* p) { asm volatile ("" : : "r" (p) : "memory"); return p; };

    const std::pair<const char*, std::function<void()>> ways[] {
        { "new", [&] { delete keep (new std::array<int, 3>()); } },
        { "new[]", [&] { delete[] keep (new int[3]); } },
        { "aligned new", [&] { delete keep (new Aligned()); } },
        { "malloc", [&] { std::free (keep (std::malloc (12))); } },
        { "calloc", [&] { std::free (keep (std::calloc (3, 4))); } },
        { "realloc", [&] { std::free (keep (std::realloc (nullptr, 12))); } },
        { "HeapBlock", [&] { juce::HeapBlock<float> block (3); keep (block.get()); } },
    };

    for (const auto& [name, allocateOnce] : ways)
    {
        AllocationCounter counter;
        allocateOnce();
        const auto tally = counter.stop();
        EXPECT_EQ (tally.count, 1) << name;
        EXPECT_GE (tally.bytes, 12u) << name;
    }
}

namespace
{
// A rig set up to exercise the whole engine: synced oscillator, high feedback.
void setBusySettings (EngineRig& rig, int oversample, int pitchMode)
{
    rig.set ("oversample", (float) oversample);
    rig.set ("pitchMode", (float) pitchMode);
    rig.set ("oscSync", 1.0f);
    rig.set ("carrier", 0.8f);
    rig.set ("fbAmount", 0.9f);
}
} // namespace

// Every block from the first after a preparation on: twenty blocks, in which the pitch
// tracker fills its ring and analyses, some shorter than prepared, and one that switches
// "oversample".
TEST (RealtimeSafety, ProcessBlockAllocatesNothingFromTheFirstBlockOn)
{
    SKIP_WITHOUT_ALLOCATION_COUNTING();

    for (const auto oversample : { 0, 1, 2 })
        for (const auto pitchMode : { 0, 1 })
        {
            SCOPED_TRACE (testing::Message() << "oversample " << oversample << ", pitch mode " << pitchMode);
            EngineRig rig;
            setBusySettings (rig, oversample, pitchMode);
            rig.prepare (48000.0, 256);

            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (256);
            long total = 0;

            for (int b = 0; b < 20; ++b)
            {
                const auto n = b % 5 == 4 ? 37 : 256;
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, n);
                fillBlock (block, midi, b);

                if (b == 10)
                    rig.set ("oversample", (float) ((oversample + 1) % 3));

                AllocationCounter counter;
                rig.process (block, midi);
                total += counter.stop().count;
            }

            EXPECT_EQ (total, 0);
            EXPECT_GT (rig.probe.pitchDetector().filled, 0) << "the tracker was fed";
        }
}

// The blocks that run the oversampling update and report the latency: the first after a
// preparation (at three rates, and again after a second preparation), and the first
// after each change of "oversample". They allocate nothing in our code. (Hosted, the
// framework then calls its listeners from this thread; JUCE 7.0.5's VST3 wrapper posts a
// message there, which can allocate: the README lists it.)
TEST (RealtimeSafety, BlocksThatUpdateOversamplingAndReportLatencyAllocateNothing)
{
    SKIP_WITHOUT_ALLOCATION_COUNTING();

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        EngineRig rig;
        setBusySettings (rig, 2, 0);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (256);

        const auto countBlock = [&] (int blockIndex)
        {
            fillBlock (buffer, midi, blockIndex);
            AllocationCounter counter;
            rig.process (buffer, midi);
            return counter.stop().count;
        };

        for (const auto preparation : { 1, 2 })
        {
            rig.prepare (rate, 512);
            ASSERT_EQ (rig.probe.lastOversampleIndex(), -1);
            EXPECT_EQ (countBlock (preparation), 0) << "first block after preparation " << preparation;
            EXPECT_EQ (rig.probe.lastOversampleIndex(), 2) << "the update ran";
        }

        const auto before = rig.proc->getLatencySamples();

        for (const auto oversample : { 0, 1, 2 })
        {
            rig.set ("oversample", (float) oversample);
            EXPECT_EQ (countBlock (10 + oversample), 0) << "first block at oversample " << oversample;
            EXPECT_EQ (rig.probe.lastOversampleIndex(), oversample);

            if (oversample == 0)
            {
                EXPECT_NE (rig.proc->getLatencySamples(), before) << "a latency change was reported";
            }
        }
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
        grown = counter.stop().count;
    }
    {
        AllocationCounter counter;
        rig.process (buffer);
        again = counter.stop().count;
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
