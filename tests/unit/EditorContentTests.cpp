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

// Writes a normalised 0 to 1 value and notifies the parameter's listeners; on an unknown ID the
// ASSERT returns from this helper only, so the calling test keeps running.
void setParameter (QuorvellaAudioProcessor& p, const char* id, float normalised)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (normalised);
}

// Top y of a section's header bar; section 0 is DISPLAY, 1 STAGES, 2 MASTER.
int headerY (const QuorvellaEditorContent& c, int section) { return Probe::headerBounds (c)[section].getY(); }
} // namespace

TEST_F (EditorContent, DesignHeightForEveryCombinationOfSections)
{
    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);

    // Walks all eight combinations: bit i of mask collapses section i, so mask 5 collapses DISPLAY
    // and MASTER.
    for (int mask = 0; mask < 8; ++mask)
    {
        for (int i = 0; i < 3; ++i)
            Probe::sectionCollapsed (content)[i] = (mask & (1 << i)) != 0;

        // A section adds only its 22-pixel header when collapsed, or header plus body when open
        // (142, 355, 106), after a 53-pixel top area, two 6-pixel gaps and a 10-pixel bottom
        // margin: all open gives 53 + 142 + 6 + 355 + 6 + 106 + 10 = 678.
        const int expected = 53 + (mask & 1 ? 22 : 142) + 6 + (mask & 2 ? 22 : 355) + 6 + (mask & 4 ? 22 : 106) + 10;
        EXPECT_EQ (Probe::computeHeight (content), expected) << "mask " << mask;
    }

    // Spot values held apart from the formula: only STAGES collapsed gives 53 + 142 + 6 + 22 + 6 +
    // 106 + 10 = 345, and all collapsed gives 53 + 22 + 6 + 22 + 6 + 22 + 10 = 141.
    const struct { bool d, s, m; int height; } table[] = {
        { false, false, false, 678 }, { true, false, false, 558 }, { false, true, false, 345 },
        { false, false, true, 594 },  { true, true, true, 141 },
    };
    for (const auto& row : table)
    {
        Probe::sectionCollapsed (content)[0] = row.d;
        Probe::sectionCollapsed (content)[1] = row.s;
        Probe::sectionCollapsed (content)[2] = row.m;
        EXPECT_EQ (Probe::computeHeight (content), row.height);
    }

    // An index past the end and a negative index both resolve to MASTER's title and key.
    EXPECT_STREQ (QuorvellaEditorContent::getSectionTitle (7), "MASTER");
    EXPECT_STREQ (QuorvellaEditorContent::getSectionKey (-1), "masterCollapsed");
}

