#include "core/PluginProcessor.h"
#include "engine/ChainPair.h"

#include <algorithm>
#include <cmath>

namespace
{
using Oversampler = juce::dsp::Oversampling<float>;

std::unique_ptr<Oversampler> makeOversampler (int numChannels, size_t exponent)
{
    return std::make_unique<Oversampler> ((size_t) numChannels, exponent,
                                          Oversampler::filterHalfBandPolyphaseIIR,
                                          true,   // maximum quality
                                          false); // fractional latency, no compensation delay
}

float load (const std::atomic<float>* value) { return value->load(); }

// Equal-power dry and wet gains of a mix, and k, which sets how far the dry part ducks.
struct MixGains
{
    float dry, wet, k;
};

MixGains equalPowerGains (float mix)
{
    const auto gd = std::cos (mix * halfPi);
    const auto gw = std::sin (mix * halfPi);
    return { gd, gw, (gd * 2.0f) * gw };
}
} // namespace

void QuorvellaAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto maxBlock = maximumExpectedSamplesPerBlock;

    sampleRate = newSampleRate;
    numChannels = std::max (1, getTotalNumOutputChannels());

    os2x = makeOversampler (numChannels, 1);
    os4x = makeOversampler (numChannels, 2);

    // A host announcing no samples still gets oversamplers that can take one.
    oversamplerBlockSize = std::max (1, maxBlock);
    os2x->initProcessing ((size_t) oversamplerBlockSize);
    os4x->initProcessing ((size_t) oversamplerBlockSize);

    // Twice the 4 ms nominal delay at the 4x rate plus room for the interpolation taps.
    const auto delaySize = 2 * (int) std::ceil (sampleRate * 4.0 * 0.004) + 16;

    for (auto& channel : channels)
    {
        channel.delaySize = delaySize;
        channel.pmDelay.assign ((size_t) delaySize, 0.0f);
        channel.reset();
    }

    pitchDetector.prepare (sampleRate);

    envelope.sampleRate = sampleRate;
    envelope.setAttackRelease (envelope.attackMs, envelope.releaseMs);
    envelope.env = 0.0f;

    envPerSample.assign ((size_t) std::max (0, maxBlock), 0.0f);
    dryBuffer.setSize (numChannels, std::max (0, maxBlock));

    // The 4x latency bounds the 2x one, so this capacity serves every choice.
    const auto maxDryDelay = (int) std::ceil (sampleRate * (double) 0.004f
                                              + (double) os4x->getLatencyInSamples()) + 8;
    dryDelay.prepare (numChannels, maxDryDelay);

    for (auto* smoother : { &smoothInGain, &smoothOutGain, &smoothDryWet })
        smoother->reset (sampleRate, 0.02);

    const auto rate32 = (float) sampleRate;
    outFollower = 0.0f;
    outAttackCoef = 1.0f - std::exp (-1.0f / (rate32 * 0.01f));
    outReleaseCoef = 1.0f - std::exp (-1.0f / (rate32 * 0.2f));

    lastOversampleIndex = -1;
    glidedHz = 110.0f;
    oscPhase = 0.0;
    carrierPhase = 0.0;
}

void QuorvellaAudioProcessor::updateOversampling (int index)
{
    lastOversampleIndex = index;
    osRate = oversamplingFactor (index) * sampleRate;

    os2x->reset();
    os4x->reset();

    // A 10 Hz DC blocker at the new rate.
    const auto dcCoefficient = 1.0f - (float) (62.83185307179586 / osRate);

    for (auto& channel : channels)
    {
        channel.reset();
        channel.dc.r = dcCoefficient;
        channel.fbDc.r = dcCoefficient;
    }

    for (auto* smoother : { &smoothSrcOsc, &smoothSrcInput, &smoothFbAmount, &smoothModFold,
                            &smoothPmIndex, &smoothEnvToIndex, &smoothCarrier, &smoothStereo,
                            &smoothFolds, &smoothEnvToFold, &smoothShape, &smoothSymmetry,
                            &smoothFbFold })
        smoother->reset (osRate, 0.02);

    const auto oversamplerLatency = index == 2 ? os4x->getLatencyInSamples()
                                  : index == 1 ? os2x->getLatencyInSamples()
                                               : 0.0f;
    dryDelaySamples = (float) sampleRate * 0.004f + oversamplerLatency;
    dryDelay.reset();

    // The framework notifies the host only when the value actually changes.
    setLatencySamples ((int) std::lroundf (dryDelaySamples));
}

void QuorvellaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto numBufferChannels = buffer.getNumChannels();
    // The chain keeps state for two channels; the accepted layouts never ask for more.
    const auto numCh = std::min ({ numBufferChannels, numChannels, (int) channels.size() });

    if (n == 0 || numCh == 0)
        return;

    followMidiNotes (midi);

    const auto& p = engineParams;

    if (load (p.masterBypass) > 0.5f)
    {
        const auto magnitude = buffer.getMagnitude (0, n);
        inputLevel = magnitude;
        outputLevel = magnitude;
        return;
    }

    const auto oversampleIndex = (int) load (p.oversample);

    if (oversampleIndex != lastOversampleIndex)
        updateOversampling (oversampleIndex);

    if (envPerSample.size() < (size_t) n)
    {
        envPerSample.resize ((size_t) n, 0.0f);
        dryBuffer.setSize (numChannels, n, false, false, true);
    }

    // The road of one block: parameters and drift, input stage at the host rate, the
    // oversampled chain, output stage.
    setHostRateTargets();
    advanceDrift (n);
    setOversampledTargets();
    const auto chain = makeChainSettings (oversampleIndex);

    auto* const* io = buffer.getArrayOfWritePointers();
    runInputStage (io, n, numCh);
    runOversampledChain (io, n, numCh, chain);
    runOutputStage (io, n, numCh);

    for (int c = numCh; c < numBufferChannels; ++c)
        buffer.clear (c, 0, n);
}

void QuorvellaAudioProcessor::followMidiNotes (const juce::MidiBuffer& midi)
{
    // The MIDI pitch follows the last note-on, bypassed or not.
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();

        if (message.isNoteOn())
            midiHz = midiNoteToHz (message.getNoteNumber());
    }
}

void QuorvellaAudioProcessor::setHostRateTargets()
{
    const auto& p = engineParams;
    smoothInGain.setTargetValue (juce::Decibels::decibelsToGain (load (p.inTrim)));
    smoothOutGain.setTargetValue (juce::Decibels::decibelsToGain (load (p.outTrim)));
    smoothDryWet.setTargetValue (load (p.dryWet));
    envelope.setAttackRelease (load (p.envAtk), load (p.envRel));
}

void QuorvellaAudioProcessor::advanceDrift (int n)
{
    // Slow random drift of symmetry and feedback; runs whatever the amount.
    driftPhase += ((double) n / sampleRate) * driftRateHz;

    if (driftPhase >= 1.0)
    {
        driftPhase -= std::floor (driftPhase);
        driftRateHz = driftRandom.nextDouble() * 0.45 + 0.05;
        driftTargetA = driftRandom.nextFloat() * 2.0f - 1.0f;
        driftTargetB = driftRandom.nextFloat() * 2.0f - 1.0f;
    }

    driftA += (driftTargetA - driftA) * 0.05f;
    driftB += (driftTargetB - driftB) * 0.05f;
}

void QuorvellaAudioProcessor::setOversampledTargets()
{
    const auto& p = engineParams;
    const auto drift = load (p.drift);
    smoothSrcOsc.setTargetValue (load (p.srcOsc));
    smoothSrcInput.setTargetValue (load (p.srcInput));
    smoothModFold.setTargetValue (load (p.modFold));
    smoothPmIndex.setTargetValue (load (p.pmIndex));
    smoothEnvToIndex.setTargetValue (load (p.envToIndex));
    smoothCarrier.setTargetValue (load (p.carrier));
    smoothStereo.setTargetValue (load (p.stereo) / 360.0f);
    smoothFolds.setTargetValue (load (p.folds));
    smoothEnvToFold.setTargetValue (load (p.envToFold));
    smoothShape.setTargetValue (load (p.shape));
    smoothSymmetry.setTargetValue (drift * 0.2f * driftB + load (p.symmetry) * 0.8f);
    smoothFbFold.setTargetValue (load (p.fbFold));

    const auto f = load (p.fbAmount);
    const auto m = std::clamp (drift * 0.3f * driftA + 1.0f, 0.0f, 1.3f);
    smoothFbAmount.setTargetValue (std::clamp (f * f * m, 0.0f, 1.0f));
}

