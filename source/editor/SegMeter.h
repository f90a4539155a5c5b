#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Twelve-segment vertical peak meter over -60..0 dB. The owner writes level and repaints.
class SegMeter : public juce::Component
{
public:
    static constexpr int numSegments = 12;

    SegMeter() = default;

    void paint (juce::Graphics&) override;

    // How many segments a linear peak level lights, from the bottom.
    static int litSegmentCount (float level);

    // Segment i (0 at the bottom) of a meter w x h pixels.
    static juce::Rectangle<float> segmentBounds (int index, int width, int height);

    // The colour of segment i when lit.
    static juce::Colour litSegmentColour (int index);

    static inline const juce::Colour unlitColour { 0xff202020u };

    float level = 0.0f; // linear peak, 1.0 = full scale
};