TEST_F (EditorContent, LayoutWithAllSectionsOpen)
{
    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);

    // At construction the content sizes itself to 860 wide and the all-open height, with no parent
    // or editor around it.
    EXPECT_EQ (content.getBounds(), Rect (0, 0, 860, 678));
    // Headers are inset 8 pixels and span x 8 to 851. Each body starts right below its 22-pixel
    // header, for example 201 + 22 = 223 for STAGES.
    EXPECT_EQ (Probe::headerBounds (content)[0], Rect (8, 53, 844, 22));
    EXPECT_EQ (Probe::headerBounds (content)[1], Rect (8, 201, 844, 22));
    EXPECT_EQ (Probe::headerBounds (content)[2], Rect (8, 562, 844, 22));
    EXPECT_EQ (Probe::sectionBodyTop (content)[0], 75);
    EXPECT_EQ (Probe::sectionBodyTop (content)[1], 223);
    EXPECT_EQ (Probe::sectionBodyTop (content)[2], 584);

    // A sample of children. The top-bar controls share the 28-pixel row at y 8, and the two
    // displays split the DISPLAY body into 418-wide halves with an 8-pixel gap (8 + 418 + 8 =
    // 434). STAGES and MASTER controls are placed from their body tops.
    const std::pair<juce::Component*, Rect> expected[] = {
        { &Probe::presetBox (content), { 172, 8, 200, 28 } },       { &Probe::saveButton (content), { 378, 8, 54, 28 } },
        { &Probe::deleteButton (content), { 436, 8, 44, 28 } },     { &Probe::redoButton (content), { 736, 8, 24, 28 } },
        { &Probe::undoButton (content), { 706, 8, 24, 28 } },       { &Probe::resetButton (content), { 640, 8, 60, 28 } },
        { &Probe::helpButton (content), { 610, 8, 24, 28 } },       { &Probe::pitchLabel (content), { 492, 8, 112, 28 } },
        { &Probe::transferDisplay (content), { 8, 75, 418, 120 } }, { &Probe::modScope (content), { 434, 75, 418, 120 } },
        { &Probe::oscWaveSelector (content), { 16, 249, 195, 36 } },
        { &Probe::knob (content, "oscRatio").slider, { 30, 289, 64, 59 } },  { &Probe::knob (content, "oscRatio").caption, { 12, 348, 100, 14 } },
        { &Probe::knob (content, "modFold").slider, { 30, 435, 64, 59 } },   { &Probe::knob (content, "drift").slider, { 765, 362, 64, 59 } },
        { &Probe::knob (content, "envToFold").caption, { 434, 494, 100, 14 } },
        { &Probe::syncButton (content), { 122, 442, 84, 22 } },     { &Probe::divBox (content), { 122, 470, 84, 22 } },
        { &Probe::pitchModeSelector (content), { 12, 592, 140, 40 } }, { &Probe::pitchCaption (content), { 12, 634, 140, 13 } },
        { &Probe::knob (content, "freeHz").slider, { 160, 588, 64, 59 } },   { &Probe::knob (content, "freeHz").caption, { 142, 647, 100, 14 } },
        { &Probe::knob (content, "outTrim").slider, { 440, 588, 64, 59 } },
        { &Probe::oversampleSelector (content), { 512, 592, 100, 40 } }, { &Probe::osCaption (content), { 512, 634, 100, 13 } },
        { &Probe::bypassButton (content), { 628, 608, 64, 24 } },
        { &Probe::inMeter (content), { 712, 590, 12, 56 } },        { &Probe::inCaption (content), { 700, 647, 36, 12 } },
        { &Probe::outMeter (content), { 752, 590, 12, 56 } },       { &Probe::outCaption (content), { 740, 647, 36, 12 } },
        { &Probe::tipOverlay (content), { 0, 0, 860, 678 } },
    };
    // The child's name and its expected rectangle go into the failure message, so a misplaced
    // child is easy to pick out.
    for (const auto& [component, rect] : expected)
    {
        EXPECT_EQ (component->getBounds(), rect) << component->getName() << " at " << rect.toString();
        EXPECT_TRUE (component->isVisible());
    }

    // The overlay lies above every other child and takes no clicks.
    EXPECT_EQ (content.getIndexOfChildComponent (&Probe::tipOverlay (content)), content.getNumChildComponents() - 1);
    // The expected total is 11 + 1 + 10 + 2 + 30 + 2 + 10 + 2 + 1 + 4 = 73 children; adding or
    // removing any child means updating this sum.
    EXPECT_EQ (content.getNumChildComponents(), 11 + 1 + 2 * 5 + 2 + 2 * 15 + 2 + 2 * 5 + 2 + 1 + 4);
}

