/*
 * Plots the wave folder's transfer curve from the processor's current parameters and envelope
 * level. makeTransferCurve turns the raw parameter values into drive, bias and shape plus an inset
 * plot area. transferCurveOutput evaluates the fold for one input, and buildTransferPath samples
 * it into a path. paint redraws everything on each call: the panel, a crosshair, the unity
 * diagonal, a dim curve over the full input range, a bright curve over the range the envelope
 * reaches, then the caption and drive readout.
 */
#include "editor/TransferDisplay.h"

#include "core/PluginProcessor.h"
#include "editor/DisplayPanel.h"
#include "editor/EmbeddedResources.h"
#include "editor/Palette.h"
#include "engine/Primitives.h"

#include <cmath>

TransferCurve makeTransferCurve (float folds, float envToFold, float shape, float symmetry,
                                 float env, float width, float height)
{
    TransferCurve curve;
    // Drive spans 1 to 16: folds 0.2, envToFold 0.5 and env 0.4 give 0.4 × 15 + 1 = 7.
    curve.drive = juce::jlimit (0.0f, 1.0f, folds + envToFold * env) * 15.0f + 1.0f;
    curve.bias = symmetry * 0.8f;
    curve.shape = shape;
    // An 8 px margin on every side, clamped so the plot never has a negative size.
    curve.plot = { 8.0f, 8.0f, juce::jmax (width - 16.0f, 0.0f), juce::jmax (height - 16.0f, 0.0f) };
    return curve;
}

float transferCurveOutput (const TransferCurve& curve, float x)
{
    const auto g = x * curve.drive + curve.bias;

    if (curve.shape <= 0.0f)
        return triangleFold (g);

    if (curve.shape >= 1.0f)
        return std::sin (g * halfPi);

    const auto t = triangleFold (g);
    // Between the two end points, shape crossfades linearly from the triangle fold to the sine.
    return (std::sin (g * halfPi) - t) * curve.shape + t;
}

juce::Path buildTransferPath (const TransferCurve& curve, float start, float end, int steps)
{
    juce::Path path;

    if (steps < 0)
        return path;

    const auto& plot = curve.plot;

    for (int i = 0; i <= steps; ++i)
    {
        // A zero step count is the single point at start, not 0/0.
        const auto x = steps > 0 ? (end - start) * (float) i / (float) steps + start : start;
        const auto c = juce::jlimit (-1.0f, 1.0f, transferCurveOutput (curve, x));
        // Input -1..1 maps across the plot width, and output +1 maps to the top edge. An input of
        // 0 with output 0 lands at the plot's centre.
        const auto px = plot.getX() + (x * 0.5f + 0.5f) * plot.getWidth();
        const auto py = plot.getY() + plot.getHeight() * 0.5f - plot.getHeight() * c * 0.5f;

        if (i == 0)
            path.startNewSubPath (px, py);
        else
            path.lineTo (px, py);
    }

    return path;
}

juce::String formatDriveReadout (float drive)
{
    return juce::String (drive, 1) + "x";
}

TransferDisplay::TransferDisplay (QuorvellaAudioProcessor& processorToShow)
    : processor (processorToShow)
{
    // Mouse clicks pass through this component to whatever lies behind it.
    setInterceptsMouseClicks (false, false);
}

void TransferDisplay::paint (juce::Graphics& g)
{
    // Shared by every display of the module, made on the first paint, released at unload.
    static const juce::Typeface::Ptr displayTypeface = makeEmbeddedTypeface();

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    paintDisplayPanel (g, w, h);

    const auto env = processor.envelopeLevel.load();
    auto& apvts = processor.apvts;
    const auto curve = makeTransferCurve (apvts.getRawParameterValue ("folds")->load(),
                                          apvts.getRawParameterValue ("envToFold")->load(),
                                          apvts.getRawParameterValue ("shape")->load(),
                                          apvts.getRawParameterValue ("symmetry")->load(),
                                          env, w, h);
    const auto& plot = curve.plot;

    g.setColour (displayGridColour);
    g.drawLine (plot.getX(), plot.getY() + plot.getHeight() * 0.5f,
                plot.getX() + plot.getWidth(), plot.getY() + plot.getHeight() * 0.5f, 1.0f);
    g.drawLine (plot.getX() + plot.getWidth() * 0.5f, plot.getY(),
                plot.getX() + plot.getWidth() * 0.5f, plot.getY() + plot.getHeight(), 1.0f);

    g.setColour (outlineColour);
    // A unity line from bottom-left to top-right, showing where output equals input.
    g.drawLine (plot.getX(), plot.getY() + plot.getHeight(), plot.getX() + plot.getWidth(), plot.getY(), 1.0f);

    g.setColour (foldColour.withAlpha (0.3f));
    g.strokePath (buildTransferPath (curve, -1.0f, 1.0f, 192), displayStroke (1.4f));

    // The bright part: the input range the envelope reaches now.
    const auto reach = juce::jlimit (0.02f, 1.0f, env);
    // The 0.02 floor on reach keeps a short bright stretch around zero visible when the envelope
    // is silent.
    g.setColour (foldColour);
    g.strokePath (buildTransferPath (curve, -reach, reach, 128), displayStroke (2.0f));

    paintDisplayCaption (g, "TRANSFER", w, h);

    // Verdana is used when the embedded typeface could not be made.
    const auto readoutFont = displayTypeface != nullptr
                                 ? juce::Font (displayTypeface).withHeight (11.0f)
                                 : juce::Font ("Verdana", 11.0f, juce::Font::plain);
    g.setFont (readoutFont.withExtraKerningFactor (editorFontKerning));
    g.setColour (textColour);
    g.drawText (formatDriveReadout (curve.drive), displayTextArea (w, h),
                juce::Justification::bottomRight, false);
}
