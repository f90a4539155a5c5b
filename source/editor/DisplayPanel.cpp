/*
 * Small drawing helpers for the display panels: a rounded background, a text area inset from the
 * bounds, a caption drawn in that area, and a stroke style.
 */
#include "editor/DisplayPanel.h"

#include "editor/Palette.h"

void paintDisplayPanel (juce::Graphics& g, float width, float height)
{
    g.setColour (panelColour);
    g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, width, height), 4.0f);
}

juce::Rectangle<float> displayTextArea (float width, float height)
{
    // The clamps keep the size from going negative: a component 10 wide gets an area at x 8 with
    // width 0.
    return { 8.0f, 4.0f, juce::jmax (width - 16.0f, 0.0f), juce::jmax (height - 8.0f, 0.0f) };
}

void paintDisplayCaption (juce::Graphics& g, const juce::String& text, float width, float height)
{
    g.setColour (textColour);
    g.setFont (makeCaptionFont (10.0f));
    // With ellipses off, a caption wider than the area is clipped rather than shortened with
    // "...".
    g.drawText (text, displayTextArea (width, height), juce::Justification::topLeft, false);
}

juce::PathStrokeType displayStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt };
}
