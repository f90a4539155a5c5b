// The editor content: design height and layout per collapsed state, header clicks and
// where their flags go, the 33 ms poll (meters, pitch readout, selectors, undo buttons,
// restored flags) and what the painted chrome looks like.
#include "EditorContentTestSupport.h"

#include <cmath>

using namespace editortest;

namespace
{
using EditorContent = EditorFixture;

using Rect = juce::Rectangle<int>;

void setParameter (QuorvellaAudioProcessor& p, const char* id, float normalised)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (normalised);
}

int headerY (const QuorvellaEditorContent& c, int section) { return c.headerBounds[section].getY(); }
} // namespace

TEST_F (EditorContent, DesignHeightForEveryCombinationOfSections)
{
    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);

    for (int mask = 0; mask < 8; ++mask)
    {
        for (int i = 0; i < 3; ++i)
            content.sectionCollapsed[i] = (mask & (1 << i)) != 0;

        const int expected = 53 + (mask & 1 ? 22 : 142) + 6 + (mask & 2 ? 22 : 355) + 6 + (mask & 4 ? 22 : 106) + 10;
        EXPECT_EQ (content.computeHeight(), expected) << "mask " << mask;
    }

    const struct { bool d, s, m; int height; } table[] = {
        { false, false, false, 678 }, { true, false, false, 558 }, { false, true, false, 345 },
        { false, false, true, 594 },  { true, true, true, 141 },
    };
    for (const auto& row : table)
    {
        content.sectionCollapsed[0] = row.d;
        content.sectionCollapsed[1] = row.s;
        content.sectionCollapsed[2] = row.m;
        EXPECT_EQ (content.computeHeight(), row.height);
    }

    EXPECT_STREQ (QuorvellaEditorContent::getSectionTitle (7), "MASTER");
    EXPECT_STREQ (QuorvellaEditorContent::getSectionKey (-1), "masterCollapsed");
}

TEST_F (EditorContent, LayoutWithAllSectionsOpen)
{
    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);

    EXPECT_EQ (content.getBounds(), Rect (0, 0, 860, 678));
    EXPECT_EQ (content.headerBounds[0], Rect (8, 53, 844, 22));
    EXPECT_EQ (content.headerBounds[1], Rect (8, 201, 844, 22));
    EXPECT_EQ (content.headerBounds[2], Rect (8, 562, 844, 22));
    EXPECT_EQ (content.sectionBodyTop[0], 75);
    EXPECT_EQ (content.sectionBodyTop[1], 223);
    EXPECT_EQ (content.sectionBodyTop[2], 584);

    const std::pair<juce::Component*, Rect> expected[] = {
        { &content.presetBox, { 172, 8, 200, 28 } },       { &content.saveButton, { 378, 8, 54, 28 } },
        { &content.deleteButton, { 436, 8, 44, 28 } },     { &content.redoButton, { 736, 8, 24, 28 } },
        { &content.undoButton, { 706, 8, 24, 28 } },       { &content.resetButton, { 640, 8, 60, 28 } },
        { &content.helpButton, { 610, 8, 24, 28 } },       { &content.pitchLabel, { 492, 8, 112, 28 } },
        { &content.transferDisplay, { 8, 75, 418, 120 } }, { &content.modScope, { 434, 75, 418, 120 } },
        { &content.oscWaveSelector, { 16, 249, 195, 36 } },
        { &content.oscRatioKnob.slider, { 30, 289, 64, 59 } },  { &content.oscRatioKnob.caption, { 12, 348, 100, 14 } },
        { &content.modFoldKnob.slider, { 30, 435, 64, 59 } },   { &content.driftKnob.slider, { 765, 362, 64, 59 } },
        { &content.envToFoldKnob.caption, { 434, 494, 100, 14 } },
        { &content.syncButton, { 122, 442, 84, 22 } },     { &content.divBox, { 122, 470, 84, 22 } },
        { &content.pitchModeSelector, { 12, 592, 140, 40 } }, { &content.pitchCaption, { 12, 634, 140, 13 } },
        { &content.freeHzKnob.slider, { 160, 588, 64, 59 } },   { &content.freeHzKnob.caption, { 142, 647, 100, 14 } },
        { &content.outTrimKnob.slider, { 440, 588, 64, 59 } },
        { &content.oversampleSelector, { 512, 592, 100, 40 } }, { &content.osCaption, { 512, 634, 100, 13 } },
        { &content.bypassButton, { 628, 608, 64, 24 } },
        { &content.inMeter, { 712, 590, 12, 56 } },        { &content.inCaption, { 700, 647, 36, 12 } },
        { &content.outMeter, { 752, 590, 12, 56 } },       { &content.outCaption, { 740, 647, 36, 12 } },
        { &content.tipOverlay, { 0, 0, 860, 678 } },
    };
    for (const auto& [component, rect] : expected)
    {
        EXPECT_EQ (component->getBounds(), rect) << component->getName() << " at " << rect.toString();
        EXPECT_TRUE (component->isVisible());
    }

    // The overlay lies above every other child and takes no clicks.
    EXPECT_EQ (content.getIndexOfChildComponent (&content.tipOverlay), content.getNumChildComponents() - 1);
    EXPECT_EQ (content.getNumChildComponents(), 11 + 1 + 2 * 5 + 2 + 2 * 15 + 2 + 2 * 5 + 2 + 1 + 4);
}