// Every knob by its parameter ID, not by its row in the knob table: reordering the table
// must move nothing. The rows follow the DISPLAY section open and collapsed.
TEST_F (EditorContent, EveryKnobSitsAtItsDesignPlaceByParameterId)
{
    // x centre and row: 0 to 2 the STAGES rows, 3 the MASTER row.
    const struct { const char* id; int x, row; } places[] = {
        { "oscRatio", 62, 0 },   { "oscFine", 164, 0 },  { "srcOsc", 62, 1 },    { "srcInput", 164, 1 },
        { "modFold", 62, 2 },    { "pmIndex", 273, 0 },  { "carrier", 375, 0 },  { "envToIndex", 273, 1 },
        { "stereo", 375, 1 },    { "envAtk", 273, 2 },   { "envRel", 375, 2 },   { "folds", 484, 0 },
        { "shape", 586, 0 },     { "symmetry", 484, 1 }, { "tone", 586, 1 },     { "envToFold", 484, 2 },
        { "fbAmount", 695, 0 },  { "fbFold", 797, 0 },   { "fbTone", 695, 1 },   { "drift", 797, 1 },
        { "freeHz", 192, 3 },    { "glide", 262, 3 },    { "inTrim", 332, 3 },   { "dryWet", 402, 3 },
        { "outTrim", 472, 3 },
    };
    // A knob added to the table without a place here would otherwise go unchecked.
    ASSERT_EQ (std::size (places), getKnobTable().size());

    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);

    // The first pass runs with all sections open; the second collapses DISPLAY with a press inside
    // its header (y 60 lies in 53 to 74), and DISPLAY stays collapsed for the rest of the test.
    for (const bool displayCollapsed : { false, true })
    {
        SCOPED_TRACE (displayCollapsed ? "DISPLAY collapsed" : "all open");
        if (displayCollapsed)
            content.mouseDown (pressAt (content, { 20, 60 }));

        // c is the bottom of DISPLAY: 53 + 22 = 75 collapsed or 53 + 142 = 195 open. The STAGES
        // rows start 94, 167 and 240 below it, 73 apart (a 59 slider plus a 14 caption), and the
        // MASTER row starts at c + 393, which is 588 when open.
        const int c = displayCollapsed ? 75 : 195;
        const int tops[] { c + 94, c + 167, c + 240, c + 367 + 26 };

        for (const auto& place : places)
        {
            auto& knob = Probe::knob (content, place.id);
            const int top = tops[place.row];
            // Each 64-wide slider and the 100-wide caption under it are centred on the place's x.
            // For oscRatio (x 62, all open) that gives slider (30, 289) and caption (12, 348).
            // Comparing strings makes a failure print both rectangles.
            EXPECT_EQ (knob.slider.getBounds().toString(), Rect (place.x - 32, top, 64, 59).toString()) << place.id;
            EXPECT_EQ (knob.caption.getBounds().toString(), Rect (place.x - 50, top + 59, 100, 14).toString()) << place.id;
        }
    }

    // Each STAGES knob lies inside the panel of the column its row names.
    for (const auto& row : getKnobTable())
    {
        // Only STAGES rows carry a stage column to check against.
        if (row.section != stagesSection)
            continue;

        const auto bounds = Probe::knob (content, row.parameterId).caption.getBounds();
        // Columns are 211 pixels apart, and column k's panel spans x 211k + 11 to 211k + 216.
        // Column 1, for example, runs from 222 to 427, and carrier's caption (325 to 425) fits
        // inside it. DISPLAY is still collapsed here, which moves nothing horizontally.
        EXPECT_GE (bounds.getX(), 211 * row.stageColumn + 11) << row.parameterId;
        EXPECT_LE (bounds.getRight(), 211 * row.stageColumn + 216) << row.parameterId;
    }
}

TEST_F (EditorContent, SectionsStoredCollapsedStartCollapsedWhateverTheValueForm)
{
    // A boolean (written by the editor), an integer (copied from the settings file) and a
    // text (from a restored state) all read as the same flag.
    for (const auto& flag : { juce::var (true), juce::var (1), juce::var ("1") })
    {
        SCOPED_TRACE (flag.toString());
        auto& p = makeProcessor();
        // The flag is set before the content is built, so it is in place when the content reads
        // its starting state.
        p.apvts.state.setProperty ("stagesCollapsed", flag, nullptr);
        QuorvellaEditorContent content (p);

        // With only STAGES collapsed, the height is 345 and MASTER's header moves up to 53 + 142 +
        // 6 + 22 + 6 = 229.
        EXPECT_EQ (content.getHeight(), 345);
        EXPECT_EQ (headerY (content, 2), 229);
        EXPECT_FALSE (Probe::oscWaveSelector (content).isVisible());
        EXPECT_FALSE (Probe::knob (content, "drift").caption.isVisible());
        EXPECT_FALSE (Probe::divBox (content).isVisible());
        // DISPLAY and MASTER children stay visible; only STAGES children are hidden.
        EXPECT_TRUE (Probe::bypassButton (content).isVisible());
        EXPECT_TRUE (Probe::modScope (content).isVisible());
        // Children of a section collapsed from the start keep empty bounds until it opens.
        EXPECT_TRUE (Probe::knob (content, "oscRatio").slider.getBounds().isEmpty());
    }
}

