/*
 * Unit tests for the editor's palette, look-and-feel, fonts, embedded resources, segment meter and
 * arrow button. Most tests are table-driven: each row draws into a fresh transparent software
 * image, then a few probe pixels or path vertices are compared with hex ARGB values or
 * coordinates. The helpers in the anonymous namespaces create those images, read a pixel as packed
 * ARGB, flatten a path into its vertices, and render a label two ways so the results can be
 * compared. Every test that attaches the look-and-feel to a component detaches it again before the
 * test ends.
 */
#include "editor/EmbeddedResources.h"
#include "editor/Palette.h"
#include "editor/QuorvellaLookAndFeel.h"
#include "editor/QvArrowButton.h"
#include "editor/SegMeter.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Resolves a file under the source tree's resources folder through the QUORVELLA_SOURCE_DIR build
// definition, so the tests can compare the committed file with its embedded copy.
juce::File resourceFile (const char* name)
{
    return juce::File (QUORVELLA_SOURCE_DIR).getChildFile ("resources").getChildFile (name);
}

// The true argument clears the image to transparent, so any pixel nothing drew on reads back as 0;
// several checks rely on that to prove an area stayed empty.
juce::Image blankImage (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

// Returns the packed ARGB value so expectations can compare directly against hex literals.
juce::uint32 pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

// Keeps only subpath starts and line-to vertices, in path order; curve and close elements are
// skipped.
std::vector<juce::Point<float>> pathPoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (path);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath
            || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (it.x1, it.y1);

    return points;
}

// Checks each axis separately and attaches the label, so a failure names the point that was off.
void expectNear (juce::Point<float> actual, juce::Point<float> expected, float tolerance, const char* what)
{
    EXPECT_NEAR (actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR (actual.y, expected.y, tolerance) << what;
}
} // namespace

//==============================================================================
TEST (EditorPalette, ColoursHoldTheirArgbValues)
{
    // Each row pairs a palette constant with its expected ARGB; the name is streamed into any
    // failure message.
    const struct { const char* name; juce::Colour colour; juce::uint32 argb; } table[] = {
        { "panel", panelColour, 0xff1e1e1e },         { "text", textColour, 0xffb4b4b4 },
        { "brightText", brightTextColour, 0xfff7f7f7 }, { "modulator", modulatorColour, 0xffab83ff },
        { "pm", pmColour, 0xff6a91ff },               { "fold", foldColour, 0xffffb846 },
        { "feedback", feedbackColour, 0xffff6371 },   { "darkPanel", darkPanelColour, 0xff141414 },
        { "outline", outlineColour, 0xff333333 },     { "logo", logoColour, 0xffa6a6a6 },
    };

    for (const auto& row : table)
        EXPECT_EQ (row.colour.getARGB(), row.argb) << row.name;
}

