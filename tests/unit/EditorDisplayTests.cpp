// The transfer display's curve and the modulator scope's trace: the numbers behind
// the drawing, and paints that read the processor's current values.
#include "StateTestSupport.h"

#include "editor/ModScope.h"
#include "editor/Palette.h"
#include "editor/TransferDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using statetest::setParam;

struct PathPoint
{
    bool starts;
    float x, y;
};

std::vector<PathPoint> pointsOf (const juce::Path& path)
{
    std::vector<PathPoint> points;

    for (juce::Path::Iterator it (path); it.next();)
    {
        EXPECT_TRUE (it.elementType == it.startNewSubPath || it.elementType == it.lineTo)
            << "only straight segments, never closed";
        points.push_back ({ it.elementType == it.startNewSubPath, it.x1, it.y1 });
    }

    return points;
}

juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// How far a pixel has gone from the panel towards a colour: 0 is bare panel, 1 the colour
// itself (the least of the three channels, so a different hue scores low).
float amountOf (juce::Colour pixel, juce::Colour colour)
{
    const auto channel = [] (int p, int c, int bg) { return c == bg ? 1.0f : (float) (p - bg) / (float) (c - bg); };
    return std::min ({ channel (pixel.getRed(), colour.getRed(), panelColour.getRed()),
                       channel (pixel.getGreen(), colour.getGreen(), panelColour.getGreen()),
                       channel (pixel.getBlue(), colour.getBlue(), panelColour.getBlue()) });
}

void expectTakesNoClicks (juce::Component& c)
{
    bool self = true, children = true;
    c.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}
} // namespace

TEST (TransferCurve, DriveBiasAndPlotFromTheParameters)
{
    const struct { float folds, envToFold, env, symmetry, w, h, drive, bias; const char* readout; } cases[] = {
        { 0.125f, 0.0f, 0.7f, 0.0f, 418, 120, 2.875f, 0.0f, "2.9x" },
        { 0.1f, 0.2f, 0.5f, 0.0f, 418, 120, 4.0f, 0.0f, "4.0x" },
        { 0.5f, -1.0f, 1.0f, 1.0f, 418, 120, 1.0f, 0.8f, "1.0x" },    // below 0: drive 1
        { 0.9f, 1.0f, 0.5f, -1.0f, 418, 120, 16.0f, -0.8f, "16.0x" }, // above 1: drive 16
        { 0.0f, 1.0f, 3.0f, 0.5f, 10, 10, 16.0f, 0.4f, "16.0x" },
    };

    for (const auto& c : cases)
    {
        const auto curve = makeTransferCurve (c.folds, c.envToFold, 0.3f, c.symmetry, c.env, c.w, c.h);
        EXPECT_FLOAT_EQ (curve.drive, c.drive) << c.readout;
        EXPECT_FLOAT_EQ (curve.bias, c.bias) << c.readout;
        EXPECT_EQ (curve.shape, 0.3f);
        EXPECT_EQ (formatDriveReadout (curve.drive), c.readout);
        EXPECT_EQ (curve.plot, juce::Rectangle<float> (8.0f, 8.0f, std::max (c.w - 16.0f, 0.0f),
                                                       std::max (c.h - 16.0f, 0.0f)));
    }
}

