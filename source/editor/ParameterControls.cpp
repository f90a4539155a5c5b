/*
 * Sets up parameter-bound toggle buttons and the sync-division box through attachToParameter. Also
 * converts choice parameters between their normalised value and a step index.
 */
#include "editor/ParameterControls.h"

#include "editor/Palette.h"

#include <cmath>

using Apvts = juce::AudioProcessorValueTreeState;

void setupToggleControl (juce::Component& parent, Apvts& apvts, juce::TextButton& button,
                         const juce::String& text, const juce::String& parameterId, juce::Colour accent,
                         std::unique_ptr<Apvts::ButtonAttachment>& holder)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    // When on, the button is filled with the accent at 85% opacity and carries black text.
    button.setColour (juce::TextButton::buttonOnColourId, accent.withAlpha (0.85f));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000u));
    button.setColour (juce::TextButton::textColourOffId, textColour);
    parent.addAndMakeVisible (button);

    attachToParameter (holder, apvts, parameterId, button);
}

void setupDivisionBox (juce::Component& parent, Apvts& apvts, juce::ComboBox& box,
                       std::unique_ptr<Apvts::ComboBoxAttachment>& holder)
{
    // Same order as the "oscDiv" choices: the attachment maps item index to choice index.
    box.addItemList ({ "1/1", "1/2", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T" }, 1);
    parent.addAndMakeVisible (box);

    attachToParameter (holder, apvts, "oscDiv", box);
}

int getParameterStepIndex (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId)
{
    auto* parameter = apvts.getParameter (parameterId);

    if (parameter == nullptr)
        return 0;

    const auto steps = parameter->getNumSteps();
    // Eight steps give span 7, so a normalised 0.5 reads as lround (3.5) = 4. With zero or one
    // step the span is 1, giving 0 or 1.
    const auto span = steps > 1 ? steps - 1 : 1;
    return (int) std::lround ((double) parameter->getValue() * (double) span);
}

void setParameterStep (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId, int index)
{
    auto* parameter = apvts.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    const auto steps = parameter->getNumSteps();

    // One complete gesture per step, so each step is its own undo transaction.
    parameter->beginChangeGesture();
    // Index 3 of 8 steps writes 3 / 7, about 0.4286; the index is used as given, with no clamp. A
    // parameter with one step or none is set to 0.
    parameter->setValueNotifyingHost (steps > 1 ? (float) index / (float) (steps - 1) : 0.0f);
    parameter->endChangeGesture();
}