TEST (EditorLookAndFeel, ConstructorSetsTheColourTable)
{
    QuorvellaLookAndFeel lf;

    const struct { int id; juce::uint32 argb; } table[] = {
        { juce::PopupMenu::backgroundColourId, 0xff1e1e1e },
        { juce::PopupMenu::textColourId, 0xfff7f7f7 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff333333 },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::AlertWindow::backgroundColourId, 0xff1e1e1e },
        { juce::AlertWindow::textColourId, 0xfff7f7f7 },
        { juce::AlertWindow::outlineColourId, 0xff444444 },
        { juce::TextEditor::backgroundColourId, 0xff141414 },
        { juce::TextEditor::textColourId, 0xfff7f7f7 },
        { juce::TextEditor::outlineColourId, 0xff444444 },
        { juce::TextEditor::focusedOutlineColourId, 0xffffb846 },
        { juce::TextButton::buttonColourId, 0xff1e1e1e },
        { juce::TextButton::textColourOffId, 0xffb4b4b4 },
        { juce::TextButton::textColourOnId, 0xff000000 },
        { juce::ComboBox::backgroundColourId, 0xff141414 },
        { juce::ComboBox::textColourId, 0xfff7f7f7 },
        { juce::ComboBox::outlineColourId, 0xff333333 },
        { juce::ScrollBar::thumbColourId, 0xff444444 },
        { juce::Label::textColourId, 0xffb4b4b4 },
    };

    // isColourSpecified is true only for IDs set explicitly on this look-and-feel, so together
    // with the value check it shows the constructor registered each entry rather than leaving a
    // JUCE default.
    for (const auto& row : table)
    {
        EXPECT_TRUE (lf.isColourSpecified (row.id)) << std::hex << row.id;
        EXPECT_EQ (lf.findColour (row.id).getARGB(), row.argb) << std::hex << row.id;
    }

    // A toggled-on text button with no colours of its own takes its text colour from here.
    juce::TextButton button ("SYNC");
    // The button sets no colours itself, so findColour falls through to the attached
    // look-and-feel.
    button.setLookAndFeel (&lf);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId).getARGB(), 0xff000000u);
    // Detached so the button no longer refers to lf when both go out of scope.
    button.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (EditorFonts, VerdanaFontsCarryHeightAndKerning)
{
    QuorvellaLookAndFeel lf;
    juce::Label label;
    // This 8-point font must not show up: the label row below expects height 10, which proves
    // getLabelFont ignores the label's own font.
    label.setFont (juce::Font ("Verdana", 8.0f, juce::Font::plain)); // ignored by the look-and-feel
    juce::ComboBox box;
    juce::TextButton button;

    // The caption helper is checked at two sizes; the four getters all expect height 10, and the
    // width of 40 passed for the text button does not change that.
    const struct { const char* what; juce::Font font; float height; } table[] = {
        { "caption 9", makeCaptionFont (9.0f), 9.0f },
        { "caption 11", makeCaptionFont (11.0f), 11.0f },
        { "control", lf.getControlFont(), 10.0f },
        { "label", lf.getLabelFont (label), 10.0f },
        { "combo box", lf.getComboBoxFont (box), 10.0f },
        { "text button", lf.getTextButtonFont (button, 40), 10.0f },
    };

    for (const auto& row : table)
    {
        EXPECT_EQ (row.font.getTypefaceName(), "Verdana") << row.what;
        EXPECT_FLOAT_EQ (row.font.getHeight(), row.height) << row.what;
        // Every font carries the same 0.08 extra kerning factor.
        EXPECT_FLOAT_EQ (row.font.getExtraKerningFactor(), 0.08f) << row.what;
        EXPECT_FALSE (row.font.isBold() || row.font.isItalic() || row.font.isUnderlined()) << row.what;
    }
}

TEST (EditorFonts, UIFontUsesTheEmbeddedTypeface)
{
    QuorvellaLookAndFeel lf;
    // ASSERT ends the test here if the embedded typeface failed to load, because the name checks
    // below would then mean nothing.
    ASSERT_TRUE (lf.hasEmbeddedTypeface());

    const auto reference = makeEmbeddedTypeface();
    ASSERT_NE (reference, nullptr);

    for (float height : { 11.0f, 14.0f })
    {
        const auto font = lf.getUIFont (height);
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.08f);
        // Matching the name of a freshly made embedded typeface shows that getUIFont uses the
        // embedded typeface rather than a system fallback.
        EXPECT_EQ (font.getTypefaceName(), reference->getName());
        EXPECT_TRUE (font.getTypefaceName().startsWith ("Jost")) << font.getTypefaceName();
        EXPECT_NE (font.getTypefaceName(), "Verdana");
    }
}

//==============================================================================
TEST (EditorResources, FontDataIsTheCommittedJostMedium)
{
    const auto file = resourceFile ("Jost-500-Medium.ttf");
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    // The size is pinned, so a replaced font file fails here before the byte comparison runs.
    ASSERT_EQ (BinaryData::Jost500Medium_ttfSize, 61652);
    ASSERT_EQ ((int) onDisk.getSize(), BinaryData::Jost500Medium_ttfSize);
    // The embedded bytes must equal the committed file byte for byte.
    EXPECT_EQ (std::memcmp (onDisk.getData(), BinaryData::Jost500Medium_ttf, onDisk.getSize()), 0);

    const auto* bytes = reinterpret_cast<const unsigned char*> (BinaryData::Jost500Medium_ttf);
    EXPECT_EQ (bytes[0], 0x00); // sfnt version 1.0: TrueType outlines
    EXPECT_EQ (bytes[1], 0x01);
    EXPECT_EQ (bytes[2], 0x00);
    EXPECT_EQ (bytes[3], 0x00);

    // The licence text must sit beside the font in the resources folder.
    EXPECT_TRUE (resourceFile ("OFL.txt").loadFileAsString().contains ("SIL OPEN FONT LICENSE Version 1.1"));
}