ChainSettings QuorvellaAudioProcessor::makeChainSettings (int oversampleIndex)
{
    const auto& p = engineParams;
    ChainSettings chain;
    chain.factor = oversamplingFactor (oversampleIndex);
    chain.stages = oversamplingStages (oversampleIndex);
    chain.waveform = (int) load (p.oscWave);
    chain.delay0 = (float) osRate * 0.004f;
    chain.invRate = (float) (1.0 / osRate);

    const auto tone = load (p.tone);
    chain.toneCoef = tone >= 19500.0f ? 1.0f : cutoffCoefficient (tone, osRate);
    chain.fbToneCoef = cutoffCoefficient (load (p.fbTone), osRate);

    const auto pitchMode = (int) load (p.pitchMode);
    const auto basePitch = pitchMode == 1 ? midiHz
                         : pitchMode == 0 ? pitchHistoryMedian (pitchHistory)
                                          : load (p.freeHz);
    chain.basePitch = clampBasePitch (basePitch);
    chain.glideCoef = glideCoefficient (load (p.glide), osRate);

    const auto ratioIndex = juce::jlimit (0, (int) oscRatioTable.size() - 1, (int) load (p.oscRatio));
    chain.oscRatio = std::pow (2.0f, load (p.oscFine) / 1200.0f) * oscRatioTable[(size_t) ratioIndex];
    chain.sync = load (p.oscSync) > 0.5f;

    if (chain.sync)
    {
        auto bpm = 120.0;

        if (auto* host = getPlayHead())
            if (const auto position = host->getPosition())
                if (const auto hostBpm = position->getBpm())
                    bpm = *hostBpm;

        chain.syncRate = tempoSyncRate (bpm, (int) load (p.oscDiv));
    }

    return chain;
}

void QuorvellaAudioProcessor::runInputStage (float* const* io, int n, int numCh)
{
    // Trim, dry copy, pitch tracker and envelope, at the host rate.
    auto* const* dry = dryBuffer.getArrayOfWritePointers();
    auto inputPeak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto g = smoothInGain.getNextValue();
        auto peak = 0.0f;
        auto sum = 0.0f;

        for (int c = 0; c < numCh; ++c)
        {
            // A NaN or infinite sample from the host is taken as silence: it would
            // otherwise stay in every filter of the chain for good.
            auto x = g * io[c][i];

            if (! std::isfinite (x))
                x = 0.0f;

            io[c][i] = x;
            dry[c][i] = x;
            peak = std::max (peak, std::abs (x));
            sum += x;
        }

        inputPeak = std::max (inputPeak, peak);
        pitchDetector.feed (sum / (float) numCh);
        envelope.env = peakFollow (peak, envelope.env, envelope.attackCoef, envelope.releaseCoef);
        envPerSample[(size_t) i] = envelope.env;
    }

    inputLevel = inputPeak;
    envelopeLevel = envelope.env;

    admitToHistory (pitchHistory, historyPos, pitchDetector);

    pitchConfidence = pitchDetector.confidence;
}

void QuorvellaAudioProcessor::runOversampledChain (float* const* io, int n, int numCh, const ChainSettings& chain)
{
    // Only the processed channels go through the oversamplers, which hold numChannels.
    juce::dsp::AudioBlock<float> block (io, (size_t) numCh, (size_t) n);

    if (chain.factor == 1)
    {
        runFoldingChain (block, numCh, chain, 0, n);
    }
    else
    {
        // A host may pass more samples than it announced; the oversamplers' buffers only
        // hold the announced count, so such a block runs through them in slices.
        auto& oversampler = chain.factor == 4 ? *os4x : *os2x;

        for (int start = 0; start < n; start += oversamplerBlockSize)
        {
            const auto length = std::min (oversamplerBlockSize, n - start);
            auto slice = block.getSubBlock ((size_t) start, (size_t) length);
            runFoldingChain (oversampler.processSamplesUp (slice), numCh, chain, start, length);
            oversampler.processSamplesDown (slice);
        }
    }

    pitchHz = glidedHz;
}