TEST_F (EditorContent, SectionsStoredCollapsedStartCollapsedWhateverTheValueForm)
{
    // A boolean (written by the editor), an integer (copied from the settings file) and a
    // text (from a restored state) all read as the same flag.
    for (const auto& flag : { juce::var (true), juce::var (1), juce::var ("1") })
    {
        SCOPED_TRACE (flag.toString());
        auto& p = makeProcessor();
        p.apvts.state.setProperty ("stagesCollapsed", flag, nullptr);
        QuorvellaEditorContent content (p);

        EXPECT_EQ (content.getHeight(), 345);
        EXPECT_EQ (headerY (content, 2), 229);
        EXPECT_FALSE (content.oscWaveSelector.isVisible());
        EXPECT_FALSE (content.driftKnob.caption.isVisible());
        EXPECT_FALSE (content.divBox.isVisible());
        EXPECT_TRUE (content.bypassButton.isVisible());
        EXPECT_TRUE (content.modScope.isVisible());
        // Children of a section collapsed from the start keep empty bounds until it opens.
        EXPECT_TRUE (content.oscRatioKnob.slider.getBounds().isEmpty());
    }
}

TEST_F (EditorContent, HeaderClicksToggleAndStoreTheFlagInTreeAndSettingsFile)
{
    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);
    const auto openKnobBounds = content.driftKnob.slider.getBounds();

    content.mouseDown (pressAt (content, { 8, 53 })); // the header's top-left pixel

    EXPECT_TRUE (content.sectionCollapsed[0]);
    EXPECT_EQ (content.getHeight(), 558);
    EXPECT_EQ (headerY (content, 1), 81);
    EXPECT_EQ (headerY (content, 2), 442);
    EXPECT_FALSE (content.transferDisplay.isVisible());
    EXPECT_FALSE (content.modScope.isVisible());

    const auto stored = p.apvts.state.getProperty ("displayCollapsed");
    EXPECT_TRUE (stored.isBool());
    EXPECT_TRUE ((bool) stored);
    ASSERT_NE (p.uiSettings.file, nullptr);
    EXPECT_EQ (p.uiSettings.file->getValue ("displayCollapsed"), "1");

    // Expanding again restores the same rectangles and height.
    content.mouseDown (pressAt (content, { 851, 74 })); // the header's bottom-right pixel
    EXPECT_FALSE (content.sectionCollapsed[0]);
    EXPECT_EQ (content.getHeight(), 678);
    EXPECT_EQ (content.driftKnob.slider.getBounds(), openKnobBounds);
    EXPECT_TRUE (content.transferDisplay.isVisible());
    EXPECT_EQ (p.uiSettings.file->getValue ("displayCollapsed"), "0");
    EXPECT_FALSE ((bool) p.apvts.state.getProperty ("displayCollapsed"));

    // Header bars end before x 852 and y 75; the displays take no clicks and toggle nothing.
    for (const auto point : { juce::Point<int> (852, 60), juce::Point<int> (20, 75), juce::Point<int> (100, 100),
                              juce::Point<int> (7, 210) })
    {
        content.mouseDown (pressAt (content, point));
        EXPECT_EQ (content.getHeight(), 678) << point.toString();
    }

    // MASTER: its flag and its children.
    content.mouseDown (pressAt (content, { 400, 570 }));
    EXPECT_EQ (content.getHeight(), 594);
    EXPECT_FALSE (content.inMeter.isVisible());
    EXPECT_FALSE (content.outTrimKnob.caption.isVisible());
    EXPECT_TRUE ((bool) p.apvts.state.getProperty ("masterCollapsed"));
    EXPECT_EQ (p.uiSettings.file->getValue ("masterCollapsed"), "1");
}

