#include "core/PluginProcessor.h"

void QuorvellaAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void QuorvellaAudioProcessor::updateOversampling (int index)
{
    lastOversampleIndex = index;
}

void QuorvellaAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
}