void QuorvellaAudioProcessor::runOutputStage (float* const* io, int n, int numCh)
{
    // Latency-aligned dry path, equal-power mix with ducking, output trim.
    auto outputPeak = 0.0f;

    auto* const* dry = dryBuffer.getArrayOfWritePointers();

    // The dry copy becomes the latency-aligned dry path, channel by channel.
    for (int c = 0; c < numCh; ++c)
        dryDelay.delayInPlace (c, dry[c], n, dryDelaySamples);

    // While the mix is not ramping its gains are the same for every sample.
    const auto mixRamping = smoothDryWet.isSmoothing();
    auto gains = equalPowerGains (smoothDryWet.getTargetValue());

    for (int i = 0; i < n; ++i)
    {
        if (mixRamping)
            gains = equalPowerGains (smoothDryWet.getNextValue());

        const auto og = smoothOutGain.getNextValue();

        auto wetPeak = 0.0f;

        for (int c = 0; c < numCh; ++c)
            wetPeak = std::max (wetPeak, std::abs (io[c][i]));

        outFollower = peakFollow (wetPeak, outFollower, outAttackCoef, outReleaseCoef);

        const auto duck = 1.0f - ((gains.k * 0.8f) * gains.k) * std::min (outFollower * 1.5f, 1.0f);

        for (int c = 0; c < numCh; ++c)
        {
            const auto out = ((dry[c][i] * gains.dry) * duck + gains.wet * io[c][i]) * og;
            io[c][i] = out;
            outputPeak = std::max (outputPeak, std::abs (out));
        }
    }

    outputLevel = outputPeak;
}

void QuorvellaAudioProcessor::runFoldingChain (const juce::dsp::AudioBlock<float>& block, int numCh,
                                               const ChainSettings& settings, int envOffset,
                                               int hostSamples)
{
    const auto numSamples = (int) block.getNumSamples();
    const auto* env = envPerSample.data() + envOffset;
    float* samples[2] = { block.getChannelPointer (0),
                          numCh > 1 ? block.getChannelPointer (1) : nullptr };

    ChainFrame f;
    f.waveform = settings.waveform;
    f.delay0 = settings.delay0;
    f.toneCoef = settings.toneCoef;
    f.fbToneCoef = settings.fbToneCoef;

    // A smoother that is not ramping returns its target on every step, so while none
    // ramps the values are taken once; a ramp advances every smoother per sample.
    const auto ramping = anyChainSmootherRamping();
    auto values = chainSmootherTargets();

    const auto takeValues = [&f] (const ChainSmootherValues& v)
    {
        f.srcOsc = v.srcOsc;
        f.srcInput = v.srcInput;
        f.fbAmt = v.fbAmount;
        f.modDrive = v.modFold * 15.0f + 1.0f;
        f.carrier = v.carrier;
        f.stereo = v.stereo;
        f.shape = v.shape;
        f.symmetry = v.symmetry;
        f.fbDrive = v.fbFold * 15.0f + 1.0f;
    };

    takeValues (values);

    // Targets change only between blocks (or slices), so these hold for every sample here.
    const auto feedbackSilent = ! smoothFbAmount.isSmoothing() && smoothFbAmount.getTargetValue() == 0.0f;
    f.foldSine = smoothShape.isSmoothing() || smoothShape.getTargetValue() != 0.0f;

    // Kept in locals for the loop, where the chain's stores could otherwise alias them.
    auto glided = glidedHz;
    auto phase = oscPhase;
    auto carrierCycle = carrierPhase;

#if defined(__SSE2__)
    // A stereo run with the sine fold keeps both channels' chain memory in registers.
    const auto pairRun = numCh > 1 && f.foldSine;
    ChainPairState pairState (channels[0], channels[1]);
#endif

    for (int j = 0; j < numSamples; ++j)
    {
        glided = onePole (settings.basePitch, glided, settings.glideCoef);

        const auto oscHz = settings.sync ? settings.syncRate : glided * settings.oscRatio;
        f.dt = oscHz * settings.invRate;
        phase += f.dt;

        if (phase >= 1.0)
            phase -= 1.0;

        // The carrier stays at the glided base pitch whatever the ratio or sync.
        carrierCycle += glided * settings.invRate;

        if (carrierCycle >= 1.0)
            carrierCycle -= 1.0;

        f.p0 = (float) phase;
        const auto cph = (float) carrierCycle;
        const auto e = env[std::min (j >> settings.stages, hostSamples - 1)];

        if (ramping)
        {
            values = nextChainSmootherValues();
            takeValues (values);
        }

        // The envelope moves once per host-rate sample, its first oversampled one.
        if (ramping || (j & (settings.factor - 1)) == 0)
        {
            f.idx = std::clamp (values.envToIndex * e + values.pmIndex, 0.0f, 1.0f);
            f.foldDrive = std::clamp (values.envToFold * e + values.folds, 0.0f, 1.0f) * 15.0f + 1.0f;
            f.carrierLevel = std::min (e * 1.2f, 1.0f);
            f.idx4Pi = f.idx * fourPi;
        }

        f.carrierArg0 = cph * twoPi;

        // The last sample saturates whatever the amount: the next block may hear it.
        f.saturateFeedback = ! feedbackSilent || j == numSamples - 1;

        if (numCh > 1)
        {
            float x[2] = { samples[0][j], samples[1][j] };
#if defined(__SSE2__)
            if (pairRun)
                processChainPair (pairState, channels[0], channels[1], x, f);
            else
#endif
            {
                ChannelState* const states[2] = { &channels[0], &channels[1] };
                processChainLanes<2> (states, x, 0, f);
            }
            samples[0][j] = x[0];
            samples[1][j] = x[1];
        }
        else
        {
            samples[0][j] = processChainChannel (channels[0], samples[0][j], 0, f);
        }

        // One scope value per host-rate sample: the first oversampled sample of each.
        if ((j & (settings.factor - 1)) == 0)
        {
#if defined(__SSE2__)
            const auto modOut = pairRun ? pairState.modOut[0] : channels[0].modOut;
#else
            const auto modOut = channels[0].modOut;
#endif
            const auto pos = scopeWritePos.load (std::memory_order_relaxed);
            scopeBuffer[pos & (scopeSize - 1)].store (modOut, std::memory_order_relaxed);
            scopeWritePos.store (pos + 1, std::memory_order_relaxed);
        }
    }

#if defined(__SSE2__)
    if (pairRun)
        pairState.store (channels[0], channels[1]);
#endif

    glidedHz = glided;
    oscPhase = phase;
    carrierPhase = carrierCycle;

    if (! f.foldSine)
        for (int c = 0; c < numCh; ++c)
            catchUpSineFold (channels[(size_t) c]);
}

