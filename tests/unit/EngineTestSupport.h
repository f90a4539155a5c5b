#pragma once

#include "ProcessorProbe.h"

#include <cmath>
#include <memory>
#include <vector>

// A processor with its probe, prepared like a host would, plus helpers to set
// parameters exactly and to run audio through it.
struct EngineRig
{
    explicit EngineRig (int channels = 2)
    {
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            proc->setBusesLayout (mono);
        }
    }

    // Sets a parameter through the host path and also stores the exact plain value
    // in the raw value the engine reads (a skewed range may not round-trip exactly).
    void set (const char* id, float value)
    {
        auto* param = proc->apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        proc->apvts.getRawParameterValue (id)->store (value);
    }

    // The usual quiet test settings: no drift, a fixed pitch, no random pitch source.
    void setDeterministic()
    {
        set ("drift", 0.0f);
        set ("pitchMode", 2.0f);
    }

    void prepare (double rate = 48000.0, int block = 512)
    {
        proc->prepareToPlay (rate, block);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        proc->processBlock (buffer, midi);
    }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        proc->processBlock (buffer, midi);
    }

    // Processes a signal in consecutive blocks and returns the output.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize)
    {
        juce::AudioBuffer<float> out (input);

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const auto len = std::min (blockSize, input.getNumSamples() - start);
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), start, len);
            process (block);
        }

        return out;
    }

    std::unique_ptr<QuorvellaAudioProcessor> proc = std::make_unique<QuorvellaAudioProcessor>();
    QuorvellaProcessorProbe probe { *proc };
};

// A sine on every channel, optionally phase-shifted per channel.
inline juce::AudioBuffer<float> makeSine (int channels, int samples, double hz, double rate,
                                          float amplitude = 0.5f)
{
    juce::AudioBuffer<float> b (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

    return b;
}

// Uniform noise in -amplitude..amplitude from a fixed seed.
inline juce::AudioBuffer<float> makeNoise (int channels, int samples, juce::int64 seed, float amplitude = 1.0f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);

    return b;
}

// Number of samples a linear smoother still needs to reach a new target: its ramp length.
inline int rampLength (const QuorvellaProcessorProbe::Smoother& smoother)
{
    auto copy = smoother;
    copy.setTargetValue (copy.getTargetValue() + 1.0f);
    int steps = 0;

    while (copy.isSmoothing() && steps < 1000000)
    {
        copy.getNextValue();
        ++steps;
    }

    return steps;
}

inline bool buffersEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
