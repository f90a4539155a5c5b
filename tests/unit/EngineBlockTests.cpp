/*
 * Tests one host block of the audio engine, each building a fresh EngineRig, setting parameters by
 * name with set, preparing it, running buffers through process or run, then reading the outcome
 * from the processor's published atomics and from rig.probe. Parameters and oversampling go in
 * before prepare; probe fields are overwritten after prepare and before the block they are meant
 * to affect. settle brings a rig to a steady state by feeding it four silent blocks, so ramps have
 * finished before the block under test. FakePlayHead supplies whatever host tempo, position or
 * lack of them a case needs.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace
{
// Written into the published values before a block, so an exact equality check afterwards shows
// whether the block left them untouched.
constexpr float sentinel = 0.123f;

// Covers the pitch, confidence, envelope and both level atomics; the scope position is checked
// separately.
void setPublishedSentinels (QuorvellaAudioProcessor& p)
{
    for (auto* value : { &p.pitchHz, &p.pitchConfidence, &p.envelopeLevel, &p.inputLevel, &p.outputLevel })
        value->store (sentinel);
}

// Returns no position when hasPosition is false, and a position without a tempo when bpm is empty,
// so each fallback to 120 bpm can be reached on its own.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;

        if (bpm)
            info.setBpm (*bpm);

        return info;
    }

    bool hasPosition = true;
    std::optional<double> bpm;
};

// A rig running at OFF after its ramps have settled, with a deterministic pitch.
EngineRig& settle (EngineRig& rig, int oversample, double rate = 48000.0, int block = 512)
{
    // The oversampling choice is set before prepare, so the rig is prepared at that factor.
    rig.setDeterministic();
    rig.set ("oversample", (float) oversample);
    rig.prepare (rate, block);
    juce::AudioBuffer<float> silence (rig.probe.numChannels(), block);

    // Four blocks of the given size: at a block of 100 this is 400 host samples, the scope
    // position ScopeTakesOneValuePerHostSampleAtEveryFactor expects before its own block.
    for (int i = 0; i < 4; ++i)
    {
        silence.clear();
        rig.process (silence);
    }

    return rig;
}
} // namespace

// A block with two channels but no samples, and one with 64 samples but no channels, both carry a
// note-on; neither may change the MIDI pitch, pick an oversampling index (it stays -1), move the
// scope, or publish levels.
TEST (EngineBlock, EmptyBlockOrNoChannelsChangesNothing)
{
    EngineRig rig;
    rig.prepare();
    setPublishedSentinels (*rig.proc);
    rig.probe.midiHz() = 110.0f;

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

    juce::AudioBuffer<float> empty (2, 0);
    rig.process (empty, midi);
    juce::AudioBuffer<float> noChannels (0, 64);
    rig.process (noChannels, midi);

    EXPECT_EQ (rig.probe.midiHz(), 110.0f);
    EXPECT_EQ (rig.probe.lastOversampleIndex(), -1);
    EXPECT_EQ (rig.proc->scopeWritePos.load(), 0u);
    EXPECT_EQ (rig.proc->inputLevel.load(), sentinel);
    EXPECT_EQ (rig.proc->outputLevel.load(), sentinel);
}

// Bypass copies nothing into the audio, yet still publishes the peak absolute sample over both
// channels (0.875 from the -0.875 on channel 1) as both input and output level, and still reads
// note-ons: note 60 gives 261.6256 Hz.
TEST (EngineBlock, BypassLeavesAudioBitIdenticalAndPublishesOnlyPeaks)
{
    EngineRig rig;
    rig.set ("masterBypass", 1.0f);
    rig.prepare();
    setPublishedSentinels (*rig.proc);

    auto buffer = makeNoise (2, 256, 5, 0.5f);
    buffer.setSample (1, 100, -0.875f); // the peak, on the second channel and negative
    const auto original = buffer;

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 90), 10);
    const auto midiBefore = midi.getNumEvents();
    rig.process (buffer, midi);

    EXPECT_TRUE (buffersEqual (buffer, original));
    EXPECT_EQ (rig.proc->inputLevel.load(), 0.875f);
    EXPECT_EQ (rig.proc->outputLevel.load(), 0.875f);
    EXPECT_EQ (rig.proc->pitchHz.load(), sentinel);
    EXPECT_EQ (rig.proc->pitchConfidence.load(), sentinel);
    EXPECT_EQ (rig.proc->envelopeLevel.load(), sentinel);
    EXPECT_FLOAT_EQ (rig.probe.midiHz(), 261.6256f) << "note-ons are taken while bypassed";
    EXPECT_EQ (midi.getNumEvents(), midiBefore);
    EXPECT_EQ (rig.proc->scopeWritePos.load(), 0u);
    EXPECT_EQ (rig.probe.envelope().env, 0.0f);
    EXPECT_EQ (rig.probe.lastOversampleIndex(), -1);
}

// midiHz keeps the note's own frequency, while the published base pitch is clamped to 20..4000 Hz:
// note 0 is 8.1758 Hz and becomes 20, note 127 is 12543.854 Hz and becomes 4000. The cases that
// ignore their events keep the rig's starting 110 Hz. In the last case note 57 (220 Hz) wins
// because the later note 81 has velocity 0.
TEST (EngineBlock, MidiNoteOnsSetThePitchAndTheBasePitchIsClamped)
{
    using M = juce::MidiMessage;
    const struct { std::vector<M> events; float midiHz; float basePitch; const char* what; } cases[] = {
        { { M::noteOn (1, 69, (juce::uint8) 100) }, 440.0f, 440.0f, "A4" },
        { { M::noteOn (1, 60, (juce::uint8) 100) }, 261.6256f, 261.6256f, "middle C" },
        { { M::noteOn (16, 0, (juce::uint8) 1) }, 8.175799f, 20.0f, "note 0 clamps to 20 Hz" },
        { { M::noteOn (1, 127, (juce::uint8) 127) }, 12543.854f, 4000.0f, "note 127 clamps to 4 kHz" },
        { { M::noteOn (1, 64, (juce::uint8) 0) }, 110.0f, 110.0f, "velocity 0 is ignored" },
        { { M::noteOff (1, 64, (juce::uint8) 64), M::controllerEvent (1, 7, 100) }, 110.0f, 110.0f,
          "note-off and controllers are ignored" },
        { { M::noteOn (1, 69, (juce::uint8) 100), M::noteOn (2, 57, (juce::uint8) 100),
            M::noteOn (1, 81, (juce::uint8) 0) }, 220.0f, 220.0f, "the last note-on wins" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineRig rig;
        // Drift and glide off, so the published pitch is exactly the clamped MIDI pitch within
        // this single block; pitchMode 1 selects the MIDI source.
        rig.set ("drift", 0.0f);
        rig.set ("pitchMode", 1.0f);
        rig.set ("glide", 0.0f);
        rig.prepare (48000.0, 64);

        juce::MidiBuffer midi;
        int time = 0;

        // Each event gets the next sample time (0, 1, 2), so their order inside the block is
        // fixed.
        for (const auto& e : c.events)
            midi.addEvent (e, time++);

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        rig.process (buffer, midi);

        EXPECT_FLOAT_EQ (rig.probe.midiHz(), c.midiHz);
        EXPECT_FLOAT_EQ (rig.proc->pitchHz.load(), c.basePitch) << "no glide: the base pitch at once";
        EXPECT_EQ (midi.getNumEvents(), (int) c.events.size()) << "MIDI passes unchanged";
    }
}

// Mode 0 reads the tracker, which with silent input still holds its initial 110 Hz; mode 1 reads
// midiHz, forced to 330 here; mode 2 reads freeHz.
TEST (EngineBlock, PitchModesChooseTheirSource)
{
    const struct { float mode; float expected; } cases[] = {
        { 0.0f, 110.0f },  // tracker before any confident result: the initial history
        { 1.0f, 330.0f },  // MIDI pitch
        { 2.0f, 1234.0f }, // free
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.set ("drift", 0.0f);
        rig.set ("glide", 0.0f);
        rig.set ("freeHz", 1234.0f);
        rig.set ("pitchMode", c.mode);
        rig.prepare (48000.0, 32);
        // Set after prepare so the block sees 330 Hz rather than whatever prepare leaves.
        rig.probe.midiHz() = 330.0f;

        juce::AudioBuffer<float> buffer (2, 32);
        buffer.clear();
        rig.process (buffer);
        EXPECT_EQ (rig.proc->pitchHz.load(), c.expected) << "mode " << c.mode;
    }
}

TEST (EngineBlock, TempoSyncFollowsTheHostTempoOr120Bpm)
{
    // At 120 bpm a beat is 2 Hz: 1/4 gives 2 Hz, 1/1 gives 0.5 Hz, and 1/16T gives 11.9976 Hz.
    EXPECT_EQ (tempoSyncRate (120.0, 2), 2.0f) << "1/4";
    EXPECT_FLOAT_EQ (tempoSyncRate (120.0, 7), 11.9976f) << "1/16T";
    EXPECT_EQ (tempoSyncRate (120.0, 0), 0.5f) << "1/1";

    struct Case { const char* what; bool playHead; bool hasPosition; std::optional<double> bpm; int div; float rate; };
    // Every case without a usable tempo falls back to 120 bpm; 90 bpm is 1.5 beats a second, and
    // at 1/8 that is 3 Hz.
    const Case cases[] = {
        { "no play head, 1/4", false, false, {}, 2, 2.0f },
        { "no play head, 1/16T", false, false, {}, 7, 2.0f / 0.1667f },
        { "no position", true, false, {}, 2, 2.0f },
        { "position without tempo", true, true, {}, 2, 2.0f },
        { "90 bpm, 1/8", true, true, 90.0, 4, 1.5f / 0.5f },
        { "174 bpm, 1/4T", true, true, 174.0, 3, 2.9f / 0.6667f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineRig rig;
        FakePlayHead head;
        head.hasPosition = c.hasPosition;
        head.bpm = c.bpm;

        if (c.playHead)
            rig.proc->setPlayHead (&head);

        rig.setDeterministic();
        rig.set ("oversample", 0.0f);
        rig.set ("oscSync", 1.0f);
        rig.set ("oscDiv", (float) c.div);
        rig.prepare (48000.0, 480);

        juce::AudioBuffer<float> buffer (2, 480);
        buffer.clear();
        rig.process (buffer);

        // The phase advances by the synced rate per sample, whatever the pitch.
        const auto dt = c.rate * (float) (1.0 / 48000.0);
        // Replays the oscillator phase sample by sample with wrap at 1; at 2 Hz, 480 samples at 48
        // kHz advance 0.02 of a cycle, while the 1/16T case near 12 Hz reaches about 0.12.
        double expected = 0.0;

        for (int i = 0; i < 480; ++i)
            if ((expected += dt) >= 1.0)
                expected -= 1.0;

        EXPECT_NEAR (rig.probe.oscPhase(), expected, 1e-9);
        // The play head is a local of this iteration, so the processor's pointer to it is cleared
        // before it is destroyed.
        rig.proc->setPlayHead (nullptr);
    }
}

TEST (EngineBlock, DriftZeroLeavesSymmetryAndFeedbackUnscaled)
{
    // Both drift settings move the drift values, to a = 0.425 and b = -0.315; only drift 1 lets
    // them touch the targets: symmetry 0.2 x -0.315 + 0.4 = 0.337 and feedback 0.49 x (0.3 x 0.425
    // + 1) = 0.552475, against 0.4 and 0.49 at drift 0.
    for (const auto drift : { 0.0f, 1.0f })
    {
        EngineRig rig;
        rig.set ("drift", drift);
        rig.set ("symmetry", 0.5f);
        rig.set ("fbAmount", 0.7f);
        rig.prepare (48000.0, 64);
        rig.probe.driftTargetA() = 0.9f;
        rig.probe.driftTargetB() = -0.6f;
        rig.probe.driftA() = 0.4f;
        rig.probe.driftB() = -0.3f;

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        rig.process (buffer);

        // The block moved both drift values 5 % toward their targets before using them.
        const auto a = rig.probe.driftA();
        const auto b = rig.probe.driftB();
        EXPECT_EQ (a, 0.4f + (0.9f - 0.4f) * 0.05f);
        EXPECT_EQ (b, -0.3f + (-0.6f - -0.3f) * 0.05f);

        const auto symmetry = rig.probe.smoothSymmetry().getTargetValue();
        const auto feedback = rig.probe.smoothFbAmount().getTargetValue();

        if (drift == 0.0f)
        {
            EXPECT_EQ (symmetry, 0.5f * 0.8f);
            EXPECT_EQ (feedback, 0.7f * 0.7f);
        }
        else
        {
            EXPECT_EQ (symmetry, 0.2f * b + 0.5f * 0.8f);
            EXPECT_EQ (feedback, 0.7f * 0.7f * (0.3f * a + 1.0f));
        }
    }
}

TEST (EngineBlock, DriftPicksNewTargetsWhenItsPhaseWraps)
{
    EngineRig rig;
    rig.prepare (48000.0, 480);
    // 0.5 Hz over 480 samples at 48 kHz advances the phase by 0.005, so 0.999 reaches 1.004, wraps
    // to 0.004, and draws a new rate in 0.05..0.5 and a new target in -1..1.
    rig.probe.driftPhase() = 0.999;
    rig.probe.driftRateHz() = 0.5;

    juce::AudioBuffer<float> buffer (2, 480);
    buffer.clear();
    rig.process (buffer);

    EXPECT_NEAR (rig.probe.driftPhase(), 0.999 + 0.005 - 1.0, 1e-12);
    EXPECT_GE (rig.probe.driftRateHz(), 0.05);
    EXPECT_LT (rig.probe.driftRateHz(), 0.5);
    EXPECT_GE (rig.probe.driftTargetA(), -1.0f);
    EXPECT_LT (rig.probe.driftTargetA(), 1.0f);
}

TEST (EngineBlock, ToneAtOrAbove19500PassesTheSignalUnfiltered)
{
    // 19500 Hz is the first tone setting that skips the low-pass; 19499 still filters.
    const struct { float tone; bool unfiltered; } cases[] = { { 19500.0f, true }, { 20000.0f, true }, { 19499.0f, false } };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.set ("tone", c.tone);
        settle (rig, 0);
        auto noise = makeNoise (2, 512, 9, 0.8f);
        rig.process (noise);

        // The low-pass state is the channel's output: unfiltered, it is the DC blocker's.
        const auto& channel = rig.probe.channels()[0];
        // Exact float equality holds only when the low-pass copied the DC blocker's output
        // unchanged.
        EXPECT_EQ (channel.toneLp == channel.dc.y1, c.unfiltered) << c.tone;
    }
}

// dryWet 0: the output is the trimmed input, delayed by exactly the reported latency
// (linear interpolation spreads an impulse over the two samples around a fractional delay).
TEST (EngineBlock, DryPathIsLatencyAligned)
{
    for (const auto oversample : { 0, 1, 2 })
    {
        SCOPED_TRACE (oversample);
        EngineRig rig;
        rig.set ("dryWet", 0.0f);
        rig.set ("inTrim", 6.0f);
        rig.set ("outTrim", -6.0f);
        settle (rig, oversample);

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        buffer.setSample (0, 10, 1.0f);
        buffer.setSample (1, 20, -0.5f);
        rig.process (buffer);

        // The dry delay may be fractional, so an impulse lands split between the whole-sample
        // position and the next one, weighted by 1 - frac and frac.
        const auto delay = rig.probe.dryDelaySamples();
        const auto whole = (int) std::floor (delay);
        const auto frac = delay - (float) whole;
        // +6 dB in and -6 dB out cancel to a gain of about 1, so the amplitudes stay near 1 and
        // -0.5.
        const auto gain = juce::Decibels::decibelsToGain (6.0f) * juce::Decibels::decibelsToGain (-6.0f);

        for (int c = 0; c < 2; ++c)
        {
            const auto at = (c == 0 ? 10 : 20) + whole;
            const auto amplitude = (c == 0 ? 1.0f : -0.5f) * gain;
            EXPECT_NEAR (buffer.getSample (c, at), amplitude * (1.0f - frac), 1e-6f);
            EXPECT_NEAR (buffer.getSample (c, at + 1), amplitude * frac, 1e-6f);

            for (int i = 0; i < 512; ++i)
            {
                if (i != at && i != at + 1)
                {
                    ASSERT_EQ (buffer.getSample (c, i), 0.0f) << "channel " << c << " sample " << i;
                }
            }
        }

        if (oversample == 0)
        {
            // 48000 times the float 0.004 is one float step above 192.
            EXPECT_EQ (delay, 192.00002f);
            // The reported latency is a whole number of samples, 192, while the dry delay keeps
            // its float value.
            EXPECT_EQ (rig.proc->getLatencySamples(), 192);
        }
    }
}

// dryWet 1: the dry part is scaled by cos of the float pi/2 (about -4.4e-8), so moving
// the dry path's delay leaves the output all but unchanged; at 0.5 it changes it plainly.
TEST (EngineBlock, FullWetOutputIgnoresTheDryPath)
{
    EXPECT_NEAR (std::cos (1.0f * halfPi), -4.371139e-8f, 1e-12f);
    EXPECT_EQ (std::sin (1.0f * halfPi), 1.0f);

    const auto input = makeNoise (2, 2048, 21, 0.7f);

    for (const auto mix : { 1.0f, 0.5f })
    {
        SCOPED_TRACE (mix);
        EngineRig normal;
        normal.set ("dryWet", mix);
        settle (normal, 1);
        // Both rigs take the same input in 512-sample blocks; only the dry delay differs between
        // them.
        const auto a = normal.run (input, 512);

        EngineRig shifted;
        shifted.set ("dryWet", mix);
        settle (shifted, 1);
        shifted.probe.dryDelaySamples() = 50.0f; // the dry path now arrives early
        const auto b = shifted.run (input, 512);

        auto largest = 0.0f, energy = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2048; ++i)
            {
                largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
                energy += a.getSample (c, i) * a.getSample (c, i);
            }

        EXPECT_GT (energy, 1.0f) << "the wet chain produces sound";

        // At full wet the difference stays near float rounding of the dry term's -4.4e-8 weight;
        // at 0.5 the moved dry path shows up as differences above 0.1.
        if (mix == 1.0f)
            EXPECT_LT (largest, 3e-7f);
        else
            EXPECT_GT (largest, 0.1f);
    }
}

TEST (EngineBlock, MonoRunsOnlyChannelZeroAndMatchesStereoWithEqualChannels)
{
    const auto monoInput = makeNoise (1, 2048, 31, 0.6f);
    juce::AudioBuffer<float> stereoInput (2, 2048);
    stereoInput.copyFrom (0, 0, monoInput, 0, 0, 2048);
    stereoInput.copyFrom (1, 0, monoInput, 0, 0, 2048);

    for (const auto oversample : { 0, 2 })
    {
        SCOPED_TRACE (oversample);
        // A rig with one channel; with the stereo offset at 0, each channel of a stereo rig fed
        // the same signal must equal it sample for sample.
        EngineRig mono (1);
        mono.set ("stereo", 0.0f);
        settle (mono, oversample);
        const auto monoOut = mono.run (monoInput, 512);

        EngineRig stereo;
        stereo.set ("stereo", 0.0f);
        settle (stereo, oversample);
        const auto stereoOut = stereo.run (stereoInput, 512);

        // Channel 1 state of the mono rig is never run: its write position and low-pass stay at
        // zero.
        auto& unused = mono.probe.channels()[1];
        EXPECT_EQ (unused.writePos, 0);
        EXPECT_EQ (unused.toneLp, 0.0f);
        EXPECT_EQ (mono.proc->scopeWritePos.load(), stereo.proc->scopeWritePos.load());

        for (int i = 0; i < 2048; ++i)
        {
            ASSERT_EQ (stereoOut.getSample (0, i), monoOut.getSample (0, i)) << i;
            ASSERT_EQ (stereoOut.getSample (1, i), monoOut.getSample (0, i)) << i;
        }
    }
}

TEST (EngineBlock, StereoOffsetMakesChannelOneDifferFromChannelZero)
{
    EngineRig rig;
    rig.set ("stereo", 180.0f);
    // With silent input each modulator is the folded oscillator alone, which the half-cycle offset
    // of 180 mirrors.
    rig.set ("oscWave", 0.0f); // sine: shifted by half a cycle it is its own negative
    settle (rig, 0);

    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    rig.process (silence);

    // The input is silent, so each modulator is the folded oscillator alone and the
    // half-cycle offset mirrors it: the triangle fold is odd.
    const auto& channels = rig.probe.channels();
    EXPECT_NE (channels[0].modOut, 0.0f);
    EXPECT_NEAR (channels[1].modOut, -channels[0].modOut, 1e-4f);
}

TEST (EngineBlock, ScopeTakesOneValuePerHostSampleAtEveryFactor)
{
    for (const auto oversample : { 0, 1, 2 })
    {
        SCOPED_TRACE (oversample);
        EngineRig rig;
        rig.set ("srcOsc", 1.0f);
        settle (rig, oversample, 48000.0, 100);
        const auto before = rig.proc->scopeWritePos.load();
        // Four settle blocks of 100 host samples put 400 values in the scope, whatever the
        // oversampling factor.
        EXPECT_EQ (before, 400u);

        juce::AudioBuffer<float> buffer (2, 100);
        buffer.clear();
        rig.process (buffer);
        EXPECT_EQ (rig.proc->scopeWritePos.load(), before + 100u);

        if (oversample == 0)
        {
            // The ring has 512 slots, so the last value of this block sits at (400 + 99) & 511 =
            // 499 and, at OFF, equals channel 0's last modulator output.
            EXPECT_EQ (rig.proc->scopeBuffer[(before + 99u) & 511u].load(), rig.probe.channels()[0].modOut);
        }
    }
}

TEST (EngineBlock, ScopeCounterWrapsWithoutAJumpInSlots)
{
    EngineRig rig;
    rig.set ("srcOsc", 1.0f);
    settle (rig, 2, 48000.0, 64);

    for (auto& slot : rig.proc->scopeBuffer)
        slot.store (9.0f); // a value the modulator (within -1..1) never writes

    // 2^32 - 10 masked by 511 is slot 502: 30 samples fill slots 502..511, then the counter wraps
    // to 0 and fills 0..19, leaving the position at 20.
    rig.proc->scopeWritePos.store (0xffffffffu - 9u); // ten values before the wrap

    juce::AudioBuffer<float> buffer (2, 30);
    buffer.clear();
    rig.process (buffer);

    EXPECT_EQ (rig.proc->scopeWritePos.load(), 20u);

    for (juce::uint32 slot = 0; slot < 512; ++slot)
    {
        const auto written = slot >= 502 || slot < 20;
        EXPECT_EQ (rig.proc->scopeBuffer[slot].load() != 9.0f, written) << slot;
    }
}

TEST (EngineBlock, ExtraBufferChannelsAreCleared)
{
    for (const auto oversample : { 0, 2 })
    {
        EngineRig rig;
        settle (rig, oversample, 48000.0, 128);
        // A third channel beyond the rig's two is zeroed, while the processed channels still carry
        // sound.
        auto buffer = makeNoise (3, 128, 41, 0.5f);
        rig.process (buffer);

        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (buffer.getSample (2, i), 0.0f);

        EXPECT_GT (buffer.getMagnitude (0, 0, 128), 0.0f);
    }
}

TEST (EngineBlock, PublishesLevelsOfTheProcessedBlock)
{
    EngineRig rig;
    rig.set ("dryWet", 0.0f);
    settle (rig, 0, 48000.0, 256);

    auto buffer = makeNoise (2, 256, 51, 0.25f);
    // The single 0.75 sample is above the 0.25 noise, so it becomes the published input peak.
    buffer.setSample (1, 7, 0.75f);
    rig.process (buffer);

    EXPECT_EQ (rig.proc->inputLevel.load(), 0.75f);
    EXPECT_EQ (rig.proc->envelopeLevel.load(), rig.probe.envelope().env);
    EXPECT_EQ (rig.proc->outputLevel.load(), buffer.getMagnitude (0, 256));
    EXPECT_EQ (rig.proc->pitchHz.load(), rig.probe.glidedHz());
    // The last entry of the per-sample envelope array matches the envelope state the block
    // published.
    EXPECT_EQ (rig.probe.envPerSample()[255], rig.probe.envelope().env);
}

TEST (EngineBlock, LongerBlockAtOffGrowsTheBlockBuffers)
{
    EngineRig rig;
    // Prepared for 64 samples, then given 300 at OFF: the per-sample envelope and dry buffers grow
    // to 300 and every output sample stays finite.
    settle (rig, 0, 48000.0, 64);
    auto buffer = makeNoise (2, 300, 61, 0.5f);
    rig.process (buffer);

    EXPECT_EQ ((int) rig.probe.envPerSample().size(), 300);
    EXPECT_EQ (rig.probe.dryBuffer().getNumSamples(), 300);

    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

// A host that breaks its promise at 2X or 4X gets the block processed in slices of the
// prepared size: the same audio as if it had sent those slices as separate blocks.
TEST (EngineBlock, OverlongOversampledBlockMatchesLegalSlices)
{
    for (const auto oversample : { 1, 2 })
    {
        SCOPED_TRACE (oversample);
        const auto input = makeNoise (2, 1000, 71, 0.9f);

        EngineRig whole;
        whole.set ("oversample", (float) oversample);
        whole.setDeterministic();
        // Prepared for 64 but given 1000 samples at once; the second rig gets the same input in
        // 64-sample slices, 15 full ones and a last one of 40.
        whole.prepare (48000.0, 64);
        auto wholeOut = input;
        whole.process (wholeOut);

        EngineRig sliced;
        sliced.set ("oversample", (float) oversample);
        sliced.setDeterministic();
        sliced.prepare (48000.0, 64);
        const auto slicedOut = sliced.run (input, 64);

        EXPECT_TRUE (buffersEqual (wholeOut, slicedOut));
        // The whole 1000 samples still reach the scope and the envelope array, not only the first
        // slice.
        EXPECT_EQ (whole.proc->scopeWritePos.load(), 1000u);
        EXPECT_EQ ((int) whole.probe.envPerSample().size(), 1000);
    }
}

// A host that passes a NaN or an infinite sample must neither crash the chain (a NaN
// read position would index outside the delay ring) nor silence it for good: such a
// sample is taken as silence, bit for bit, at every oversampling choice.
TEST (EngineBlock, NonFiniteInputSamplesAreTakenAsSilence)
{
    for (const auto oversample : { 0, 1, 2 })
    {
        SCOPED_TRACE (oversample);
        EngineRig withBadSamples, withZeros;

        for (auto* rig : { &withBadSamples, &withZeros })
        {
            rig->setDeterministic();
            rig->set ("oversample", (float) oversample);
            rig->set ("srcInput", 0.6f);
            rig->set ("pmIndex", 0.8f);
            rig->set ("fbAmount", 0.5f);
            rig->prepare (48000.0, 128);
        }

        // A 220 Hz sine of 4800 samples; NaN goes to channel 0 at 100, +infinity to channel 1 at
        // 800, and -infinity to channel 0 at 1500.
        auto bad = makeSine (2, 48000 / 10, 220.0, 48000.0);
        auto zeroed = bad;
        const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() };

        for (int k = 0; k < 3; ++k)
        {
            bad.setSample (k % 2, 100 + 700 * k, values[k]);
            zeroed.setSample (k % 2, 100 + 700 * k, 0.0f);
        }

        const auto out = withBadSamples.run (bad, 128);
        // The second rig gets zeros at those same places, so any difference in output comes only
        // from how non-finite samples are handled.
        EXPECT_TRUE (buffersEqual (out, withZeros.run (zeroed, 128)));
        EXPECT_TRUE (std::isfinite (out.getMagnitude (0, out.getNumSamples())));
    }
}