TEST (EditorResources, EachTypefaceIsNewAndHasOutlines)
{
    const auto first = makeEmbeddedTypeface();
    const auto second = makeEmbeddedTypeface();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // Distinct pointers show that each call builds a new typeface object rather than returning a
    // shared one.
    EXPECT_NE (first.get(), second.get());

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (first).withHeight (20.0f), "Quorvella", 0.0f, 20.0f);
    // Nine glyphs, one for each character of the nine-letter word.
    ASSERT_EQ (glyphs.getNumGlyphs(), 9);

    juce::Path outline;
    glyphs.createPath (outline);
    EXPECT_FALSE (outline.isEmpty());
    // Nine glyphs at height 20 spanning more than 40 units shows the typeface yields real
    // outlines, not empty or zero-width glyphs.
    EXPECT_GT (outline.getBounds().getWidth(), 40.0f);
}

TEST (EditorResources, LogoDocumentHasTheExpectedStructure)
{
    // The explicit size limits the string to the resource's bytes.
    const juce::String text (juce::CharPointer_UTF8 (BinaryData::kestro_logo_svg),
                             (size_t) BinaryData::kestro_logo_svgSize);
    // The committed file and the embedded data must have the same byte count.
    EXPECT_EQ ((int) resourceFile ("kestro_logo.svg").getSize(), BinaryData::kestro_logo_svgSize);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    const auto svg = juce::parseXML (text);
    ASSERT_NE (svg, nullptr);
    EXPECT_TRUE (svg->hasTagName ("svg"));
    EXPECT_EQ (svg->getStringAttribute ("xmlns"), "http://www.w3.org/2000/svg");
    EXPECT_EQ (svg->getStringAttribute ("version"), "1.1");
    EXPECT_EQ (svg->getStringAttribute ("viewBox"), "0 0 871.56 449.23");
    // With no width or height, the drawable's size comes from the view box alone, which the
    // placement check in the next test depends on.
    EXPECT_FALSE (svg->hasAttribute ("width") || svg->hasAttribute ("height"));

    // Expected layout: one path followed by a group holding six children.
    ASSERT_EQ (svg->getNumChildElements(), 2);
    EXPECT_TRUE (svg->getChildElement (0)->hasTagName ("path"));
    const auto* wordMark = svg->getChildElement (1);
    ASSERT_TRUE (wordMark->hasTagName ("g"));
    ASSERT_EQ (wordMark->getNumChildElements(), 6);

    int paths = 0;
    // std::function lets the lambda call itself for each child; a plain lambda cannot name itself.
    std::function<void (const juce::XmlElement&)> check = [&] (const juce::XmlElement& e)
    {
        EXPECT_TRUE (e.hasTagName ("svg") || e.hasTagName ("g") || e.hasTagName ("path")) << e.getTagName();
        // With no stroke, style or class attributes, a path's colour can only come from its fill,
        // which is what replaceColour later rewrites.
        EXPECT_FALSE (e.hasAttribute ("stroke") || e.hasAttribute ("style") || e.hasAttribute ("class"));

        if (e.hasTagName ("path"))
        {
            ++paths;
            EXPECT_EQ (e.getStringAttribute ("fill"), "#ffffff");
        }

        for (auto* child : e.getChildIterator())
            check (*child);
    };
    check (*svg);
    // Seven filled paths across the whole tree.
    EXPECT_EQ (paths, 7);
}

TEST (EditorResources, RecolouredLogoFillsTheTopBarBoxInGreyOnly)
{
    auto logo = makeLogoDrawable();
    ASSERT_NE (logo, nullptr);

    // The artwork spans the whole view box, so drawWithin fills the top bar's box exactly.
    const juce::Rectangle<float> box (800.0f - 12.0f - 51.607185f, 8.7f, 51.607185f, 26.6f);
    // The box's aspect ratio, 51.607185 / 26.6 ≈ 1.9401, equals the view box's 871.56 / 449.23 ≈
    // 1.9401, so centred placement scales without letterboxing and all four edges land on the box;
    // its right edge sits at 800 − 12 = 788.
    const auto placed = logo->getDrawableBounds().transformedBy (
        juce::RectanglePlacement (juce::RectanglePlacement::centred)
            .getTransformToFit (logo->getDrawableBounds(), box));
    EXPECT_NEAR (placed.getX(), box.getX(), 1.0e-3f);
    EXPECT_NEAR (placed.getY(), box.getY(), 1.0e-3f);
    EXPECT_NEAR (placed.getWidth(), box.getWidth(), 1.0e-3f);
    EXPECT_NEAR (placed.getHeight(), box.getHeight(), 1.0e-3f);

    // The first call succeeds because every path is filled white; the second returns false, so one
    // call replaced all the white fills.
    EXPECT_TRUE (logo->replaceColour (juce::Colours::white, logoColour));
    EXPECT_FALSE (logo->replaceColour (juce::Colours::white, logoColour)); // nothing white is left

    // 436 × 225 has nearly the logo's aspect ratio, so the drawing almost fills the image.
    auto image = blankImage (436, 225);
    {
        juce::Graphics g (image);
        logo->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    int opaque = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            // Only fully opaque pixels are checked; partly covered edge pixels are skipped.
            if (c.getAlpha() == 255)
            {
                ++opaque;
                EXPECT_EQ (c.getARGB(), 0xffa6a6a6u) << x << "," << y;
            }
        }

    // At least a tenth of the 98,100 pixels (9,810) must be solid grey, so an empty or shrunken
    // drawing fails.
    EXPECT_GT (opaque, 436 * 225 / 10);
}

