#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Transparent layer over the whole editor content that draws the hover-help tooltip.
// Takes no mouse events, so everything below it stays reachable.
class HelpTooltipOverlay : public juce::Component
{
public:
    HelpTooltipOverlay();
    ~HelpTooltipOverlay() override;

    void paint (juce::Graphics&) override;

    // Moves the tooltip to r (content coordinates) showing l, which the caller keeps alive;
    // an empty r or a null l hides it. Repaints only the old and new rectangles.
    void setTip (juce::Rectangle<int> r, const juce::TextLayout* l);

    juce::Rectangle<int> getTip() const noexcept { return tip; }
    const juce::TextLayout* getLayout() const noexcept { return layout; }

private:
    juce::Rectangle<int> tip;
    const juce::TextLayout* layout = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpTooltipOverlay)
};
