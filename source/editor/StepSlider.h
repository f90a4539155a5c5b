#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A horizontal row of labelled steps for a choice parameter with few values.
// A click or drag picks the nearest step and reports it through onChange;
// setIndex moves the selection without reporting (the way back from the parameter).
class StepSlider : public juce::Component
{
public:
    StepSlider();
    ~StepSlider() override;

    // Called with the new step after the mouse changed it.
    std::function<void (int)> onChange;

    void setLabels (juce::StringArray newLabels);
    void setAccent (juce::Colour newAccent);

    // Limits index to the steps; repaints only when the selection changes. Never calls onChange.
    void setIndex (int index);

    // Picks the step nearest to x (own coordinates); calls onChange when the step changed.
    void setIndexFromX (float x);

    int getIndex() const noexcept                        { return selectedIndex; }
    const juce::StringArray& getLabels() const noexcept  { return labels; }
    juce::Colour getAccent() const noexcept              { return accent; }

    // x of step i for the current size and labels.
    float getStepX (int index) const;

    // Box that label i is drawn centred in: 48 wide over its tick, the height of the label
    // band, moved inward where the label's text would otherwise reach past an edge.
    juce::Rectangle<float> getLabelArea (int index) const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    juce::StringArray labels;
    juce::Colour accent;
    int selectedIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSlider)
};
