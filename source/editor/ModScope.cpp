/*
 * Draws the modulator scope. paint reads the processor's write position once, and buildScopePath
 * turns the 512-slot ring into a polyline from oldest to newest inside an 8-pixel margin. The path
 * is stroked over the display panel and a centre grid line, with the caption on top.
 */
#include "editor/ModScope.h"

#include "core/PluginProcessor.h"
#include "editor/DisplayPanel.h"
#include "editor/Palette.h"

juce::Path buildScopePath (const std::array<std::atomic<float>, 512>& ring, juce::uint32 writePos,
                           float width, float height)
{
    // An 8-pixel margin on each side; jmax keeps a tiny scope from giving a negative plot.
    const auto plotW = juce::jmax (width - 16.0f, 0.0f);
    const auto plotH = juce::jmax (height - 16.0f, 0.0f);
    const auto mid = plotH * 0.5f + 8.0f;
    constexpr juce::uint32 lastSlot = 511;

    juce::Path path;

    // The slot at writePos is the one the writer fills next, so the oldest value.
    // Unsigned arithmetic wraps, so the low bits still pick the right slot across 2^32.
    for (juce::uint32 i = 0; i <= lastSlot; ++i)
    {
        // With writePos 700, i = 0 reads slot 700 & 511 = 188, the oldest value.
        const auto v = ring[(writePos + i) & lastSlot].load (std::memory_order_relaxed);
        // Slot 0 lands at x 8 and slot 511 at plotW + 8: a width of 216 gives plotW 200, so the
        // last point sits at 208.
        const auto x = (float) i * plotW / (float) lastSlot + 8.0f;
        // Clamped to ±1 and scaled by 0.48 of plotH, so the trace stays inside the plot: plotH 100
        // puts mid at 58 and v = 1 at y 10.
        const auto y = mid - plotH * juce::jlimit (-1.0f, 1.0f, v) * 0.48f;

        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }

    return path;
}

ModScope::ModScope (QuorvellaAudioProcessor& processorToShow)
    : processor (processorToShow)
{
    setInterceptsMouseClicks (false, false);
}

void ModScope::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto plotW = juce::jmax (w - 16.0f, 0.0f);
    const auto plotH = juce::jmax (h - 16.0f, 0.0f);
    // Same geometry as buildScopePath, so the grid line lies on the trace's zero.
    const auto mid = plotH * 0.5f + 8.0f;

    paintDisplayPanel (g, w, h);

    g.setColour (displayGridColour);
    g.drawLine (8.0f, mid, plotW + 8.0f, mid, 1.0f);

    // Read once, so the whole path starts from one slot even if the audio thread moves on during
    // drawing.
    const auto writePos = processor.scopeWritePos.load (std::memory_order_relaxed);
    g.setColour (modulatorColour);
    g.strokePath (buildScopePath (processor.scopeBuffer, writePos, w, h), displayStroke (1.4f));

    paintDisplayCaption (g, "MODULATOR", w, h);
}
