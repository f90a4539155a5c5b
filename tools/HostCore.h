#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Loads the first plug-in of a .vst3 bundle through JUCE's VST3 hosting.
// Returns null and fills error when the bundle does not load.
std::unique_ptr<juce::AudioPluginInstance> loadVst3Plugin (const juce::File& bundle,
                                                           double sampleRate, int blockSize,
                                                           juce::String& error);