TEST (TransferCurve, FoldsBetweenTriangleAndSine)
{
    // folds 0 gives drive 1, 0.2 drive 4, 1 drive 16; symmetry 1 shifts the input by 0.8.
    const struct { float folds, shape, symmetry, x, y; } cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.5f, 0.5f },        // identity inside -1..1
        { 0.0f, 0.0f, 1.0f, 0.5f, 0.7f },        // 1.3 folds back to 0.7
        { 0.0f, 0.0f, -1.0f, -0.5f, -0.7f },
        { 0.2f, 0.0f, 0.0f, 0.375f, 0.5f },      // 1.5 folds back to 0.5
        { 0.2f, 1.0f, 0.0f, 0.375f, 0.70710678f }, // sin (1.5 pi/2)
        { 0.2f, 0.25f, 0.0f, 0.375f, 0.55177670f }, // a quarter of the way to the sine
        { 0.2f, 2.0f, 0.0f, 0.375f, 0.70710678f }, // beyond 1: pure sine
        { 0.2f, -1.0f, 0.0f, 0.375f, 0.5f },     // below 0: pure triangle
        { 0.0f, 1.0f, 0.0f, 1.0f, 1.0f },
        { 1.0f, 0.0f, 0.0f, 0.125f, 0.0f },      // 2 is a zero of the fold
        { 1.0f, 0.0f, 0.0f, 0.0625f, 1.0f },
    };

    for (const auto& c : cases)
    {
        const auto curve = makeTransferCurve (c.folds, 0.0f, c.shape, c.symmetry, 0.0f, 418, 120);
        EXPECT_NEAR (transferCurveOutput (curve, c.x), c.y, 1e-5f)
            << "folds " << c.folds << " shape " << c.shape << " symmetry " << c.symmetry << " x " << c.x;
    }
}

TEST (TransferCurve, PathSpansTheRangeAcrossThePlot)
{
    // Drive 1, bias 0, triangle: the full curve lies on the identity diagonal.
    const auto identity = makeTransferCurve (0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 418, 120);
    const auto full = pointsOf (buildTransferPath (identity, -1.0f, 1.0f, 192));

    ASSERT_EQ (full.size(), 193u);
    EXPECT_TRUE (full.front().starts);

    for (size_t i = 1; i < full.size(); ++i)
    {
        EXPECT_FALSE (full[i].starts);
        EXPECT_NEAR ((full[i].x - 8.0f) / 402.0f + (full[i].y - 8.0f) / 104.0f, 1.0f, 1e-5f) << i;
        EXPECT_GT (full[i].x, full[i - 1].x);
    }

    EXPECT_FLOAT_EQ (full.front().x, 8.0f);
    EXPECT_FLOAT_EQ (full.front().y, 112.0f);
    EXPECT_FLOAT_EQ (full.back().x, 410.0f);
    EXPECT_FLOAT_EQ (full.back().y, 8.0f);
    EXPECT_FLOAT_EQ (full[96].x, 209.0f);
    EXPECT_FLOAT_EQ (full[96].y, 60.0f);

    // The quietest envelope still lights the middle 2 percent of the width.
    const auto bright = pointsOf (buildTransferPath (identity, -0.02f, 0.02f, 128));
    ASSERT_EQ (bright.size(), 129u);
    EXPECT_NEAR (bright.front().x, 8.0f + 0.49f * 402.0f, 1e-3f);
    EXPECT_NEAR (bright.back().x, 8.0f + 0.51f * 402.0f, 1e-3f);

    // Folded hard: every point stays inside the plot.
    const auto hard = makeTransferCurve (1.0f, 0.0f, 0.6f, 0.7f, 0.0f, 418, 120);
    for (const auto& p : pointsOf (buildTransferPath (hard, -1.0f, 1.0f, 192)))
    {
        EXPECT_TRUE (p.x >= 8.0f && p.x <= 410.0f);
        EXPECT_TRUE (p.y >= 8.0f && p.y <= 112.0f);
    }

    EXPECT_TRUE (buildTransferPath (identity, -1.0f, 1.0f, -1).isEmpty());

    const auto single = pointsOf (buildTransferPath (identity, 0.5f, 1.0f, 0));
    ASSERT_EQ (single.size(), 1u) << "no division by a zero step count";
    EXPECT_FLOAT_EQ (single[0].x, 8.0f + 0.75f * 402.0f);

    // A component under 16 pixels collapses the plot onto its edge at 8.
    const auto tiny = makeTransferCurve (0.2f, 0.0f, 0.5f, 0.0f, 0.0f, 12, 6);
    for (const auto& p : pointsOf (buildTransferPath (tiny, -1.0f, 1.0f, 192)))
        EXPECT_TRUE (p.x == 8.0f && p.y == 8.0f);
}

