#include "editor/LabelledKnob.h"

#include "editor/Palette.h"

#include <cmath>

using Apvts = juce::AudioProcessorValueTreeState;

namespace
{
// Fills holder with a new attachment before the old one goes; an ID the tree does
// not know leaves the control unbound and the holder empty.
template <typename Attachment, typename Control>
void attach (std::unique_ptr<Attachment>& holder, Apvts& apvts, const juce::String& parameterId,
             Control& control)
{
    if (apvts.getParameter (parameterId) != nullptr)
        holder = std::make_unique<Attachment> (apvts, parameterId, control);
    else
        holder.reset();
}
} // namespace

juce::String formatKnobValue (double value)
{
    const auto magnitude = std::abs (value);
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
            installValueFormatters (*child);
        }
    }
}

void setupKnobControl (juce::Component& parent, Apvts& apvts, LabelledKnob& knob,
                       const juce::String& captionText, const juce::String& parameterId,
                       juce::Colour accent)
{
    auto& slider = knob.slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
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

    attach (knob.attachment, apvts, parameterId, slider);
}

void setupToggleControl (juce::Component& parent, Apvts& apvts, juce::TextButton& button,
                         const juce::String& text, const juce::String& parameterId, juce::Colour accent,
                         std::unique_ptr<Apvts::ButtonAttachment>& holder)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonOnColourId, accent.withAlpha (0.85f));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000u));
    button.setColour (juce::TextButton::textColourOffId, textColour);
    parent.addAndMakeVisible (button);

    attach (holder, apvts, parameterId, button);
}

void setupDivisionBox (juce::Component& parent, Apvts& apvts, juce::ComboBox& box,
                       std::unique_ptr<Apvts::ComboBoxAttachment>& holder)
{
    // Same order as the "oscDiv" choices: the attachment maps item index to choice index.
    box.addItemList ({ "1/1", "1/2", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T" }, 1);
    parent.addAndMakeVisible (box);

    attach (holder, apvts, "oscDiv", box);
}
