#include "core/PluginProcessor.h"

void QuorvellaAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void QuorvellaAudioProcessor::setStateInformation (const void*, int)
{
}

void QuorvellaAudioProcessor::setUiProperty (const juce::Identifier& name, const juce::var& value)
{
    apvts.state.setProperty (name, value, nullptr);
}
