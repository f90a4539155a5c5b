/*
 * Checks what preparation and the first processed blocks leave in the processor: buffer and delay
 * ring sizes, smoother ramp lengths, DC blocker coefficients, the dry delay and the latency
 * reported for each oversampling choice. Preparation alone resets the chain and leaves the choice
 * unapplied (lastOversampleIndex is −1, latency 0); the first processed block that is not bypassed
 * applies the choice and reports the rounded latency. A LatencyCounter listens to the processor to
 * count how often that latency is announced, so most tests run in the order: set parameters,
 * prepare, process a block, inspect.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Counts the latency notifications a processor sends while this listens.
struct LatencyCounter : juce::AudioProcessorListener
{
    // Registers on construction and unregisters on destruction, so it must be destroyed before the
    // processor; each test declares it after the rig for that reason.
    explicit LatencyCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~LatencyCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    // Counts only notifications that flag a latency change; all other change details are ignored.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }

    juce::AudioProcessor& processor;
    int latencyChanges = 0;
};

// A cleared two-channel buffer of 64 samples by default, used to trigger the deferred oversampling
// update without changing any signal state.
void processSilence (EngineRig& rig, int samples = 64)
{
    juce::AudioBuffer<float> buffer (2, samples);
    buffer.clear();
    rig.process (buffer);
}

// Rounds to the nearest sample, so 176.4 gives 176 and 192.0 gives 192.
int expectedLatency (float dryDelay) { return (int) std::lroundf (dryDelay); }
} // namespace

TEST (EnginePrepare, SizesBuffersRingsAndBaseRateRamps)
{
    // The ring size follows 2 * ceil(rate * 0.016) + 16, so 44100 gives 2 * 706 + 16 = 1428 and
    // 48000 gives 1552; the base ramp is 0.02 s, which is 882 or 960 samples, and the output
    // follower coefficients use 10 ms and 200 ms.
    const struct { double rate; int block; int ring; int baseRamp; float outAttack; float outRelease; } cases[] = {
        { 44100.0, 256, 1428, 882, 1.0f - std::exp (-1.0f / (44100.0f * 0.01f)), 1.0f - std::exp (-1.0f / (44100.0f * 0.2f)) },
        { 48000.0, 512, 1552, 960, 1.0f - std::exp (-1.0f / (48000.0f * 0.01f)), 1.0f - std::exp (-1.0f / (48000.0f * 0.2f)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EngineRig rig;
        auto& probe = rig.probe;
        // Non-default state set before prepare shows which fields preparation resets and which one
        // it keeps.
        probe.glidedHz() = 300.0f;
        probe.oscPhase() = 0.25;
        probe.carrierPhase() = 0.5;
        probe.outFollower() = 0.7f;
        probe.envelope().env = 0.4f;
        probe.midiHz() = 123.0f;

        rig.prepare (c.rate, c.block);

        EXPECT_EQ (probe.sampleRate(), c.rate);
        EXPECT_EQ (probe.numChannels(), 2);
        EXPECT_EQ (probe.oversamplerBlockSize(), c.block);

        for (auto& channel : probe.channels())
        {
            EXPECT_EQ (channel.delaySize, c.ring);
            ASSERT_EQ ((int) channel.pmDelay.size(), c.ring);
            EXPECT_EQ (channel.writePos, 0);
            EXPECT_EQ (channel.foldAdaa.triF1, -0.5f);
        }

        EXPECT_EQ ((int) probe.envPerSample().size(), c.block);
        EXPECT_EQ (probe.dryBuffer().getNumChannels(), 2);
        EXPECT_EQ (probe.dryBuffer().getNumSamples(), c.block);

        EXPECT_EQ (probe.envelope().sampleRate, c.rate);
        EXPECT_EQ (probe.envelope().env, 0.0f);

        EXPECT_EQ (rampLength (probe.smoothInGain()), c.baseRamp);
        EXPECT_EQ (rampLength (probe.smoothOutGain()), c.baseRamp);
        EXPECT_EQ (rampLength (probe.smoothDryWet()), c.baseRamp);

        EXPECT_EQ (probe.outFollower(), 0.0f);
        EXPECT_EQ (probe.outAttackCoef(), c.outAttack);
        EXPECT_EQ (probe.outReleaseCoef(), c.outRelease);

        // A value of −1 means no oversampling choice has been applied since preparation.
        EXPECT_EQ (probe.lastOversampleIndex(), -1);
        EXPECT_EQ (probe.glidedHz(), 110.0f);
        EXPECT_EQ (probe.oscPhase(), 0.0);
        EXPECT_EQ (probe.carrierPhase(), 0.0);
        EXPECT_EQ (probe.midiHz(), 123.0f) << "the MIDI pitch survives preparation";

        ASSERT_NE (probe.os2x(), nullptr);
        ASSERT_NE (probe.os4x(), nullptr);
        EXPECT_EQ (probe.os2x()->getOversamplingFactor(), 2u);
        EXPECT_EQ (probe.os4x()->getOversamplingFactor(), 4u);
        // Latency is announced by the first processed block, not by prepare itself.
        EXPECT_EQ (rig.proc->getLatencySamples(), 0) << "preparation itself reports nothing";
    }
}

TEST (EnginePrepare, MonoLayoutPreparesOneChannel)
{
    EngineRig rig (1);
    rig.prepare (48000.0, 128);

    EXPECT_EQ (rig.probe.numChannels(), 1);
    EXPECT_EQ (rig.probe.dryBuffer().getNumChannels(), 1);
}

// Rate, ramps, DC coefficient and latency of each oversampling choice.
TEST (EnginePrepare, OversamplingUpdateSetsRateRampsDcAndLatency)
{
    // The ramp is the 0.02 s base ramp counted at the oversampled rate; for example, 960 * 2 =
    // 1920 at 48 kHz with 2X.
    struct Case { double rate; int index; int factor; int ramp; };
    const Case cases[] = {
        { 48000.0, 0, 1, 960 },  { 48000.0, 1, 2, 1920 }, { 48000.0, 2, 4, 3840 },
        { 44100.0, 0, 1, 882 },  { 44100.0, 1, 2, 1764 }, { 44100.0, 2, 4, 3528 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, choice " << c.index);
        EngineRig rig;
        // The choice is set before prepare, but processSilence is what applies it.
        rig.set ("oversample", (float) c.index);
        rig.prepare (c.rate, 64);
        processSilence (rig);

        auto& probe = rig.probe;
        EXPECT_EQ (probe.lastOversampleIndex(), c.index);
        EXPECT_EQ (probe.osRate(), c.rate * c.factor);

        for (auto* smoother : probe.oversampledSmoothers())
            EXPECT_EQ (rampLength (*smoother), c.ramp);

        // 62.83… is 2π × 10, so r = 1 − 2π·10 / osRate; at 48 kHz without oversampling, 1 − 62.83
        // / 48000 ≈ 0.998691.
        const auto r = 1.0f - (float) (62.83185307179586 / (c.rate * c.factor));

        for (auto& channel : probe.channels())
        {
            EXPECT_EQ (channel.dc.r, r);
            EXPECT_EQ (channel.fbDc.r, r);
        }

        const auto oversamplerLatency = c.index == 2 ? probe.os4x()->getLatencyInSamples()
                                      : c.index == 1 ? probe.os2x()->getLatencyInSamples()
                                                     : 0.0f;
        // The dry path is delayed by 4 ms at the base rate plus the oversampler's filter delay;
        // for example, 192 + 0 samples at 48 kHz without oversampling.
        const auto dryDelay = (float) c.rate * 0.004f + oversamplerLatency;
        EXPECT_EQ (probe.dryDelaySamples(), dryDelay);
        EXPECT_EQ (rig.proc->getLatencySamples(), expectedLatency (dryDelay));
    }
}

TEST (EnginePrepare, KnownFiguresAt48And44k)
{
    EngineRig at48;
    at48.set ("oversample", 0.0f);
    at48.prepare (48000.0, 64);
    processSilence (at48);
    EXPECT_NEAR (at48.probe.channels()[0].dc.r, 0.998691f, 1e-6f);
    EXPECT_EQ (at48.proc->getLatencySamples(), 192);

    EngineRig at44;
    at44.set ("oversample", 0.0f);
    at44.prepare (44100.0, 64);
    processSilence (at44);
    // 44100 * 0.004 = 176.4, and rounding it reports 176.
    EXPECT_FLOAT_EQ (at44.probe.dryDelaySamples(), 176.4f);
    EXPECT_EQ (at44.proc->getLatencySamples(), 176);

    // The oversamplers add a fractional filter delay that the 4x case bounds.
    const auto l2 = at48.probe.os2x()->getLatencyInSamples();
    const auto l4 = at48.probe.os4x()->getLatencyInSamples();
    EXPECT_GT (l2, 0.0f);
    EXPECT_GT (l4, l2);
    // The 2X filter delay is fractional, so only the rounded total latency is reported.
    EXPECT_NE (l2, std::floor (l2)) << "integer latency is off";
}

TEST (EnginePrepare, LatencyIsReportedOnlyWhenTheRoundedValueChanges)
{
    EngineRig rig;
    LatencyCounter counter { *rig.proc };
    rig.set ("oversample", 0.0f);
    rig.prepare (48000.0, 64);

    // The expected latencies of 2X and 4X; the asserts make sure each step below changes the
    // rounded value, so a notification is really due.
    const auto l2 = (int) std::lroundf (48000.0f * 0.004f + rig.probe.os2x()->getLatencyInSamples());
    const auto l4 = (int) std::lroundf (48000.0f * 0.004f + rig.probe.os4x()->getLatencyInSamples());
    ASSERT_NE (l2, 192);
    ASSERT_NE (l4, l2);

    // The first block reports once because the latency goes from 0 after preparation to 192.
    const struct { int index; int latency; int notifications; const char* what; } steps[] = {
        { 0, 192, 1, "first block after preparation" },
        { 0, 192, 0, "same choice" },
        { 1, l2,  1, "OFF to 2X" },
        { 2, l4,  1, "2X to 4X" },
        { 2, l4,  0, "4X again" },
        { 1, l2,  1, "4X back to 2X" },
        { 0, 192, 1, "2X back to OFF" },
        { 2, l4,  1, "OFF to 4X" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Cleared for each step, so only the notifications of that step's single block are
        // counted.
        counter.latencyChanges = 0;
        rig.set ("oversample", (float) step.index);
        processSilence (rig);
        EXPECT_EQ (rig.proc->getLatencySamples(), step.latency);
        EXPECT_EQ (counter.latencyChanges, step.notifications);
        EXPECT_EQ (rig.probe.lastOversampleIndex(), step.index);
    }

    // Choosing the applied value again resets nothing: the delay ring keeps its content.
    auto noise = makeNoise (2, 64, 7);
    rig.process (noise);
    auto& channel = rig.probe.channels()[0];
    const auto slot = channel.writePos - 1;
    const auto stored = channel.pmDelay[(size_t) slot];
    ASSERT_NE (stored, 0.0f);

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    rig.process (one);
    EXPECT_EQ (channel.pmDelay[(size_t) slot], stored);
    // At 4X, one input sample writes four ring slots, so writePos moves on by 4 and the slot
    // written last is left as it was.
    EXPECT_EQ (channel.writePos, slot + 1 + 4);
}

TEST (EnginePrepare, BypassDefersTheUpdateAndItsReport)
{
    EngineRig rig;
    LatencyCounter counter { *rig.proc };
    rig.set ("oversample", 0.0f);
    rig.prepare (48000.0, 64);
    processSilence (rig);
    ASSERT_EQ (rig.proc->getLatencySamples(), 192);

    // A new preparation with 4X chosen while bypassed: the old latency stays.
    rig.set ("oversample", 2.0f);
    rig.set ("masterBypass", 1.0f);
    // Preparing again resets lastOversampleIndex to −1; while bypassed, the blocks neither apply
    // the 4X choice nor announce its latency.
    rig.prepare (48000.0, 64);
    counter.latencyChanges = 0;

    for (int i = 0; i < 3; ++i)
        processSilence (rig);

    EXPECT_EQ (counter.latencyChanges, 0);
    EXPECT_EQ (rig.proc->getLatencySamples(), 192);
    EXPECT_EQ (rig.probe.lastOversampleIndex(), -1);

    rig.set ("masterBypass", 0.0f);
    processSilence (rig);
    // The first block after leaving bypass applies the pending choice and announces its latency
    // exactly once.
    EXPECT_EQ (counter.latencyChanges, 1);
    EXPECT_EQ (rig.probe.lastOversampleIndex(), 2);
    EXPECT_EQ (rig.proc->getLatencySamples(),
               expectedLatency (48000.0f * 0.004f + rig.probe.os4x()->getLatencyInSamples()));
}

TEST (EnginePrepare, RepreparingWithTheSameSetupClearsTheChainWithoutReporting)
{
    EngineRig rig;
    LatencyCounter counter { *rig.proc };
    rig.set ("oversample", 1.0f);
    rig.prepare (48000.0, 64);

    auto noise = makeNoise (2, 64, 3);
    rig.process (noise);
    ASSERT_NE (rig.probe.channels()[0].toneLp, 0.0f);
    const auto latency = rig.proc->getLatencySamples();

    // Preparing with the same rate and block size clears the channel state again and makes the
    // choice pending once more.
    rig.prepare (48000.0, 64);
    EXPECT_EQ (rig.probe.channels()[0].toneLp, 0.0f) << "preparation resets the channel records";
    EXPECT_EQ (rig.probe.lastOversampleIndex(), -1);

    counter.latencyChanges = 0;
    processSilence (rig, 1);
    // The choice is applied again, but the rounded latency is unchanged, so no notification is
    // sent.
    EXPECT_EQ (counter.latencyChanges, 0);
    EXPECT_EQ (rig.proc->getLatencySamples(), latency);
    EXPECT_EQ (rig.probe.lastOversampleIndex(), 1);
}

TEST (EnginePrepare, SwitchingChoiceClearsChainAndJumpsSmoothersToTargets)
{
    EngineRig rig;
    rig.setDeterministic();
    rig.set ("oversample", 0.0f);
    rig.prepare (48000.0, 64);

    auto noise = makeNoise (2, 64, 11);
    rig.process (noise);
    auto& channel = rig.probe.channels()[1];
    const auto slot = channel.writePos - 1;
    ASSERT_NE (channel.pmDelay[(size_t) slot], 0.0f);
    // The stereo smoother is still ramping from its initial 0 after one block; this is the state
    // that the switch must end.
    ASSERT_TRUE (rig.probe.smoothStereo().isSmoothing()) << "the first block ramps up from 0";

    rig.set ("oversample", 1.0f);
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    rig.process (one);

    // Switching to another oversampling choice clears the delay ring.
    EXPECT_EQ (channel.pmDelay[(size_t) slot], 0.0f) << "the ring was cleared";
    // One input sample at 2X writes two slots after the reset, so writePos is 2.
    EXPECT_EQ (channel.writePos, 2) << "two oversampled samples since the reset";
    EXPECT_FALSE (rig.probe.smoothStereo().isSmoothing());
    // The smoother sits at its target of 60/360 at once instead of finishing its ramp.
    EXPECT_EQ (rig.probe.smoothStereo().getCurrentValue(), 60.0f / 360.0f);
}