TEST_F (EditorContent, HeaderClickWithoutSettingsFileWritesOnlyTheTree)
{
    auto& p = makeProcessor();
    p.uiSettings.file.reset();
    QuorvellaEditorContent content (p);

    content.mouseDown (pressAt (content, { 100, 210 }));
    EXPECT_TRUE ((bool) p.apvts.state.getProperty ("stagesCollapsed"));
    EXPECT_EQ (content.getHeight(), 345);
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (EditorContent, MetersTakePeaksAndDecayByPointEightTwoPerTick)
{
    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);

    p.inputLevel = 0.5f;
    p.outputLevel = 0.25f;
    content.pollProcessor();
    EXPECT_EQ (content.inMeter.level, 0.5f);
    EXPECT_EQ (content.outMeter.level, 0.25f);

    p.inputLevel = 0.0f;
    p.outputLevel = 0.0f;
    float expected = 0.5f;
    for (int tick = 0; tick < 10; ++tick)
    {
        content.pollProcessor();
        expected *= 0.82f;
    }
    EXPECT_EQ (content.inMeter.level, expected);
    EXPECT_NEAR (content.inMeter.level / 0.5f, 0.137, 0.001);

    // A peak above the decayed level replaces it at once.
    p.inputLevel = 0.3f;
    content.pollProcessor();
    EXPECT_EQ (content.inMeter.level, 0.3f);
}

TEST_F (EditorContent, PitchReadoutTexts)
{
    const struct { int mode; float hz, confidence; const char* text; } cases[] = {
        { 0, 440.0f, 0.9f, "TRACK  440.0 Hz" },
        { 0, 110.0f, 0.4f, "TRACK  110.0 Hz" },           // exactly 0.4: no marker
        { 0, 110.0f, 0.3999f, "TRACK  110.0 Hz  ~" },
        { 0, 0.0f, 0.0f, "TRACK  0.0 Hz  ~" },
        { 1, 110.0f, 0.0f, "MIDI  A1  110.0 Hz" },         // never a marker
        { 1, 440.0f, 1.0f, "MIDI  A3  440.0 Hz" },
        { 1, 261.63f, 1.0f, "MIDI  C3  261.6 Hz" },
        { 1, 5.0f, 1.0f, "MIDI  D#-1  5.0 Hz" },           // named at 20 Hz, shown as it is
        { 1, 13000.0f, 1.0f, "MIDI    13000.0 Hz" },       // note 128: no name
        { 2, 1234.56f, 0.0f, "FREE  1234.6 Hz" },
        { 5, 50.0f, 0.0f, "FREE  50.0 Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QuorvellaEditorContent::makePitchText (c.mode, c.hz, c.confidence), juce::String (c.text))
            << c.mode << " " << c.hz;
}

TEST_F (EditorContent, TimerWritesTheReadoutForThePitchModeParameter)
{
    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);
    p.pitchHz = 110.0f;
    p.pitchConfidence = 0.2f;

    const struct { float normalised; const char* text; int step; } cases[] = {
        { 0.0f, "TRACK  110.0 Hz  ~", 0 }, { 0.5f, "MIDI  A1  110.0 Hz", 1 }, { 1.0f, "FREE  110.0 Hz", 2 },
    };
    for (const auto& c : cases)
    {
        setParameter (p, "pitchMode", c.normalised);
        pump (100); // the content's own 33 ms timer
        EXPECT_EQ (content.pitchLabel.getText(), juce::String (c.text));
        EXPECT_EQ (content.pitchModeSelector.getIndex(), c.step);
    }
}

TEST_F (EditorContent, SelectorsFollowTheirParametersWithoutWritingBack)
{
    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);

    int selectorWrites = 0;
    for (auto* s : { &content.oscWaveSelector, &content.pitchModeSelector, &content.oversampleSelector })
        s->onChange = [&selectorWrites] (int) { ++selectorWrites; };

    setParameter (p, "oscWave", 1.0f);
    setParameter (p, "oversample", 0.5f);
    content.pollProcessor();

    EXPECT_EQ (content.oscWaveSelector.getIndex(), 3);
    EXPECT_EQ (content.oversampleSelector.getIndex(), 1);
    EXPECT_EQ (selectorWrites, 0);
    EXPECT_EQ (p.apvts.getParameter ("oversample")->getValue(), 0.5f);
}