//==============================================================================
TEST (EditorLookAndFeel, ButtonBackgroundShadesWithState)
{
    QuorvellaLookAndFeel lf;
    juce::TextButton button;
    button.setSize (24, 28);

    // The four rows cover every combination of highlighted and down; the centre pixel shows the
    // fill and the corner pixel shows the rounding.
    const struct { bool highlighted; bool down; juce::uint32 fill; } table[] = {
        { false, false, 0xff1e1e1e },
        { true, false, 0xff3b3b3b }, // 255 - 225 * 0.8695652 truncated
        { true, true, 0xff333333 },  // brightened, then darkened
        { false, true, 0xff1a1a1a },
    };

    for (const auto& row : table)
    {
        auto image = blankImage (24, 28);
        {
            juce::Graphics g (image);
            lf.drawButtonBackground (g, button, panelColour, row.highlighted, row.down);
        }
        EXPECT_EQ (pixel (image, 12, 14), row.fill) << row.highlighted << row.down;
        EXPECT_EQ (pixel (image, 0, 0), 0u) << "rounded corner left clear";
        EXPECT_GT (image.getPixelAt (23, 14).getAlpha(), 0) << "area reaches 23.5";
    }

    juce::TextButton empty;
    empty.setSize (0, 10);
    // The image is wider than the zero-width button, so any fill spilling to the right would show
    // at x = 2.
    auto image = blankImage (4, 10);
    {
        juce::Graphics g (image);
        lf.drawButtonBackground (g, empty, panelColour, false, false);
    }
    // The area is (0.5, 0.5, 0, 9): only a hairline outline at x = 0.5, nothing to its right.
    EXPECT_EQ (pixel (image, 2, 5), 0u);
}

TEST (EditorLookAndFeel, AccentComesFromTheComponentProperty)
{
    const struct { const char* what; juce::var value; juce::uint32 argb; } table[] = {
        { "integer", juce::var ((int) 0xff6a91ffu), 0xff6a91ff },
        { "64-bit integer", juce::var ((juce::int64) 0xffab83ffu), 0xffab83ff },
        { "text", juce::var ("-16711936"), 0xff00ff00 },
    };

    juce::Slider plain;
    // A slider without the property falls back to the fold colour.
    EXPECT_EQ (QuorvellaLookAndFeel::getAccentColour (plain).getARGB(), foldColour.getARGB());

    for (const auto& row : table)
    {
        juce::Slider slider;
        slider.getProperties().set ("accentColour", row.value);
        EXPECT_EQ (QuorvellaLookAndFeel::getAccentColour (slider).getARGB(), row.argb) << row.what;
    }
}

