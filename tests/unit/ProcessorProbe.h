/*
 * A test-only probe that holds a reference to one processor and returns mutable references to its
 * private engine members, so tests can read the state that preparation and block processing leave
 * behind, or seed it, for example the drift generator's seed. Reaching private members this way
 * compiles only because the processor grants this struct access. Every accessor reads through the
 * same reference, so writes go straight into the live processor. The probe must not outlive the
 * processor it was built on.
 */
#pragma once

#include "core/PluginProcessor.h"

// Read access to the processor's private engine state for tests.
struct QuorvellaProcessorProbe
{
    // Binds to the given processor without copying it; the processor must stay alive for as long
    // as the probe is used.
    explicit QuorvellaProcessorProbe (QuorvellaAudioProcessor& p) : proc (p) {}

    QuorvellaAudioProcessor& proc;

    // Engine state (prepareToPlay, processBlock and the folding chain).
    std::array<ChannelState, 2>& channels() { return proc.channels; }
    PitchDetector& pitchDetector() { return proc.pitchDetector; }
    EnvelopeFollower& envelope() { return proc.envelope; }
    // Raw pointers taken from the owning members; a freshly constructed processor returns null for
    // both.
    juce::dsp::Oversampling<float>* os2x() { return proc.os2x.get(); }
    juce::dsp::Oversampling<float>* os4x() { return proc.os4x.get(); }
    juce::AudioBuffer<float>& dryBuffer() { return proc.dryBuffer; }
    std::vector<float>& envPerSample() { return proc.envPerSample; }
    // Returned by reference, so a test can change the rate the engine believes it runs at as well
    // as read it.
    double& sampleRate() { return proc.sampleRate; }
    double& osRate() { return proc.osRate; }
    int& numChannels() { return proc.numChannels; }
    int& lastOversampleIndex() { return proc.lastOversampleIndex; }
    float& dryDelaySamples() { return proc.dryDelaySamples; }
    float& midiHz() { return proc.midiHz; }
    float& glidedHz() { return proc.glidedHz; }
    std::array<float, 5>& pitchHistory() { return proc.pitchHistory; }
    int& historyPos() { return proc.historyPos; }
    float& outFollower() { return proc.outFollower; }
    float& outAttackCoef() { return proc.outAttackCoef; }
    float& outReleaseCoef() { return proc.outReleaseCoef; }
    double& driftPhase() { return proc.driftPhase; }
    double& driftRateHz() { return proc.driftRateHz; }
    float& driftA() { return proc.driftA; }
    float& driftB() { return proc.driftB; }
    float& driftTargetA() { return proc.driftTargetA; }
    float& driftTargetB() { return proc.driftTargetB; }
    juce::Random& driftRandom() { return proc.driftRandom; }
    double& oscPhase() { return proc.oscPhase; }
    double& carrierPhase() { return proc.carrierPhase; }
    // The only accessor returned by value, so this one value cannot be changed through the probe.
    int oversamplerBlockSize() const { return proc.oversamplerBlockSize; }

    using Smoother = QuorvellaAudioProcessor::Smoother;
    Smoother& smoothInGain() { return proc.smoothInGain; }
    Smoother& smoothOutGain() { return proc.smoothOutGain; }
    Smoother& smoothDryWet() { return proc.smoothDryWet; }
    Smoother& smoothStereo() { return proc.smoothStereo; }
    Smoother& smoothSymmetry() { return proc.smoothSymmetry; }
    Smoother& smoothFbAmount() { return proc.smoothFbAmount; }

    // The thirteen smoothers that run at the oversampled rate, in declaration order.
    std::array<Smoother*, 13> oversampledSmoothers()
    {
        // smoothFbAmount, smoothStereo and smoothSymmetry appear here as well as through their own
        // accessors, so a test that touches both sees the same objects.
        return { &proc.smoothSrcOsc, &proc.smoothSrcInput, &proc.smoothFbAmount, &proc.smoothModFold,
                 &proc.smoothPmIndex, &proc.smoothEnvToIndex, &proc.smoothCarrier, &proc.smoothStereo,
                 &proc.smoothFolds, &proc.smoothEnvToFold, &proc.smoothShape, &proc.smoothSymmetry,
                 &proc.smoothFbFold };
    }
};