TEST (TransferDisplayPaint, ReadsTheEnvelopeOnEveryPaint)
{
    QuorvellaAudioProcessor processor;
    setParam (processor, "folds", 0.0f);
    setParam (processor, "envToFold", 0.0f);
    setParam (processor, "shape", 0.0f);
    setParam (processor, "symmetry", 0.0f);

    TransferDisplay display (processor);
    display.setSize (418, 120);
    expectTakesNoClicks (display);

    // Input -0.8 on the identity curve: (8 + 0.1 * 402, 8 + 0.9 * 104).
    processor.envelopeLevel = 0.0f;
    const auto quiet = render (display).getPixelAt (48, 101);
    processor.envelopeLevel = 1.0f;
    const auto loud = render (display).getPixelAt (48, 101);

    EXPECT_GT (amountOf (loud, foldColour), 0.85f) << "envelope 1 lights the whole curve";
    EXPECT_LT (amountOf (quiet, foldColour), 0.45f) << "envelope 0 leaves it faint";
    EXPECT_GT (amountOf (quiet, foldColour), 0.15f) << "but the faint curve is there";
    EXPECT_EQ (render (display).getPixelAt (200, 4), panelColour);
}

TEST (ModScopeTrace, OldestLeftNewestRightAcrossTheCounterWrap)
{
    const juce::uint32 positions[] = { 0u, 1u, 300u, 511u, 512u, 1000u, 0x7fffffffu, 0x80000001u,
                                       0xfffffff5u, 0xffffffffu };

    for (auto writePos : positions)
    {
        std::array<std::atomic<float>, 512> ring {};
        ring[writePos & 511u] = -1.0f;            // oldest: the slot the writer fills next
        ring[(writePos + 256u) & 511u] = 0.5f;
        ring[(writePos - 1u) & 511u] = 3.0f;      // newest, beyond full scale

        const auto points = pointsOf (buildScopePath (ring, writePos, 418, 120));
        ASSERT_EQ (points.size(), 512u) << writePos;
        EXPECT_TRUE (points.front().starts);

        // plot 402 × 104, centre line at 60, full scale 0.48 × 104 = 49.92.
        EXPECT_FLOAT_EQ (points.front().x, 8.0f);
        EXPECT_FLOAT_EQ (points.front().y, 109.92f) << writePos;
        EXPECT_FLOAT_EQ (points.back().x, 410.0f);
        EXPECT_FLOAT_EQ (points.back().y, 10.08f) << writePos << ": beyond 1 is drawn at 1";
        EXPECT_FLOAT_EQ (points[256].x, 256.0f * 402.0f / 511.0f + 8.0f);
        EXPECT_FLOAT_EQ (points[256].y, 35.04f) << writePos;

        for (size_t i = 1; i < 511; ++i)
            ASSERT_FLOAT_EQ (points[i].y, i == 256 ? 35.04f : 60.0f) << writePos << " point " << i;
    }
}

TEST (ModScopeTrace, SmallScopeCollapsesOntoTheEdge)
{
    std::array<std::atomic<float>, 512> ring {};
    ring[7] = 1.0f;

    for (const auto& p : pointsOf (buildScopePath (ring, 5, 14, 9)))
        EXPECT_TRUE (p.x == 8.0f && p.y == 8.0f) << p.x << ", " << p.y;
}

TEST (ModScopePaint, DrawsTheProcessorsRingFromItsCounter)
{
    QuorvellaAudioProcessor processor;
    ModScope scope (processor);
    scope.setSize (418, 120);
    expectTakesNoClicks (scope);

    // The 40 newest values at full scale: a raised step at the right end only.
    const juce::uint32 writePos = 0xffffffe0u;
    for (juce::uint32 i = 0; i < 40; ++i)
        processor.scopeBuffer[(writePos - 1u - i) & 511u] = 1.0f;
    processor.scopeWritePos = writePos;

    const auto image = render (scope);
    // The trace is 1.4 wide, so its pixels are partly covered.
    EXPECT_GT (amountOf (image.getPixelAt (405, 10), modulatorColour), 0.6f) << "newest at the right edge";
    EXPECT_GT (amountOf (image.getPixelAt (40, 60), modulatorColour), 0.6f) << "older on the centre line";
    EXPECT_EQ (image.getPixelAt (40, 10), panelColour) << "nothing raised at the left";
}