TEST_F (EditorContent, HeaderClicksToggleAndStoreTheFlagInTreeAndSettingsFile)
{
    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);
    const auto openKnobBounds = Probe::knob (content, "drift").slider.getBounds();

    content.mouseDown (pressAt (content, { 8, 53 })); // the header's top-left pixel

    // Collapsing DISPLAY takes out its 120-pixel body: the height becomes 678 - 120 = 558, the
    // STAGES header moves to 53 + 22 + 6 = 81 and the MASTER header to 562 - 120 = 442.
    EXPECT_TRUE (Probe::sectionCollapsed (content)[0]);
    EXPECT_EQ (content.getHeight(), 558);
    EXPECT_EQ (headerY (content, 1), 81);
    EXPECT_EQ (headerY (content, 2), 442);
    EXPECT_FALSE (Probe::transferDisplay (content).isVisible());
    EXPECT_FALSE (Probe::modScope (content).isVisible());

    // The tree holds a real boolean, while the settings file holds the text "1".
    const auto stored = p.apvts.state.getProperty ("displayCollapsed");
    EXPECT_TRUE (stored.isBool());
    EXPECT_TRUE ((bool) stored);
    ASSERT_NE (p.uiSettings.file, nullptr);
    EXPECT_EQ (p.uiSettings.file->getValue ("displayCollapsed"), "1");

    // Expanding again restores the same rectangles and height.
    content.mouseDown (pressAt (content, { 851, 74 })); // the header's bottom-right pixel
    EXPECT_FALSE (Probe::sectionCollapsed (content)[0]);
    EXPECT_EQ (content.getHeight(), 678);
    // A collapse followed by an expand leaves the knob exactly where it was before, so the round
    // trip causes no layout drift.
    EXPECT_EQ (Probe::knob (content, "drift").slider.getBounds(), openKnobBounds);
    EXPECT_TRUE (Probe::transferDisplay (content).isVisible());
    EXPECT_EQ (p.uiSettings.file->getValue ("displayCollapsed"), "0");
    EXPECT_FALSE ((bool) p.apvts.state.getProperty ("displayCollapsed"));

    // Header bars end before x 852 and y 75; the displays take no clicks and toggle nothing.
    for (const auto point : { juce::Point<int> (852, 60), juce::Point<int> (20, 75), juce::Point<int> (100, 100),
                              juce::Point<int> (7, 210) })
    {
        // These points lie just outside the headers: x 852 and y 75 are one past the DISPLAY
        // header, (100, 100) lies on the transfer display, and (7, 210) is one pixel left of the
        // STAGES header. None of them may change the height.
        content.mouseDown (pressAt (content, point));
        EXPECT_EQ (content.getHeight(), 678) << point.toString();
    }

    // MASTER: its flag and its children.
    content.mouseDown (pressAt (content, { 400, 570 }));
    // Collapsing MASTER takes out its 84-pixel body: 678 - 84 = 594.
    EXPECT_EQ (content.getHeight(), 594);
    EXPECT_FALSE (Probe::inMeter (content).isVisible());
    EXPECT_FALSE (Probe::knob (content, "outTrim").caption.isVisible());
    EXPECT_TRUE ((bool) p.apvts.state.getProperty ("masterCollapsed"));
    EXPECT_EQ (p.uiSettings.file->getValue ("masterCollapsed"), "1");
}

