#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A rotary knob with its caption. Not a component: the owner adds slider and
// caption as its own children. The attachment is declared last so that it is
// destroyed first, while the slider it listens to still exists.
struct LabelledKnob
{
    juce::Slider slider;
    juce::Label caption;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

// Value-box text of every knob: three decimals below 10, two below 100, one above.
juce::String formatKnobValue (double value);

// Gives every slider below root (depth first, not looking inside sliders) the
// knob value formatter and refreshes its text. Run it after the attachments
// exist: each slider attachment installs a formatter of its own.
void installValueFormatters (juce::Component& root);

// Makes the slider's value box show the parameter's own text, the one the host shows:
// for a choice parameter the choice ("3"), not its index (6.000).
void showParameterText (juce::Slider& slider, const juce::RangedAudioParameter& parameter);

// Styles the knob, adds its slider and caption to parent (in that order) and
// binds it to parameterId. An unknown ID leaves the knob unbound.
void setupKnobControl (juce::Component& parent, juce::AudioProcessorValueTreeState& apvts,
                       LabelledKnob& knob, const juce::String& captionText,
                       const juce::String& parameterId, juce::Colour accent);

// Slider at (xCentre - 32, top, 64, 59), caption at (xCentre - 50, top + 59, 100, 14).
void placeKnob (LabelledKnob& knob, int xCentre, int top);