TEST (EditorLookAndFeel, RotaryValueArcAppearsAbovePositionThreshold)
{
    QuorvellaLookAndFeel lf;
    juce::Slider slider;
    slider.getProperties().set ("accentColour", (int) 0xff00ff00u);
    const float start = -2.35619449f;
    const float end = 2.35619449f;

    // A 60 x 40 knob: centre (30, 20), radius 16.8. Probe the arc where it starts and at 12 o'clock.
    const float r = 40.0f * 0.42f;
    // start is −135°: sin gives −0.7071, so x = 30 − 11.88 = 18.12, which truncates to 18; y = 20
    // + 11.88 = 31.88, which truncates to 31. The probe is (18, 31), on the arc's first end.
    const int startX = (int) (30.0f + std::sin (start) * r);
    const int startY = (int) (20.0f - std::cos (start) * r);

    // The arc first shows between positions 0.001 and 0.002, and only at its start. The 12 o'clock
    // probe is reached at position 0.5, so only the 1.0 row turns it green.
    const struct { float position; juce::uint32 atStart; juce::uint32 atTop; } table[] = {
        { 0.0f, 0xff2a2a2a, 0xff2a2a2a },
        { 0.001f, 0xff2a2a2a, 0xff2a2a2a },
        { 0.002f, 0xff00ff00, 0xff2a2a2a },
        { 1.0f, 0xff00ff00, 0xff00ff00 },
    };

    for (const auto& row : table)
    {
        auto image = blankImage (60, 40);
        {
            juce::Graphics g (image);
            lf.drawRotarySlider (g, 0, 0, 60, 40, row.position, start, end, slider);
        }
        EXPECT_EQ (pixel (image, startX, startY), row.atStart) << row.position;
        // (29, 3) lies on the arc at the top, since 20 − 16.8 = 3.2.
        EXPECT_EQ (pixel (image, 29, 3), row.atTop) << row.position;
        // A point 6 pixels below the centre shows the knob body in every row, whatever the
        // position.
        EXPECT_EQ (pixel (image, 30, 26), 0xff1a1a1au) << "body below the centre";
    }

    // Pointer tip dot at radius 0.62 * 0.6 * 16.8 = 6.25 straight up at mid position.
    auto image = blankImage (60, 40);
    {
        juce::Graphics g (image);
        lf.drawRotarySlider (g, 0, 0, 60, 40, 0.5f, start, end, slider);
    }
    // The tip centre at y = 20 − 6.25 = 13.75 falls in row 13; both columns around x = 30 are
    // checked.
    EXPECT_EQ (pixel (image, 29, 13), 0xff00ff00u);
    EXPECT_EQ (pixel (image, 30, 13), 0xff00ff00u);
}

TEST (EditorLookAndFeel, HorizontalSliderFillsUpToThePosition)
{
    QuorvellaLookAndFeel lf;
    // The slider has no accentColour property, so the fill uses the default fold colour.
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);

    const struct { float position; juce::uint32 trackAt25; juce::uint32 thumbAt50; } table[] = {
        { 0.0f, 0xff2a2a2a, 0x00000000 },  // at the minimum: track and thumb, no fill
        { 50.0f, 0xffffb846, 0xffffb846 },
    };

    for (const auto& row : table)
    {
        auto image = blankImage (100, 20);
        {
            juce::Graphics g (image);
            lf.drawLinearSlider (g, 0, 0, 100, 20, row.position, 0.0f, 100.0f,
                                 juce::Slider::LinearHorizontal, slider);
        }
        // Rows 9 and 10 straddle the vertical middle of the 20-pixel-high box, where the track
        // lies.
        EXPECT_EQ (pixel (image, 25, 9), row.trackAt25) << row.position;
        EXPECT_EQ (pixel (image, 25, 10), row.trackAt25) << row.position;
        // At position 50 the thumb covers (50, 4); at 0 it sits at the left end, leaving that
        // pixel clear.
        EXPECT_EQ (pixel (image, 50, 4), row.thumbAt50) << row.position;
        EXPECT_EQ (pixel (image, 25, 5), 0u) << "nothing above the track";
    }
}

