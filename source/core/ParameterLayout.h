#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Type of the parameter tree's root: the root tag of every saved state and preset file.
inline constexpr const char* parameterTreeType = "QuorvellaParams";

// Continuous range whose given centre sits at the normalised position 0.5.
juce::NormalisableRange<float> makeSkewedRange (float min, float max, float centre);

// The plug-in's 31 automatable parameters, in the order hosts list them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
