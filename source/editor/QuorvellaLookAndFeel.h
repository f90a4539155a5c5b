#pragma once

#include "editor/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Flat dark look of the editor. The editor content owns one and installs it on itself;
// it must be cleared from every component using it before it is destroyed.
class QuorvellaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QuorvellaLookAndFeel();
    ~QuorvellaLookAndFeel() override;

    // Verdana 10 with the editor's kerning; the font of every label, button and combo box.
    juce::Font getControlFont() const;

    // The embedded typeface at the given height with the editor's kerning, or Verdana
    // at that height when the typeface could not be made.
    juce::Font getUIFont (float height) const;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    // The knob accent: the slider's "accentColour" property as ARGB, else foldColour.
    static juce::Colour getAccentColour (const juce::Component& slider);

    bool hasEmbeddedTypeface() const noexcept { return embeddedTypeface != nullptr; }

private:
    juce::Typeface::Ptr embeddedTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvellaLookAndFeel)
};