TEST (EditorLookAndFeel, ComboBoxTextLabelIsInsetAndUsesTheControlFont)
{
    QuorvellaLookAndFeel lf;
    juce::ComboBox box;
    box.setLookAndFeel (&lf);
    box.setBounds (0, 0, 120, 22);

    juce::Label* label = nullptr;

    for (auto* child : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;

    ASSERT_NE (label, nullptr);
    // The 120 × 22 box inset by 2 pixels horizontally and 1 vertically gives (2, 1, 116, 20).
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (2, 1, 116, 20));
    EXPECT_EQ (label->getFont(), lf.getControlFont());

    // No arrow: only the background and its outline are drawn.
    auto image = blankImage (120, 22);
    {
        juce::Graphics g (image);
        // The arguments put the button area at x 100..120, so (110, 11) lies in its middle; it
        // shows the background colour, like the text area's probe at x = 60.
        lf.drawComboBox (g, 120, 22, false, 100, 0, 20, 22, box);
    }
    EXPECT_EQ (pixel (image, 110, 11), 0xff141414u);
    EXPECT_EQ (pixel (image, 60, 11), 0xff141414u);

    box.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (EditorSegMeter, LevelLightsSegmentsOnASixtyDecibelScale)
{
    // The rows fit rounding (dB + 60) / 5 and clamping to 0..12. For example, −57.5 dB gives 0.5,
    // which rounds to 1; −2.51 dB gives 11.498, which rounds to 11; 0.75 (−2.499 dB) gives 11.5,
    // which rounds to 12. Zero, negative and NaN levels light nothing, and levels of 1 or above,
    // including infinity, light all 12.
    const struct { float level; int lit; } table[] = {
        { 0.0f, 0 },
        { -1.0f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { std::pow (10.0f, -57.6f / 20.0f), 0 },
        { std::pow (10.0f, -57.5f / 20.0f), 1 }, // exactly -57.5 dB (0.00133352) lights the bottom segment
        { 0.0013335f, 0 },                        // a hair below it does not
        { 0.5f, 11 },                      // -6.02 dB: 10.80 rounds to 11
        { std::pow (10.0f, -2.51f / 20.0f), 11 },
        { 0.75f, 12 },
        { 1.0f, 12 },
        { 2.0f, 12 },
        { std::numeric_limits<float>::infinity(), 12 },
    };

    for (const auto& row : table)
        EXPECT_EQ (SegMeter::litSegmentCount (row.level), row.lit) << row.level;
}

TEST (EditorSegMeter, SegmentsFillTheUsableHeightWithTwoPixelGaps)
{
    // 12 x 56: usable 10 x 54, segment 2.6667 high at a pitch of 4.6667.
    const auto bottom = SegMeter::segmentBounds (0, 12, 56);
    EXPECT_FLOAT_EQ (bottom.getX(), 1.0f);
    EXPECT_NEAR (bottom.getY(), 52.3333f, 1.0e-4f);
    EXPECT_FLOAT_EQ (bottom.getWidth(), 10.0f);
    EXPECT_NEAR (bottom.getHeight(), 2.6667f, 1.0e-4f);
    EXPECT_NEAR (bottom.getBottom(), 55.0f, 1.0e-4f);

    const auto top = SegMeter::segmentBounds (11, 12, 56);
    EXPECT_NEAR (top.getY(), 1.0f, 1.0e-4f);
    // Segment 1's bottom plus the 2-pixel gap reaches segment 0's top.
    EXPECT_NEAR (SegMeter::segmentBounds (1, 12, 56).getBottom() + 2.0f, bottom.getY(), 1.0e-4f);

    // Degenerate sizes never give negative widths.
    EXPECT_FLOAT_EQ (SegMeter::segmentBounds (0, 0, 56).getWidth(), 0.0f);
}

TEST (EditorSegMeter, PaintsLitSegmentsInTheirZoneColours)
{
    SegMeter meter;
    // A new meter starts at level 0.
    EXPECT_EQ (meter.level, 0.0f);
    meter.setSize (12, 56);
    // level is a public field that paint reads directly; 0.5 lights 11 segments, per the table
    // above.
    meter.level = 0.5f; // 11 lit

    auto image = blankImage (12, 56);
    {
        juce::Graphics g (image);
        meter.paint (g);
    }

    const juce::uint32 green = 0xff22cc66, fold = 0xffffb846, feedback = 0xffff6371, dark = 0xff202020;
    // Bottom to top: eight green, two fold and one feedback segment are lit, and the twelfth stays
    // in the dark unlit colour.
    const juce::uint32 expected[12] = { green, green, green, green, green, green,
                                        green, green, fold,  fold,  feedback, dark };

    for (int i = 0; i < 12; ++i)
    {
        const auto bounds = SegMeter::segmentBounds (i, 12, 56);
        EXPECT_EQ (pixel (image, 6, (int) bounds.getCentreY()), expected[i]) << "segment " << i;
    }

    // The 1-pixel frame around the usable area stays transparent on all four sides.
    EXPECT_EQ (pixel (image, 0, 28), 0u) << "frame left unpainted";
    EXPECT_EQ (pixel (image, 11, 28), 0u);
    EXPECT_EQ (pixel (image, 6, 55), 0u);
    EXPECT_EQ (pixel (image, 6, 0), 0u);
}

//==============================================================================
TEST (EditorArrowButton, ArcAndHeadGeometry)
{
    // Both points lie 6.72 from the centre (12, 14): 5.15² + 4.32² ≈ 6.72². Redo mirrors undo
    // about x = 12, for example 24 − 17.15 = 6.85.
    const juce::Point<float> undoStart (17.15f, 18.32f), undoEnd (6.85f, 18.32f);

    const struct
    {
        bool redo;
        juce::Point<float> arcStart, arcEnd, apex, corner1, corner2;
    } table[] = {
        { false, undoStart, undoEnd, { 8.69f, 20.51f }, { 3.09f, 17.75f }, { 6.95f, 14.51f } },
        { true, undoEnd, undoStart, { 15.31f, 20.51f }, { 17.05f, 14.51f }, { 20.91f, 17.75f } },
    };

    for (const auto& row : table)
    {
        const auto shape = QvArrowButton::makeArrowShape (24.0f, 28.0f, row.redo);
        const auto arc = pathPoints (shape.arc);
        ASSERT_GE (arc.size(), 3u);
        expectNear (arc.front(), row.arcStart, 0.01f, "arc start");
        expectNear (arc.back(), row.arcEnd, 0.01f, "arc end");
        // The arc's top is at 14 − 6.72 = 7.28, so it passes over 12 o'clock.
        EXPECT_NEAR (shape.arc.getBounds().getY(), 14.0f - 6.72f, 0.01f) << "passes over 12 o'clock";

        // Undo leaves the lower right towards 3 o'clock (anticlockwise), redo leaves the
        // lower left towards 9 o'clock (clockwise).
        EXPECT_EQ (arc[1].x < arc[0].x, row.redo);

        const auto head = pathPoints (shape.head);
        ASSERT_EQ (head.size(), 3u);
        expectNear (head[0], row.apex, 0.01f, "apex");
        expectNear (head[1], row.corner1, 0.01f, "corner 1");
        expectNear (head[2], row.corner2, 0.01f, "corner 2");
        // Non-zero winding fills the head triangle however its corners are ordered.
        EXPECT_TRUE (shape.head.isUsingNonZeroWinding());
    }
}

TEST (EditorArrowButton, DisabledArrowDrawsAtFortyPercentAlpha)
{
    QuorvellaLookAndFeel lf;

    // 40% of 255 is 102.
    const struct { bool enabled; juce::uint8 alpha; } table[] = { { true, 255 }, { false, 102 } };

    for (const auto& row : table)
    {
        QvArrowButton button (false);
        // The false argument makes an undo button with an empty name.
        EXPECT_FALSE (button.isRedo);
        EXPECT_TRUE (button.getName().isEmpty());
        button.setLookAndFeel (&lf);
        button.setSize (24, 28);
        button.setEnabled (row.enabled);
        // A transparent background means only the arrow adds alpha at the probe pixels, which lie
        // on the arc near its top at y ≈ 7.28.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

        auto image = blankImage (24, 28);
        {
            juce::Graphics g (image);
            button.paintButton (g, false, false);
        }
        // Two pixels covered by the arc's top alone (the head overlaps the arc near its end).
        EXPECT_EQ (image.getPixelAt (11, 7).getAlpha(), row.alpha) << row.enabled;
        EXPECT_EQ (image.getPixelAt (12, 7).getAlpha(), row.alpha) << row.enabled;
        // Red stays 255, so the white text colour is drawn and only its alpha fades.
        EXPECT_EQ (image.getPixelAt (11, 7).getRed(), 255) << row.enabled;
        button.setLookAndFeel (nullptr);
    }
}

TEST (EditorArrowButton, BackgroundFollowsButtonStateNotEnablement)
{
    QuorvellaLookAndFeel lf;

    // Enabled and disabled rows give the same panel fill; the highlighted and down shades match
    // those in the plain button background test.
    const struct { bool enabled; bool highlighted; bool down; juce::uint32 centre; } table[] = {
        { true, false, false, 0xff1e1e1e },
        { false, false, false, 0xff1e1e1e },
        { true, true, false, 0xff3b3b3b },
        { true, true, true, 0xff333333 },
    };

    for (const auto& row : table)
    {
        QvArrowButton button (true);
        button.setLookAndFeel (&lf);
        button.setSize (24, 28);
        button.setEnabled (row.enabled);

        auto image = blankImage (24, 28);
        {
            juce::Graphics g (image);
            button.paintButton (g, row.highlighted, row.down);
        }
        EXPECT_EQ (pixel (image, 12, 14), row.centre);
        button.setLookAndFeel (nullptr);
    }
}

TEST (EditorLookAndFeel, DisabledLabelTextDrawsAtHalfAlpha)
{
    QuorvellaLookAndFeel lf;

    // Half of 255, which is 127.5, comes out as 128.
    const struct { bool enabled; juce::uint8 alpha; } table[] = { { true, 255 }, { false, 128 } };

    for (const auto& row : table)
    {
        // Six U+2588 full-block characters cover solid pixels, so the strongest alpha equals the
        // text's own alpha rather than an antialiased edge value.
        juce::Label label ({}, juce::String::repeatedString (juce::String::charToString (0x2588), 6));
        label.setSize (80, 20);
        label.setEnabled (row.enabled);
        label.setColour (juce::Label::textColourId, juce::Colours::white);

        auto image = blankImage (80, 20);
        {
            juce::Graphics g (image);
            lf.drawLabel (g, label);
        }

        juce::uint8 strongest = 0;

        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 80; ++x)
                strongest = juce::jmax (strongest, image.getPixelAt (x, y).getAlpha());

        EXPECT_EQ (strongest, row.alpha) << row.enabled; // inside the block glyphs
    }
}

namespace
{
juce::Image renderLabel (QuorvellaLookAndFeel& lf, juce::Label& label)
{
    // Rendered through the look-and-feel's drawLabel, the path under test.
    auto image = blankImage (label.getWidth(), label.getHeight());
    juce::Graphics g (image);
    lf.drawLabel (g, label);
    return image;
}

// The label's text as drawLabel should draw it, in the given font and justification.
juce::Image renderText (const juce::Label& label, const juce::Font& font, juce::Justification justification)
{
    auto image = blankImage (label.getWidth(), label.getHeight());
    juce::Graphics g (image);
    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (font);
    // One line, minimum horizontal scale 0, inside the label's border; the tests require
    // drawLabel's output to match this pixel for pixel.
    g.drawFittedText (label.getText(), label.getBorderSize().subtractedFrom (label.getLocalBounds()),
                      justification, 1, 0.0f);
    return image;
}

// Exact colour equality over a's size; both images here are made at the same label size.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace

TEST (EditorLookAndFeel, LabelFontAndJustificationFollowTheParent)
{
    QuorvellaLookAndFeel lf;

    // A free label ignores its own font but keeps its justification.
    juce::Label free ({}, "12.5 dB");
    free.setSize (80, 20);
    free.setFont (juce::Font ("Verdana", 8.0f, juce::Font::plain));
    free.setJustificationType (juce::Justification::centredLeft);
    free.setColour (juce::Label::textColourId, juce::Colours::white);
    // The look-and-feel draws in the control font and keeps the label's own centredLeft
    // justification.
    EXPECT_TRUE (sameImage (renderLabel (lf, free), renderText (free, lf.getControlFont(), juce::Justification::centredLeft)));
    // The negative check shows the two fonts really render differently, so the positive check is
    // not passing by accident.
    EXPECT_FALSE (sameImage (renderLabel (lf, free), renderText (free, free.getFont(), juce::Justification::centredLeft)));

    // A slider's value box: the UI font at 14, centred.
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&lf);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 18);
    slider.setBounds (0, 0, 60, 80);
    // A step of 1 makes the text "3", so centred and left-justified renders differ visibly.
    slider.setRange (0.0, 10.0, 1.0); // short text, so its justification shows
    slider.setValue (3.0);

    juce::Label* valueBox = nullptr;

    for (auto* child : slider.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            valueBox = l;

    ASSERT_NE (valueBox, nullptr);
    // The box is set to centredLeft, yet the expected render is centred: the look-and-feel
    // overrides justification for a slider's value box. The transparent background leaves only the
    // text to compare.
    valueBox->setJustificationType (juce::Justification::centredLeft);
    valueBox->setColour (juce::Label::textColourId, juce::Colours::white);
    valueBox->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    EXPECT_TRUE (sameImage (renderLabel (lf, *valueBox), renderText (*valueBox, lf.getUIFont (14.0f), juce::Justification::centred)));
    EXPECT_FALSE (sameImage (renderLabel (lf, *valueBox), renderText (*valueBox, lf.getUIFont (14.0f), juce::Justification::centredLeft)));
    // A render in the control font must differ, which confirms that the value box uses the UI font
    // at 14.
    EXPECT_FALSE (sameImage (renderLabel (lf, *valueBox), renderText (*valueBox, lf.getControlFont(), juce::Justification::centred)));

    slider.setLookAndFeel (nullptr);
}
