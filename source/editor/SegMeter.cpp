/*
 * Paints a twelve-bar peak meter, converting the linear level to decibels and lighting bars from
 * the bottom up.
 */
#include "editor/SegMeter.h"

#include "editor/Palette.h"

#include <cmath>

int SegMeter::litSegmentCount (float level)
{
    // Zero and anything under -60 dB light nothing. A level of 0.1 is -20 dB and lights
    // round(40/60 × 12) = 8 segments. Anything above full scale lights all 12.
    const float dB = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), -60.0f) : -60.0f;
    return (int) std::roundf (juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f) * (float) numSegments);
}

juce::Rectangle<float> SegMeter::segmentBounds (int index, int width, int height)
{
    const float usableH = (float) juce::jmax (height - 2, 0);
    const float usableW = (float) juce::jmax (width - 2, 0);
    // A height of 120 gives s = 8: segment 0 spans y 111 to 119 and segment 11 starts at y 1.
    const float s = (usableH - 22.0f) / 12.0f; // eleven 2-pixel gaps
    const float y = (usableH + 1.0f) - s - (s + 2.0f) * (float) index;
    return { 1.0f, y, usableW, s };
}

juce::Colour SegMeter::litSegmentColour (int index)
{
    if (index >= 10)
        return feedbackColour;

    if (index >= 8)
        return foldColour;

    return juce::Colour (0xff22cc66u);
}

void SegMeter::paint (juce::Graphics& g)
{
    const int lit = litSegmentCount (level);

    for (int i = 0; i < numSegments; ++i)
    {
        g.setColour (i < lit ? litSegmentColour (i) : unlitColour);
        g.fillRect (segmentBounds (i, getWidth(), getHeight()));
    }
}
