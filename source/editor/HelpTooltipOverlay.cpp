#include "editor/HelpTooltipOverlay.h"

#include "editor/Palette.h"

HelpTooltipOverlay::HelpTooltipOverlay()
{
    setInterceptsMouseClicks (false, false);
}

HelpTooltipOverlay::~HelpTooltipOverlay() = default;

void HelpTooltipOverlay::setTip (juce::Rectangle<int> r, const juce::TextLayout* l)
{
    // An empty rectangle adds nothing to the union.
    const auto dirty = tip.getUnion (r);
    tip = r;
    layout = l;
    repaint (dirty.expanded (2));
}

void HelpTooltipOverlay::paint (juce::Graphics& g)
{
    if (tip.getWidth() < 1 || tip.getHeight() < 1 || layout == nullptr)
        return;

    const auto area = tip.toFloat();
    g.setColour (panelColour);
    g.fillRoundedRectangle (area, 4.0f);

    g.setColour (foldColour.withAlpha (static_cast<juce::uint8> (0x8c)));
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);

    // The tooltip is 18 larger than the text each way, so the text keeps 9 on every side.
    layout->draw (g, area.withTrimmedLeft (9.0f).withTrimmedTop (9.0f));
}