TEST_F (EditorContent, HeaderClickWithoutSettingsFileWritesOnlyTheTree)
{
    auto& p = makeProcessor();
    // With no settings file, a header click must still write the flag into the tree, and nothing
    // is created on disk.
    p.uiSettings.file.reset();
    QuorvellaEditorContent content (p);

    // (100, 210) lies in the STAGES header, which spans y 201 to 222.
    content.mouseDown (pressAt (content, { 100, 210 }));
    EXPECT_TRUE ((bool) p.apvts.state.getProperty ("stagesCollapsed"));
    EXPECT_EQ (content.getHeight(), 345);
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (EditorContent, MetersTakePeaksAndDecayByPointEightTwoPerTick)
{
    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);

    // When the stored levels are above the meters' current values, one poll copies them as they
    // are.
    p.inputLevel = 0.5f;
    p.outputLevel = 0.25f;
    Probe::pollProcessor (content);
    EXPECT_EQ (Probe::inMeter (content).level, 0.5f);
    EXPECT_EQ (Probe::outMeter (content).level, 0.25f);

    p.inputLevel = 0.0f;
    p.outputLevel = 0.0f;
    float expected = 0.5f;
    // Ten silent ticks each multiply the level by 0.82; 0.82 to the 10th is about 0.137. Building
    // expected with the same float multiplies makes the exact EXPECT_EQ hold only if the content
    // decays in exactly this way.
    for (int tick = 0; tick < 10; ++tick)
    {
        Probe::pollProcessor (content);
        expected *= 0.82f;
    }
    EXPECT_EQ (Probe::inMeter (content).level, expected);
    EXPECT_NEAR (Probe::inMeter (content).level / 0.5f, 0.137, 0.001);

    // A peak above the decayed level replaces it at once.
    p.inputLevel = 0.3f;
    // 0.3 is above the decayed 0.5 × 0.137 ≈ 0.069, so the meter jumps to the new peak.
    Probe::pollProcessor (content);
    EXPECT_EQ (Probe::inMeter (content).level, 0.3f);
}

TEST_F (EditorContent, PitchReadoutTexts)
{
    // Modes 0, 1 and 2 read TRACK, MIDI and FREE, and mode 5 also reads FREE. The ~ marker appears
    // only in TRACK mode, below confidence 0.4. MIDI names count 440 Hz as A3, so 261.63 Hz is C3.
    // Frequencies show one decimal (1234.56 as 1234.6), and an empty note name leaves its two
    // separating spaces in place.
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
    // Confidence 0.2 is below the 0.4 threshold, so only the TRACK case carries the marker.
    p.pitchHz = 110.0f;
    p.pitchConfidence = 0.2f;

    // Normalised 0, 0.5 and 1 select steps 0, 1 and 2 of pitchMode, and both the readout prefix
    // and the selector index follow.
    const struct { float normalised; const char* text; int step; } cases[] = {
        { 0.0f, "TRACK  110.0 Hz  ~", 0 }, { 0.5f, "MIDI  A1  110.0 Hz", 1 }, { 1.0f, "FREE  110.0 Hz", 2 },
    };
    for (const auto& c : cases)
    {
        setParameter (p, "pitchMode", c.normalised);
        pump (100); // the content's own 33 ms timer
        EXPECT_EQ (Probe::pitchLabel (content).getText(), juce::String (c.text));
        EXPECT_EQ (Probe::pitchModeSelector (content).getIndex(), c.step);
    }
}

TEST_F (EditorContent, SelectorsFollowTheirParametersWithoutWritingBack)
{
    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);

    int selectorWrites = 0;
    // Counting onChange calls shows whether a poll moves a selector's display without firing the
    // callback a user's choice would fire.
    for (auto* s : { &Probe::oscWaveSelector (content), &Probe::pitchModeSelector (content), &Probe::oversampleSelector (content) })
        s->onChange = [&selectorWrites] (int) { ++selectorWrites; };

    // oscWave at 1.0 is expected at index 3, and oversample at 0.5 at index 1.
    setParameter (p, "oscWave", 1.0f);
    setParameter (p, "oversample", 0.5f);
    Probe::pollProcessor (content);

    EXPECT_EQ (Probe::oscWaveSelector (content).getIndex(), 3);
    EXPECT_EQ (Probe::oversampleSelector (content).getIndex(), 1);
    EXPECT_EQ (selectorWrites, 0);
    // The parameter still reads exactly 0.5, so syncing the selector neither rewrote nor
    // re-quantised it.
    EXPECT_EQ (p.apvts.getParameter ("oversample")->getValue(), 0.5f);
}