TEST_F (EditorContent, UndoButtonsFollowTheHistory)
{
    auto& p = makeProcessor();
    p.undoManager.clearUndoHistory();
    QuorvellaEditorContent content (p);
    content.pollProcessor();
    EXPECT_FALSE (content.undoButton.isEnabled());
    EXPECT_FALSE (content.redoButton.isEnabled());

    p.undoManager.beginNewTransaction();
    setParameter (p, "folds", 0.9f);
    // The tree's flush records the change.
    ASSERT_GE (statetest::pumpUntil ([&p] { return p.undoManager.canUndo(); }, 3000), 0.0);
    content.pollProcessor();
    EXPECT_TRUE (content.undoButton.isEnabled());
    EXPECT_FALSE (content.redoButton.isEnabled());

    content.undoButton.triggerClick();
    pump (50);
    content.pollProcessor();
    EXPECT_FALSE (content.undoButton.isEnabled());
    EXPECT_TRUE (content.redoButton.isEnabled());
}

TEST_F (EditorContent, RestoredFlagsAreAdoptedWithinOneTickInOneLayoutPass)
{
    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);
    int layouts = 0;
    content.onLayoutChanged = [&layouts] { ++layouts; };

    // A state restore writes flags as text; two flips at once give one resize in one tick.
    p.apvts.state.setProperty ("displayCollapsed", "1", nullptr);
    p.apvts.state.setProperty ("masterCollapsed", "true", nullptr);
    content.pollProcessor();

    EXPECT_TRUE (content.sectionCollapsed[0]);
    EXPECT_FALSE (content.sectionCollapsed[1]);
    EXPECT_TRUE (content.sectionCollapsed[2]);
    EXPECT_EQ (content.getHeight(), 53 + 22 + 6 + 355 + 6 + 22 + 10);
    EXPECT_EQ (layouts, 1);
    EXPECT_FALSE (content.modScope.isVisible());
    EXPECT_FALSE (content.bypassButton.isVisible());
    EXPECT_TRUE (content.shapeKnob.slider.isVisible());

    // Adopting a restored flag does not touch the per-user settings.
    EXPECT_FALSE (p.uiSettings.file->containsKey ("displayCollapsed"));

    content.pollProcessor();
    EXPECT_EQ (layouts, 1) << "unchanged flags lay out nothing";

    // The content's own timer finds a removed key (read as open) by itself.
    p.apvts.state.removeProperty ("masterCollapsed", nullptr);
    EXPECT_GE (statetest::pumpUntil ([&content] { return ! content.sectionCollapsed[2]; }, 2000), 0.0);
    EXPECT_EQ (layouts, 2);
    EXPECT_TRUE (content.bypassButton.isVisible());
}

