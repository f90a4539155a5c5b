/*
 * Sets up, places and formats the editor's labelled knobs. setupKnobControl styles a knob, adds it
 * to a parent and binds it through attachToParameter. placeKnob positions slider and caption from
 * a centre x. installValueFormatters and showParameterText replace the text formatter that the
 * attachment installed, so they must run after setup.
 */
#include "editor/LabelledKnob.h"

#include "editor/Palette.h"
#include "editor/ParameterControls.h"

#include <cmath>

using Apvts = juce::AudioProcessorValueTreeState;

juce::String formatKnobValue (double value)
{
    const auto magnitude = std::abs (value);
    // Decides on the magnitude so negatives match positives: 250.0 gives "250.0", -42.0 gives
    // "-42.00", 0.5 gives "0.500".
    const auto decimals = magnitude >= 100.0 ? 1 : (magnitude >= 10.0 ? 2 : 3);
    return juce::String (value, decimals);
}

void installValueFormatters (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
        {
            slider->textFromValueFunction = formatKnobValue;
            slider->updateText();
        }
        else
        {
            // Only non-sliders are searched, so a slider's own child components are never visited.
            installValueFormatters (*child);
        }
    }
}

void showParameterText (juce::Slider& slider, const juce::RangedAudioParameter& parameter)
{
    // Captures parameter by reference, so the parameter must outlive every later text update of
    // this slider.
    slider.textFromValueFunction = [&parameter] (double value)
    {
        // Maps the slider's real value back to 0 to 1, which is what the parameter's getText
        // expects.
        return parameter.getText (parameter.convertTo0to1 ((float) value), 0);
    };
    slider.updateText();
}

void setupKnobControl (juce::Component& parent, Apvts& apvts, LabelledKnob& knob,
                       const juce::String& captionText, const juce::String& parameterId,
                       juce::Colour accent)
{
    auto& slider = knob.slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // The 64-wide text box matches the slider width placeKnob gives.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 16);
    // The look-and-feel reads the accent back from here on every draw.
    slider.getProperties().set ("accentColour", (int) accent.getARGB());
    slider.setColour (juce::Slider::textBoxTextColourId, accent);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, darkPanelColour);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000u));
    parent.addAndMakeVisible (slider);

    auto& caption = knob.caption;
    caption.setText (captionText, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setColour (juce::Label::textColourId, textColour);
    caption.setFont (makeCaptionFont (10.0f));
    parent.addAndMakeVisible (caption);

    // Binding comes last, after styling and adding, so the attachment's first value lands on a
    // finished slider.
    attachToParameter (knob.attachment, apvts, parameterId, slider);
}

void placeKnob (LabelledKnob& knob, int xCentre, int top)
{
    knob.slider.setBounds (xCentre - 32, top, 64, 59);
    // The caption sits directly under the slider, centred on the same x: xCentre 62, top 88 gives
    // slider (30, 88, 64, 59) and caption (12, 147, 100, 14).
    knob.caption.setBounds (xCentre - 50, top + 59, 100, 14);
}
