#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Controls bound to parameters other than the knobs: toggle buttons, the sync-division
// box, and the choice parameters behind the step selectors.

// Fills holder with a new attachment before the old one goes; an ID the tree does not
// know leaves the control unbound and the holder empty.
template <typename Attachment, typename Control>
void attachToParameter (std::unique_ptr<Attachment>& holder, juce::AudioProcessorValueTreeState& apvts,
                        const juce::String& parameterId, Control& control)
{
    if (apvts.getParameter (parameterId) != nullptr)
        holder = std::make_unique<Attachment> (apvts, parameterId, control);
    else
        holder.reset();
}

// Styles a toggle button, adds it to parent and binds it to parameterId through holder
// (replacing any previous attachment). An unknown ID leaves the holder empty.
void setupToggleControl (juce::Component& parent, juce::AudioProcessorValueTreeState& apvts,
                         juce::TextButton& button, const juce::String& text,
                         const juce::String& parameterId, juce::Colour accent,
                         std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& holder);

// Fills the sync-division box with the eight divisions (item IDs 1 to 8), adds it to
// parent and binds it to "oscDiv" through holder.
void setupDivisionBox (juce::Component& parent, juce::AudioProcessorValueTreeState& apvts,
                       juce::ComboBox& box,
                       std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& holder);

// Step that a choice parameter's current value stands for: lround (normalised × (steps − 1)),
// not limited to the steps; 0 when the tree has no such parameter.
int getParameterStepIndex (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId);

// Writes a step to a choice parameter as one complete change gesture (begin, set, end).
// Does nothing when the tree has no such parameter.
void setParameterStep (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId, int index);