TEST_F (EditorContent, UndoButtonsFollowTheHistory)
{
    auto& p = makeProcessor();
    // Clears any history left from construction, so both buttons start disabled.
    p.undoManager.clearUndoHistory();
    QuorvellaEditorContent content (p);
    Probe::pollProcessor (content);
    EXPECT_FALSE (Probe::undoButton (content).isEnabled());
    EXPECT_FALSE (Probe::redoButton (content).isEnabled());

    // Opens a fresh undo transaction, so the parameter change below becomes one undoable step.
    p.undoManager.beginNewTransaction();
    setParameter (p, "folds", 0.9f);
    // The tree's flush records the change.
    ASSERT_GE (statetest::pumpUntil ([&p] { return p.undoManager.canUndo(); }, 3000), 0.0);
    Probe::pollProcessor (content);
    EXPECT_TRUE (Probe::undoButton (content).isEnabled());
    EXPECT_FALSE (Probe::redoButton (content).isEnabled());

    // Undo reverts the change; the pump lets queued updates run before the poll re-reads the
    // history for the two buttons.
    Probe::undoButton (content).triggerClick();
    pump (50);
    Probe::pollProcessor (content);
    EXPECT_FALSE (Probe::undoButton (content).isEnabled());
    EXPECT_TRUE (Probe::redoButton (content).isEnabled());
}

TEST_F (EditorContent, RestoredFlagsAreAdoptedWithinOneTickInOneLayoutPass)
{
    auto& p = makeProcessor();
    QuorvellaEditorContent content (p);
    int layouts = 0;
    // Counts how many times the content fires its layout-changed callback.
    content.onLayoutChanged = [&layouts] { ++layouts; };

    // A state restore writes flags as text; two flips at once give one resize in one tick.
    p.apvts.state.setProperty ("displayCollapsed", "1", nullptr);
    // The text forms "1" and "true" both read as collapsed.
    p.apvts.state.setProperty ("masterCollapsed", "true", nullptr);
    Probe::pollProcessor (content);

    EXPECT_TRUE (Probe::sectionCollapsed (content)[0]);
    EXPECT_FALSE (Probe::sectionCollapsed (content)[1]);
    EXPECT_TRUE (Probe::sectionCollapsed (content)[2]);
    // With DISPLAY and MASTER collapsed: 53 + 22 + 6 + 355 + 6 + 22 + 10 = 474.
    EXPECT_EQ (content.getHeight(), 53 + 22 + 6 + 355 + 6 + 22 + 10);
    EXPECT_EQ (layouts, 1);
    EXPECT_FALSE (Probe::modScope (content).isVisible());
    EXPECT_FALSE (Probe::bypassButton (content).isVisible());
    EXPECT_TRUE (Probe::knob (content, "shape").slider.isVisible());

    // Adopting a restored flag does not touch the per-user settings.
    EXPECT_FALSE (p.uiSettings.file->containsKey ("displayCollapsed"));

    Probe::pollProcessor (content);
    EXPECT_EQ (layouts, 1) << "unchanged flags lay out nothing";

    // The content's own timer finds a removed key (read as open) by itself.
    p.apvts.state.removeProperty ("masterCollapsed", nullptr);
    // Only the content's own timer runs here, with no direct poll; the check expects pumpUntil to
    // return a non-negative result once the MASTER flag has cleared.
    EXPECT_GE (statetest::pumpUntil ([&content] { return ! Probe::sectionCollapsed (content)[2]; }, 2000), 0.0);
    EXPECT_EQ (layouts, 2);
    EXPECT_TRUE (Probe::bypassButton (content).isVisible());
}

