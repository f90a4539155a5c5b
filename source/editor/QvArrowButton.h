#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Undo (anticlockwise) or redo (clockwise) button: a curved arrow over the
// look-and-feel's button background.
class QvArrowButton : public juce::Button
{
public:
    explicit QvArrowButton (bool redo);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    // The arrow of a button w x h pixels: the arc to stroke and the head to fill.
    struct ArrowShape
    {
        juce::Path arc;
        juce::Path head;
    };
    static ArrowShape makeArrowShape (float width, float height, bool redo);

    const bool isRedo;
};
