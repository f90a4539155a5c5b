/*
 * Draws a row of labelled ticks on a track, with a triangular marker under the selected tick, and
 * turns mouse x positions into step indices. paint and setIndexFromX both place steps through
 * getStepX, so what is drawn and what is hit stay aligned. Label boxes sit over their ticks and
 * are nudged inward using the measured ink of each label.
 */
#include "editor/StepSlider.h"

#include "editor/Palette.h"

#include <cmath>

namespace
{
constexpr float trackInset = 12.0f;
constexpr float labelBoxWidth = 48.0f;

// The top 55% of the height holds the labels, and trackY centres the track in the rest: h = 40
// gives a band of 22 and a track at y 31.
float labelBandHeight (float h)  { return juce::jmin (h, 0.55f * h); }

float trackY (float h)
{
    const auto b = labelBandHeight (h);
    return b + (h - b) * 0.5f;
}

juce::Font labelFont (bool selected)  { return makeCaptionFont (selected ? 10.0f : 9.0f); }

// Left and right end of the ink that drawText lays down for text centred in box.
juce::Range<float> inkExtent (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, box.getWidth(), false);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          juce::Justification::centred);
    juce::Path outline;
    glyphs.createPath (outline);
    const auto bounds = outline.getBounds();
    return { bounds.getX(), bounds.getRight() };
}
} // namespace

StepSlider::StepSlider()
    : accent (foldColour)
{
}

StepSlider::~StepSlider() = default;

void StepSlider::setLabels (juce::StringArray newLabels)
{
    labels = std::move (newLabels);
    repaint();
}

void StepSlider::setAccent (juce::Colour newAccent)
{
    accent = newAccent;
    repaint();
}

void StepSlider::setIndex (int index)
{
    // With no labels the range collapses to 0, so the index stays 0.
    const auto limited = juce::jlimit (0, juce::jmax (0, labels.size() - 1), index);

    if (limited != selectedIndex)
    {
        selectedIndex = limited;
        repaint();
    }
}

void StepSlider::setIndexFromX (float x)
{
    const auto n = labels.size();

    if (n < 1)
        return;

    const auto w = (float) getWidth();
    // t is the fraction of the track between the two insets. A width of 24 or less would make that
    // span zero or negative, hence the floor of 1. With width 224 and 5 labels, x = 62 gives t =
    // 0.25 and selects step 1.
    const auto t = juce::jlimit (0.0f, 1.0f, (x - trackInset) / juce::jmax (w - 2.0f * trackInset, 1.0f));
    // Half away from zero: a position exactly between two ticks takes the higher step.
    const auto index = (int) std::lroundf ((float) (n - 1) * t);

    if (index == selectedIndex)
        return;

    selectedIndex = index;
    repaint();

    if (onChange)
        onChange (index);
}

float StepSlider::getStepX (int index) const
{
    const auto n = labels.size();
    // A single label sits at the left inset rather than dividing by zero.
    const auto t = n > 1 ? (float) index / (float) (n - 1) : 0.0f;
    return trackInset + ((float) getWidth() - 2.0f * trackInset) * t;
}

juce::Rectangle<float> StepSlider::getLabelArea (int index) const
{
    const auto w = (float) getWidth();
    const juce::Rectangle<float> centred (getStepX (index) - labelBoxWidth * 0.5f, 0.0f, labelBoxWidth,
                                          labelBandHeight ((float) getHeight()));

    // The end ticks sit closer to the edges than half a long word is wide ("TRACK"): such a
    // label moves inward just far enough that none of its ink is clipped away.
    const auto ink = inkExtent (labels[index], labelFont (index == selectedIndex), centred);

    // Only one shift is applied, and the left edge is checked first.
    if (ink.getStart() < 0.0f)
        return centred.translated (-ink.getStart(), 0.0f);

    if (ink.getEnd() > w)
        return centred.translated (w - ink.getEnd(), 0.0f);

    return centred;
}

void StepSlider::mouseDown (const juce::MouseEvent& e)  { setIndexFromX (e.position.x); }
void StepSlider::mouseDrag (const juce::MouseEvent& e)  { setIndexFromX (e.position.x); }

void StepSlider::paint (juce::Graphics& g)
{
    const auto n = labels.size();

    if (n < 1)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto yT = trackY (h);

    g.setColour (juce::Colour (0xff3a3a3au));
    g.drawLine (trackInset, yT, w - trackInset, yT, 2.0f);

    for (int i = 0; i < n; ++i)
    {
        const auto selected = i == selectedIndex;
        const auto x = getStepX (i);

        // The selected tick is thicker and drawn in the accent colour. Its label also takes the
        // accent and the larger font, which is the same font getLabelArea measures with.
        g.setColour (selected ? accent : juce::Colour (0xff555555u));
        g.drawLine (x, yT - 5.0f, x, yT + 5.0f, selected ? 2.0f : 1.2f);

        g.setColour (selected ? accent : textColour);
        g.setFont (labelFont (selected));
        g.drawText (labels[i], getLabelArea (i), juce::Justification::centred, false);
    }

    const auto xS = getStepX (selectedIndex);
    juce::Path marker;
    // An upward-pointing triangle 12 px wide below the track, with its tip 3 px under the track
    // and its base 11 px under it.
    marker.addTriangle (xS - 6.0f, yT + 11.0f, xS + 6.0f, yT + 11.0f, xS, yT + 3.0f);
    g.setColour (accent);
    g.fillPath (marker);
}