TEST_F (EditorContent, PaintedChromeAndScreenshot)
{
    auto& p = makeProcessor();
    // The snapshot comes from the content an editor hosts, rather than from a standalone content.
    QuorvellaAudioProcessorEditor editor (p);
    auto& content = editor.getContent();
    Probe::pollProcessor (content);

    // Scale 1.0 makes each image pixel match one content coordinate, so the pixel checks below use
    // layout numbers directly.
    const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 860);
    ASSERT_EQ (image.getHeight(), 678);

    // The PNG goes to a fixed path for a person to look at; setPosition and truncate empty any
    // file left by an earlier run, since the stream would otherwise write at the file's end. No
    // check reads the file back.
    juce::FileOutputStream out (juce::File ("/tmp/quorvella-editor.png"));
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);
    out.flush();

    const auto colourAt = [&image] (int x, int y) { return image.getPixelAt (x, y).getARGB(); };
    // near allows ±3 per channel for blended pixels, where the painted result may round
    // differently from Colour::overlaidWith.
    const auto near = [&image] (int x, int y, juce::Colour expected)
    {
        const auto c = image.getPixelAt (x, y);
        return std::abs (c.getRed() - expected.getRed()) <= 3 && std::abs (c.getGreen() - expected.getGreen()) <= 3
            && std::abs (c.getBlue() - expected.getBlue()) <= 3;
    };

    EXPECT_EQ (colourAt (100, 2), darkPanelColour.getARGB());      // top bar
    // y 197 lies in the 6-pixel gap between DISPLAY's bottom (195) and the STAGES header (201),
    // where only the background shows.
    EXPECT_EQ (colourAt (2, 197), 0xff080808u);                     // background between sections
    // Colour band at alpha 0xd9 over the background; the last segment ends one pixel past w.
    EXPECT_TRUE (near (100, 45, juce::Colour (0xff080808u).overlaidWith (modulatorColour.withAlpha (0.85f))));
    EXPECT_TRUE (near (859, 45, juce::Colour (0xff080808u).overlaidWith (feedbackColour.withAlpha (0.85f))));
    // y 47 is already below the colour band.
    EXPECT_EQ (colourAt (100, 47), 0xff080808u);
    EXPECT_EQ (colourAt (15, 300), panelColour.getARGB());          // MODULATOR stage panel
    // Row 227 runs through the accent strips just under the STAGES header; x 100, 300 and 700 each
    // fall in a different column with its own colour.
    EXPECT_EQ (colourAt (100, 227), modulatorColour.getARGB());     // its accent strip
    EXPECT_EQ (colourAt (300, 227), pmColour.getARGB());
    EXPECT_EQ (colourAt (700, 227), feedbackColour.getARGB());
    // The MASTER body starts at 584, and its backdrop 4 pixels above that, at 580, so y 578 still
    // shows the background.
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
    // Only STAGES starts collapsed, so the DISPLAY and MASTER chevrons serve as the open
    // reference.
    p.apvts.state.setProperty ("stagesCollapsed", true, nullptr);
    QuorvellaEditorContent content (p);

    const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getHeight(), 345);

    {
        // The inner braces destroy the stream, which flushes the file, before the pixel checks
        // run.
        juce::FileOutputStream out (juce::File ("/tmp/quorvella-editor-stages-collapsed.png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // The chevron sits at x 12 into the header, centred on its middle row: a downward
    // triangle covers (22, mid - 3) but not (18, mid + 2), a rightward one the reverse.
    const auto chevronPointsRight = [&image, &content] (int section)
    {
        // mid is the header's middle row, 11 below the top of its 22-pixel bar.
        const int mid = Probe::headerBounds (content)[section].getY() + 11;
        const bool rightShape = image.getPixelAt (18, mid + 2) == textColour
                             && image.getPixelAt (22, mid - 3) == darkPanelColour;
        const bool downShape = image.getPixelAt (22, mid - 3) == textColour
                            && image.getPixelAt (18, mid + 2) == darkPanelColour;
        // Exactly one orientation must match; if neither or both matched, the chevron was drawn
        // wrongly.
        EXPECT_NE (rightShape, downShape) << "section " << section;
        return rightShape;
    };
    EXPECT_FALSE (chevronPointsRight (0));
    EXPECT_TRUE (chevronPointsRight (1));
    EXPECT_FALSE (chevronPointsRight (2));

    // No stage panels below the STAGES header; the MASTER backdrop starts 4 above its new body.
    EXPECT_EQ (headerY (content, 2), 229);
    // Below the collapsed STAGES header, where the first column's panel would start, only the
    // background shows.
    EXPECT_EQ (image.getPixelAt (15, 226).getARGB(), 0xff080808u);
    // The MASTER body now starts at 229 + 22 = 251, and its backdrop 4 above at 247, so row 246 is
    // still background.
    EXPECT_EQ (image.getPixelAt (2, 247).getARGB(), darkPanelColour.getARGB());
    EXPECT_EQ (image.getPixelAt (2, 246).getARGB(), 0xff080808u);
}
