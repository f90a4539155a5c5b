#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing shared by the two DISPLAY panels (transfer display and modulator scope).

// Rounded panel background over the whole component.
void paintDisplayPanel (juce::Graphics& g, float width, float height);

// Local bounds less 8 horizontally and 4 vertically: where caption and readout sit.
juce::Rectangle<float> displayTextArea (float width, float height);

// Caption in the top-left corner of the text area.
void paintDisplayCaption (juce::Graphics& g, const juce::String& text, float width, float height);

// Stroke of the curves and the trace: curved joints, butt ends.
juce::PathStrokeType displayStroke (float thickness);

// Colour of the centre lines.
inline const juce::Colour displayGridColour { 0xff262626u };