bool QuorvellaAudioProcessor::anyChainSmootherRamping() const
{
    for (const auto* smoother : { &smoothSrcOsc, &smoothSrcInput, &smoothFbAmount, &smoothModFold,
                                  &smoothPmIndex, &smoothEnvToIndex, &smoothCarrier, &smoothStereo,
                                  &smoothFolds, &smoothEnvToFold, &smoothShape, &smoothSymmetry,
                                  &smoothFbFold })
        if (smoother->isSmoothing())
            return true;

    return false;
}

ChainSmootherValues QuorvellaAudioProcessor::chainSmootherTargets() const
{
    return { smoothSrcOsc.getTargetValue(), smoothSrcInput.getTargetValue(), smoothFbAmount.getTargetValue(),
             smoothModFold.getTargetValue(), smoothPmIndex.getTargetValue(), smoothEnvToIndex.getTargetValue(),
             smoothCarrier.getTargetValue(), smoothStereo.getTargetValue(), smoothEnvToFold.getTargetValue(),
             smoothFolds.getTargetValue(), smoothShape.getTargetValue(), smoothSymmetry.getTargetValue(),
             smoothFbFold.getTargetValue() };
}

ChainSmootherValues QuorvellaAudioProcessor::nextChainSmootherValues()
{
    // Braced initialisation runs in order: each smoother steps once.
    return { smoothSrcOsc.getNextValue(), smoothSrcInput.getNextValue(), smoothFbAmount.getNextValue(),
             smoothModFold.getNextValue(), smoothPmIndex.getNextValue(), smoothEnvToIndex.getNextValue(),
             smoothCarrier.getNextValue(), smoothStereo.getNextValue(), smoothEnvToFold.getNextValue(),
             smoothFolds.getNextValue(), smoothShape.getNextValue(), smoothSymmetry.getNextValue(),
             smoothFbFold.getNextValue() };
}
