#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

class QuorvellaAudioProcessor;

// Trace of the 512-slot scope ring, oldest value (the slot at writePos) at the left
// edge, for a scope of size width × height. Each slot is read once, relaxed.
juce::Path buildScopePath (const std::array<std::atomic<float>, 512>& ring, juce::uint32 writePos,
                           float width, float height);

// The last 512 modulator values of channel 0 as a trace. Reads the processor's
// scope ring on every paint; no timer, no mouse input.
class ModScope : public juce::Component
{
public:
    explicit ModScope (QuorvellaAudioProcessor& processorToShow);

    void paint (juce::Graphics& g) override;

private:
    QuorvellaAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModScope)
};
