/*
 * Paints everything behind the child controls: a 40-pixel grid, the dark top band and MASTER
 * backdrop, the three-colour title with the version after it, the logo, a four-colour strip, the
 * section headers and, while STAGES is open, its four column panels. It reads headerBounds and
 * sectionBodyTop, so it relies on resized having run, which the constructor's setBounds ensures.
 */
#include "editor/QuorvellaEditorContent.h"

namespace
{
constexpr int titleBandHeight = 44;
constexpr float logoWidth = 51.607185f; // 26.6 tall at the logo's own aspect, 871.56 : 449.23

const juce::Colour backgroundColour { 0xff080808u };

// Column 0 to 3 in stage order, MODULATOR, PM, FOLD, FEEDBACK; the colour strip and the STAGES
// panels share this mapping.
juce::Colour columnColour (int column)
{
    const juce::Colour colours[] { modulatorColour, pmColour, foldColour, feedbackColour };
    return colours[column];
}
} // namespace

void QuorvellaEditorContent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (backgroundColour);

    g.setColour (panelColour.withAlpha (0.6f));
    for (int x = 0; x < w; x += 40)
        g.drawVerticalLine (x, 0.0f, (float) h);
    for (int y = 0; y < h; y += 40)
        g.drawHorizontalLine (y, 0.0f, (float) w);

    g.setColour (darkPanelColour);
    g.fillRect (0, 0, w, titleBandHeight);

    // The MASTER backdrop starts 4 pixels above its body and runs to the bottom: with all sections
    // open, from 580 to 678.
    if (! sectionCollapsed[2])
    {
        const int m = sectionBodyTop[2];
        g.fillRect (0, m - 4, w, h - m + 4);
    }

    // Title: the product name, its fifth letter in the FOLD colour.
    const juce::Font titleFont ("Verdana", 20.0f, juce::Font::plain);
    g.setFont (titleFont);
    float x = 16.0f;

    const auto drawTitleRun = [&g, &titleFont, &x] (const juce::String& run, juce::Colour colour)
    {
        g.setColour (colour);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (titleFont, run, 0.0f, 0.0f);
        // Each run is measured and x advances by its width, so the three runs join as one word;
        // the extra 2 pixels on the box keep the last glyph from being cut.
        const float width = glyphs.getBoundingBox (0, run.length(), true).getWidth();
        g.drawText (run, juce::Rectangle<float> (x, 0.0f, width + 2.0f, (float) titleBandHeight),
                    juce::Justification::centredLeft, false);
        x += width;
    };

    drawTitleRun ("QUOR", juce::Colour (0xffffffffu));
    drawTitleRun ("V", foldColour);
    drawTitleRun ("ELLA", juce::Colour (0xffffffffu));

    // The version stands on the title's baseline, 6 pixels after its last glyph.
    g.setColour (textColour);
    // For text centred in the 44-pixel band, the baseline is the ascent plus half the spare
    // height; for this 20-pixel font that is the ascent + 12.
    const float baseline = titleFont.getAscent() + ((float) titleBandHeight - titleFont.getHeight()) * 0.5f;
    juce::GlyphArrangement version;
    version.addLineOfText (lookAndFeel.getUIFont (14.0f), "v" QUORVELLA_VERSION_TEXT, x + 6.0f, baseline);
    version.draw (g, juce::AffineTransform());

    // At width 860 the logo box starts at 860 - 12 - 51.6 ≈ 796.4 and ends 12 pixels from the
    // right edge.
    if (logo != nullptr)
        logo->drawWithin (g, { (float) w - 12.0f - logoWidth, 8.7f, logoWidth, 26.6f },
                          juce::RectanglePlacement::centred, 1.0f);

    // Four-colour band under the top bar; each segment overlaps the next by one pixel.
    const float quarter = (float) w * 0.25f;
    // At width 860, quarter is 215, segments start at 0, 215, 430 and 645 and are 216 wide, the
    // last ending at 861 so no gap is left at the edge.
    const int segmentWidth = (int) quarter + 1;
    for (int i = 0; i < 4; ++i)
    {
        g.setColour (columnColour (i).withAlpha (0.85f));
        g.fillRect ((int) ((float) i * quarter), titleBandHeight, segmentWidth, 3);
    }

    // Every header is drawn, collapsed or not.
    for (int i = 0; i < numSections; ++i)
        drawSectionHeader (g, i, getSectionTitle (i));

    if (! sectionCollapsed[1])
    {
        const float top = (float) sectionBodyTop[1];
        const char* columnTitles[] { "MODULATOR", "PM", "FOLD", "FEEDBACK" };
        const juce::Font stageTitleFont = makeCaptionFont (11.0f);

        for (int i = 0; i < 4; ++i)
        {
            // Panels start at 11, 222, 433 and 644 and are 205 wide with 6-pixel gaps, the last
            // ending at 849.
            const float px = (float) (211 * i + 11);

            g.setColour (panelColour);
            g.fillRoundedRectangle ({ px, top + 3.0f, 205.0f, 327.0f }, 4.0f);

            g.setColour (columnColour (i));
            g.fillRect (juce::Rectangle<float> (px, top + 3.0f, 205.0f, 3.0f));

            g.setFont (stageTitleFont);
            g.drawText (columnTitles[i], juce::Rectangle<float> (px + 8.0f, top + 10.0f, 195.0f, 14.0f),
                        juce::Justification::centredLeft, false);
        }
    }
}

// The chevron is centred 12 pixels in from the header's left, pointing right when collapsed and
// down when open; the title starts 26 pixels in and is elided if it overruns.
void QuorvellaEditorContent::drawSectionHeader (juce::Graphics& g, int section, const juce::String& title)
{
    const auto r = headerBounds[section];

    g.setColour (darkPanelColour);
    g.fillRoundedRectangle (r.toFloat(), 3.0f);

    const float cx = (float) (r.getX() + 12);
    const float mid = (float) (r.getY() + r.getHeight() / 2);

    juce::Path chevron;
    if (sectionCollapsed[section])
    {
        chevron.startNewSubPath (cx - 3.0f, mid - 4.0f);
        chevron.lineTo (cx - 3.0f, mid + 4.0f);
        chevron.lineTo (cx + 4.0f, mid);
    }
    else
    {
        chevron.startNewSubPath (cx - 4.0f, mid - 3.0f);
        chevron.lineTo (cx + 4.0f, mid - 3.0f);
        chevron.lineTo (cx, mid + 4.0f);
    }
    chevron.closeSubPath();

    g.setColour (textColour);
    g.fillPath (chevron);

    g.setFont (makeCaptionFont (10.0f));
    g.drawText (title, juce::Rectangle<float> ((float) (r.getX() + 26), (float) r.getY(),
                                               (float) (r.getWidth() - 30), (float) r.getHeight()),
                juce::Justification::centredLeft, true);
}