TEST_F (EditorContent, PaintedChromeAndScreenshot)
{
    auto& p = makeProcessor();
    QuorvellaAudioProcessorEditor editor (p);
    auto& content = editor.getContent();
    content.pollProcessor();

    const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 860);
    ASSERT_EQ (image.getHeight(), 678);

    juce::FileOutputStream out (juce::File ("/tmp/quorvella-editor.png"));
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);
    out.flush();

    const auto colourAt = [&image] (int x, int y) { return image.getPixelAt (x, y).getARGB(); };
    const auto near = [&image] (int x, int y, juce::Colour expected)
    {
        const auto c = image.getPixelAt (x, y);
        return std::abs (c.getRed() - expected.getRed()) <= 3 && std::abs (c.getGreen() - expected.getGreen()) <= 3
            && std::abs (c.getBlue() - expected.getBlue()) <= 3;
    };

    EXPECT_EQ (colourAt (100, 2), darkPanelColour.getARGB());      // top bar
    EXPECT_EQ (colourAt (2, 197), 0xff080808u);                     // background between sections
    // Colour band at alpha 0xd9 over the background; the last segment ends one pixel past w.
    EXPECT_TRUE (near (100, 45, juce::Colour (0xff080808u).overlaidWith (modulatorColour.withAlpha (0.85f))));
    EXPECT_TRUE (near (859, 45, juce::Colour (0xff080808u).overlaidWith (feedbackColour.withAlpha (0.85f))));
    EXPECT_EQ (colourAt (100, 47), 0xff080808u);
    EXPECT_EQ (colourAt (15, 300), panelColour.getARGB());          // MODULATOR stage panel
    EXPECT_EQ (colourAt (100, 227), modulatorColour.getARGB());     // its accent strip
    EXPECT_EQ (colourAt (300, 227), pmColour.getARGB());
    EXPECT_EQ (colourAt (700, 227), feedbackColour.getARGB());
    EXPECT_EQ (colourAt (2, 660), darkPanelColour.getARGB());       // MASTER backdrop from 580
    EXPECT_EQ (colourAt (2, 578), 0xff080808u);                     // above the backdrop
    EXPECT_EQ (colourAt (600, 54), darkPanelColour.getARGB());      // DISPLAY header bar

    // Grid lines every 40 pixels in panelColour at alpha 0x99.
    EXPECT_TRUE (near (0, 197, juce::Colour (0xff080808u).overlaidWith (panelColour.withAlpha (0.6f))));
    EXPECT_TRUE (near (840, 197, juce::Colour (0xff080808u).overlaidWith (panelColour.withAlpha (0.6f))));
    EXPECT_EQ (colourAt (839, 197), 0xff080808u);

    // With MASTER collapsed its backdrop goes.
    content.mouseDown (pressAt (content, { 400, 570 }));
    const auto collapsed = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (collapsed.getHeight(), 594);
    EXPECT_EQ (collapsed.getPixelAt (2, 589).getARGB(), 0xff080808u);
}

TEST_F (EditorContent, CollapsedHeadersPointRightAndTheirPanelsGo)
{
    auto& p = makeProcessor();
    p.apvts.state.setProperty ("stagesCollapsed", true, nullptr);
    QuorvellaEditorContent content (p);

    const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getHeight(), 345);

    {
        juce::FileOutputStream out (juce::File ("/tmp/quorvella-editor-stages-collapsed.png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // The chevron sits at x 12 into the header, centred on its middle row: a downward
    // triangle covers (22, mid - 3) but not (18, mid + 2), a rightward one the reverse.
    const auto chevronPointsRight = [&image, &content] (int section)
    {
        const int mid = content.headerBounds[section].getY() + 11;
        const bool rightShape = image.getPixelAt (18, mid + 2) == textColour
                             && image.getPixelAt (22, mid - 3) == darkPanelColour;
        const bool downShape = image.getPixelAt (22, mid - 3) == textColour
                            && image.getPixelAt (18, mid + 2) == darkPanelColour;
        EXPECT_NE (rightShape, downShape) << "section " << section;
        return rightShape;
    };
    EXPECT_FALSE (chevronPointsRight (0));
    EXPECT_TRUE (chevronPointsRight (1));
    EXPECT_FALSE (chevronPointsRight (2));

    // No stage panels below the STAGES header; the MASTER backdrop starts 4 above its new body.
    EXPECT_EQ (headerY (content, 2), 229);
    EXPECT_EQ (image.getPixelAt (15, 226).getARGB(), 0xff080808u);
    EXPECT_EQ (image.getPixelAt (2, 247).getARGB(), darkPanelColour.getARGB());
    EXPECT_EQ (image.getPixelAt (2, 246).getARGB(), 0xff080808u);
}
