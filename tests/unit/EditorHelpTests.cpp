// Hover help: the texts, the header and stage-column strips, the lookup walk, tooltip
// placement and layout, and the overlay.
#include "editor/HoverHelp.h"

#include "core/PluginProcessor.h"
#include "editor/Palette.h"
#include "editor/QuorvellaEditorContent.h"
#include "unit/EditorContentTestSupport.h"
#include "unit/StateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using editortest::Probe;

// Compares the registered help table with the expected list in order, entry by entry, then checks
// that entries naming a knob line up exactly with the processor's parameters.
TEST (EditorHelp, EveryControlHasItsText)
{
    // Order matters here: each pair is matched against helpEntries at the same index, so a
    // reordered registration fails even if every text is right.
    const std::pair<const char*, const char*> expected[] {
        { "presetBox", "Load a saved preset - click to open the list." },
        { "saveButton", "Save the current patch as a preset." },
        { "deleteButton", "Delete the selected preset." },
        { "resetButton", "Reset every parameter to its default value." },
        { "helpButton", "Toggle hover-help - while active, hovering any control shows a description here." },
        { "undoButton", "Undo the last edit (in-plugin - independent of host undo, so it also covers RESET and preset loads)." },
        { "redoButton", "Redo the last undone edit." },
        { "oscWaveSelector", "OSC WAVE - the internal modulator oscillator's waveform." },
        { "oscRatio", "RATIO - the modulator's frequency as a multiple of the carrier pitch." },
        { "oscFine", "FINE - fine-tunes the modulator frequency, in cents." },
        { "srcOsc", "OSC - how much of the internal modulator oscillator feeds the PM stage." },
        { "srcInput", "INPUT - how much of the live input signal feeds the PM stage." },
        { "modFold", "FOLD - wavefolds the modulator bus before it drives phase modulation." },
        { "syncButton", "SYNC - locks the modulator's rate to the host tempo instead of RATIO/FINE." },
        { "divBox", "DIV - the tempo-synced note division used when SYNC is on." },
        { "pmIndex", "INDEX - phase modulation depth: how strongly the modulator bends the carrier's phase." },
        { "carrier", "CARRIER - blends between the input signal (via a modulated delay) and an internal oscillator as the carrier." },
        { "envToIndex", "ENV>IDX - envelope-follower depth onto INDEX (bipolar)." },
        { "stereo", "STEREO - phase offset between left and right channels, for width." },
        { "envAtk", "ATK - envelope follower attack time." },
        { "envRel", "REL - envelope follower release time." },
        { "folds", "FOLDS - wavefold drive on the PM output (the main fold stage)." },
        { "shape", "SHAPE - morphs the fold curve's character." },
        { "symmetry", "SYM - fold symmetry (bipolar - skews the fold toward one polarity)." },
        { "tone", "TONE - low-pass tone control after the main fold." },
        { "envToFold", "ENV>FLD - envelope-follower depth onto FOLDS (bipolar)." },
        { "fbAmount", "AMOUNT - feedback send from the output back into the PM input. Dangerous - can self-oscillate." },
        { "fbFold", "FOLD - wavefolds the signal inside the feedback loop." },
        { "fbTone", "TONE - low-pass tone control inside the feedback loop." },
        { "drift", "DRIFT - a slow random LFO that wanders the feedback amount and fold drive for organic movement." },
        { "pitchModeSelector", "PITCH MODE - TRACK (follow the input's detected pitch), MIDI (follow incoming notes), or FREE (fixed Hz)." },
        { "freeHz", "FREE HZ - the carrier pitch when PITCH MODE is FREE." },
        { "glide", "GLIDE - portamento time as the carrier pitch changes." },
        { "inTrim", "IN - input trim, in dB." },
        { "dryWet", "DRY/WET - blends the processed signal with the dry input." },
        { "outTrim", "OUT - output trim, in dB." },
        { "oversampleSelector", "OVERSAMPLE - OFF/2X/4X internal oversampling for the fold/PM stages (higher = cleaner, more CPU)." },
        { "bypassButton", "Bypass the plugin - passes the input through unprocessed." },
        { "inMeter", "Input level meter." },
        { "outMeter", "Output level meter." },
    };

    // The sizes must agree first; the indexed loop below reads both arrays at i, and ASSERT ends
    // the test before it could run past the shorter one.
    ASSERT_EQ (std::size (expected), helpEntries.size());
    for (size_t i = 0; i < helpEntries.size(); ++i)
    {
        // Keys are compared as C strings by content, not by pointer.
        EXPECT_STREQ (helpEntries[i].key, expected[i].first) << "registration order, entry " << i;
        EXPECT_EQ (getHelpText (expected[i].first), expected[i].second);
    }

    // Knob entries are exactly the parameters shown by knobs; the rest name no parameter.
    QuorvellaAudioProcessor processor;
    // Every key goes into a set; the set ends as large as the table only if no key is registered
    // twice.
    std::set<juce::String> keys;
    int knobs = 0;
    for (const auto& entry : helpEntries)
    {
        keys.insert (entry.key);
        // An entry is a knob when some KnobRow carries the same parameter id; exactly those keys
        // must resolve to a parameter in the processor's state, so a non-knob key such as
        // presetBox must not clash with any parameter id.
        const auto& table = getKnobTable();
        const bool isKnob = std::any_of (table.begin(), table.end(),
                                         [&entry] (const KnobRow& row) { return juce::String (row.parameterId) == entry.key; });
        knobs += isKnob ? 1 : 0;
        EXPECT_EQ (processor.apvts.getParameter (entry.key) != nullptr, isKnob) << entry.key;
    }
    // Of the 40 entries, 25 are knobs and 15 are not; each knob is mapped twice in the content, so
    // 15 + 2 × 25 = 65.
    EXPECT_EQ (knobs, 25); // 65 map entries: slider and caption per knob
    // Equal sizes mean every key is distinct.
    EXPECT_EQ (keys.size(), helpEntries.size());

    // Same captions, different stages, different texts.
    EXPECT_NE (getHelpText ("modFold"), getHelpText ("fbFold"));
    // These captions are shared between stages, so the texts are looked up by parameter id and
    // must differ.
    EXPECT_NE (getHelpText ("tone"), getHelpText ("fbTone"));
    // A key with no registered entry yields an empty string rather than failing.
    EXPECT_EQ (getHelpText ("pitchLabel"), "");
    EXPECT_EQ (getHelpText ("tipOverlay"), "");
}

// The rectangles are inclusive at their left and top and exclusive at their right and bottom, so a
// header at x 8, width 844 covers x 8 to 851 and y 53 to 74.
TEST (EditorHelp, HeaderBarsAndStageTitleStrips)
{
    // All sections open: headers at y 53, 201, 562; STAGES body from 223.
    const juce::Rectangle<int> headers[] { { 8, 53, 844, 22 }, { 8, 201, 844, 22 }, { 8, 562, 844, 22 } };
    // Maps a header index to its section name; the lookup builds the header's text from it.
    const auto title = [] (int i) { return juce::String (i == 0 ? "DISPLAY" : i == 1 ? "STAGES" : "MASTER"); };
    // Column texts come from the same function the content uses, so the cases below compare
    // against it rather than copying the wording.
    const auto column = [] (int i) { return getStageColumnHelpText (i); };

    // With stagesCollapsed the STAGES header still answers, but the column strips below it are
    // switched off.
    struct Case { int x, y; bool stagesCollapsed; juce::String text; };
    // With body top T = 223 the strip runs from y 226 (T + 3) to 251 (T + 28); columns start at x
    // 11, 222, 433 and 644, with a dead gap such as x 216 between panels.
    const Case cases[] {
        { 8, 53, false, "Click to collapse or expand the DISPLAY section." },
        { 851, 74, false, "Click to collapse or expand the DISPLAY section." },
        { 852, 60, false, "" },  // right edge exclusive
        { 7, 60, false, "" },
        { 400, 210, true, "Click to collapse or expand the STAGES section." },
        { 400, 583, false, "Click to collapse or expand the MASTER section." },
        { 400, 584, false, "" },
        { 11, 226, false, column (0) },
        { 215, 251, false, column (0) },
        { 216, 230, false, "" },  // gap between panels
        { 222, 226, false, column (1) },
        { 433, 240, false, column (2) },
        { 644, 226, false, column (3) },
        { 848, 226, false, column (3) },
        { 849, 226, false, "" },
        { 100, 225, false, "" },  // above the strip
        { 100, 252, false, "" },  // below it
        { 100, 230, true, "" },   // STAGES collapsed: no column texts
    };

    // Headers are tested before strips, and a point in neither returns an empty string.
    for (const auto& c : cases)
        EXPECT_EQ (findHeaderHelpText ({ c.x, c.y }, headers, 223, c.stagesCollapsed, title), c.text)
            << c.x << ", " << c.y;

    // Column 3 is pinned to a longer prefix than the others.
    EXPECT_TRUE (column (0).startsWith ("MODULATOR - "));
    EXPECT_TRUE (column (1).startsWith ("PM - "));
    EXPECT_TRUE (column (2).startsWith ("FOLD - "));
    EXPECT_TRUE (column (3).startsWith ("FEEDBACK - routes"));
    // An index past the four stage columns gives no text.
    EXPECT_EQ (column (4), "");

    // DISPLAY collapsed: the strips move up with the STAGES body (T = 103).
    EXPECT_EQ (findStageColumnHelpText ({ 11, 106 }, 103), column (0));
    // With the body moved up to 103 the strip now spans y 106 to 131, so the old position at 226
    // falls outside it.
    EXPECT_EQ (findStageColumnHelpText ({ 11, 226 }, 103), "");
}

// The walk starts at the hovered component and climbs its parents, stopping before the content, so
// the first registered component on the way wins.
TEST (EditorHelp, NearestRegisteredAncestorBelowTheContentWins)
{
    // addChildComponent leaves the children hidden; the walk follows parent links, so visibility
    // does not matter.
    juce::Component content, knobSlider, textBox, unregistered, outsider;
    content.addChildComponent (knobSlider);
    knobSlider.addChildComponent (textBox);
    content.addChildComponent (unregistered);

    HelpTextMap texts;
    texts[&knobSlider] = "knob";
    // The content is the stopping point and is never itself looked up, so this text must not come
    // back.
    texts[&content] = "never shown through the walk";
    texts[&outsider] = "outsider";

    EXPECT_EQ (findComponentHelpText (texts, &textBox, &content), "knob");
    EXPECT_EQ (findComponentHelpText (texts, &knobSlider, &content), "knob");
    EXPECT_EQ (findComponentHelpText (texts, &unregistered, &content), "");
    EXPECT_EQ (findComponentHelpText (texts, &content, &content), "");
    // A null hovered component yields an empty string.
    EXPECT_EQ (findComponentHelpText (texts, nullptr, &content), "");
    texts[&textBox] = "box";
    // Once the text box has its own text, it is found before its slider.
    EXPECT_EQ (findComponentHelpText (texts, &textBox, &content), "box");
}

// The tip sits 16 right and 20 below the mouse, must end at least 4 inside the 860 × 678 area,
// flips to the other side of the mouse if it would not, and is clamped to 4 if the flip also
// fails.
TEST (EditorHelp, TooltipPlacementFlipsAndStaysInside)
{
    struct Case { int px, py, tw, th; juce::Rectangle<int> expected; };
    // Right side: 640 + 16 + 200 = 856 = 860 − 4 fits, 641 gives 857 and flips to 641 − 16 − 200 =
    // 425. Bottom: 604 + 20 + 50 = 674 fits, 605 flips to 605 − 20 − 50 = 535. The 600 × 700 tip
    // flips to −316 and −700, both held at 4.
    const Case cases[] {
        { 100, 100, 200, 50, { 116, 120, 200, 50 } },
        { 640, 100, 200, 50, { 656, 120, 200, 50 } },  // right edge exactly at 856: stays
        { 641, 100, 200, 50, { 425, 120, 200, 50 } },  // flips left: right edge 16 left of the mouse
        { 100, 604, 200, 50, { 116, 624, 200, 50 } },  // bottom exactly at 674: stays
        { 100, 605, 200, 50, { 116, 535, 200, 50 } },  // flips up: bottom 20 above the mouse
        { 300, 20, 600, 700, { 4, 4, 600, 700 } },     // flipped past the corner: held at (4, 4)
        { 0, 0, 30, 30, { 16, 20, 30, 30 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (placeHelpTip ({ c.px, c.py }, c.tw, c.th, 860, 678), c.expected) << c.px << ", " << c.py;
}

// layoutHelpText wraps to a width of at most 280 and balances the lines, using the bright text
// colour at height 12.
TEST (EditorHelp, LayoutWrapsToBalancedLinesOfAtMost280)
{
    juce::TextLayout layout;
    // The carrier text is the longest entry, so it has to wrap.
    layoutHelpText (layout, getHelpText ("carrier"));
    EXPECT_GT (layout.getNumLines(), 1);
    EXPECT_LE (layout.getWidth(), 280.0f);

    // Balanced: the last line is not a short leftover.
    const auto& lines = layout;
    const auto first = lines.getLine (0).getLineBoundsX().getLength();
    const auto last = lines.getLine (lines.getNumLines() - 1).getLineBoundsX().getLength();
    // A naive fill would leave a short final line; here the last line must be more than half the
    // width of the first.
    EXPECT_GT (last, first * 0.5f);

    ASSERT_GT (layout.getNumLines(), 0);
    const auto& run = *layout.getLine (0).runs.getFirst();
    EXPECT_EQ (run.colour, brightTextColour);
    EXPECT_FLOAT_EQ (run.font.getHeight(), 12.0f);

    // The same layout object is reused; a new text replaces the old lines rather than adding to
    // them.
    layoutHelpText (layout, "Input level meter.");
    EXPECT_EQ (layout.getNumLines(), 1);
}

// showHoverHelp keeps the caller's current text, rectangle and layout in step and hands the
// rectangle and a pointer to the layout to the overlay.
TEST (EditorHelp, ShowingTracksTextAndRectangle)
{
    HelpTooltipOverlay overlay;
    // The overlay covers the whole content but takes no clicks, so the mouse reaches the controls
    // beneath it.
    overlay.setBounds (0, 0, 860, 678);
    bool clicks = true, childClicks = true;
    overlay.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    juce::String current;
    juce::Rectangle<int> bounds;
    juce::TextLayout layout;
    const juce::Rectangle<int> content { 0, 0, 860, 678 };
    const auto text = getHelpText ("undoButton");

    showHoverHelp (text, { 100, 100 }, content, current, bounds, layout, overlay);
    EXPECT_EQ (current, text);
    EXPECT_EQ (overlay.getTip(), bounds);
    EXPECT_EQ (overlay.getLayout(), &layout);
    // The mouse at (100, 100) puts the tip at (116, 120) through the same placement as above.
    EXPECT_EQ (bounds.getPosition(), juce::Point<int> (116, 120));
    // The rectangle is the laid-out text rounded up plus 18, so a line of at most 280 gives at
    // most 298.
    EXPECT_EQ (bounds.getWidth(), (int) std::ceil (layout.getWidth()) + 18);
    EXPECT_EQ (bounds.getHeight(), (int) std::ceil (layout.getHeight()) + 18);
    EXPECT_LE (bounds.getWidth(), 298);

    // Same text: the layout is kept (not rebuilt) and only the rectangle moves.
    const auto width = bounds.getWidth();
    // Only the placement is redone for the same text: (300, 200) moves the tip to (316, 220) at
    // the old size.
    showHoverHelp (text, { 300, 200 }, content, current, bounds, layout, overlay);
    EXPECT_EQ (bounds, juce::Rectangle<int> (316, 220, width, bounds.getHeight()));
    EXPECT_EQ (overlay.getTip(), bounds);
    // Emptying the layout by hand shows whether it is rebuilt: a kept, empty layout measures 0,
    // giving width 0 + 18 = 18.
    layout = juce::TextLayout(); // were it rebuilt now, the size would come back
    showHoverHelp (text, { 300, 200 }, content, current, bounds, layout, overlay);
    EXPECT_EQ (bounds.getWidth(), 18);

    // No text: hidden, with no layout.
    showHoverHelp ({}, { 300, 200 }, content, current, bounds, layout, overlay);
    EXPECT_EQ (current, "");
    EXPECT_TRUE (bounds.isEmpty());
    EXPECT_TRUE (overlay.getTip().isEmpty());
    EXPECT_EQ (overlay.getLayout(), nullptr);
}

// The overlay paints the tip only when it has both a rectangle and a layout, and nothing outside
// that rectangle.
TEST (EditorHelp, OverlayDrawsOnlyItsTooltip)
{
    HelpTooltipOverlay overlay;
    overlay.setBounds (0, 0, 300, 200);

    juce::TextLayout layout;
    layoutHelpText (layout, "x");

    const auto render = [&]
    {
        // The image starts fully transparent, so any pixel the overlay leaves alone keeps alpha 0.
        juce::Image image (juce::Image::ARGB, 300, 200, true);
        juce::Graphics g (image);
        overlay.paintEntireComponent (g, false);
        return image;
    };

    EXPECT_EQ (render().getPixelAt (50, 50).getAlpha(), 0); // nothing before a tip is set
    overlay.setTip ({ 20, 30, 100, 40 }, nullptr);
    // A rectangle without a layout still paints nothing.
    EXPECT_EQ (render().getPixelAt (50, 50).getAlpha(), 0); // no layout: nothing

    overlay.setTip ({ 20, 30, 100, 40 }, &layout);
    const auto image = render();
    EXPECT_EQ (image.getPixelAt (100, 60), panelColour);      // inside, clear of the text
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);      // outside
    // The tip spans x 20 to 119, so x 125 lies just right of it.
    EXPECT_EQ (image.getPixelAt (125, 50).getAlpha(), 0);
    const auto edge = image.getPixelAt (20, 50);              // the outline over the fill
    // The left border at x 20 is drawn over the panel fill and comes out clearly brighter in red.
    EXPECT_GT (edge.getRed(), panelColour.getRed() + 60);
}

// Whatever the user can point at and use has a text: every button, slider, box and step
// selector among the content's children, and every knob's caption.
TEST (EditorHelp, EveryInteractiveChildOfTheContentHasAText)
{
    QuorvellaAudioProcessor processor;
    QuorvellaEditorContent content (processor);
    // Probe reads the content's private component-to-text map.
    const auto& texts = Probe::helpTexts (content);

    int interactive = 0;
    for (auto* child : content.getChildren())
    {
        // A child counts as interactive if it is a button, slider, combo box or StepSlider; other
        // children such as labels and meters are skipped.
        const bool isControl = dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                            || dynamic_cast<juce::ComboBox*> (child) != nullptr || dynamic_cast<StepSlider*> (child) != nullptr;
        if (! isControl)
            continue;

        ++interactive;
        const auto found = texts.find (child);
        // A child must be in the map with a non-empty text; the message names it by child index
        // and type.
        EXPECT_TRUE (found != texts.end() && found->second.isNotEmpty())
            << "child " << content.getIndexOfChildComponent (child) << " (" << typeid (*child).name() << ")";
    }
    // 25 + 3 + 7 + 2 + 1 = 38 interactive children in all.
    EXPECT_EQ (interactive, 25 + 3 + 7 + 2 + 1); // knobs, selectors, top-bar buttons and box, SYNC and DIV, BYPASS

    for (const auto& row : getKnobTable())
    {
        auto& knob = Probe::knob (content, row.parameterId);
        // at throws for a missing key, so an unregistered caption or slider fails the test.
        EXPECT_EQ (texts.at (&knob.caption), getHelpText (row.parameterId)) << row.parameterId;
        EXPECT_EQ (texts.at (&knob.slider), getHelpText (row.parameterId)) << row.parameterId;
    }
}

// The content registers every text under its controls and shows them while help is on.
TEST (EditorHelp, ContentShowsTheTextUnderTheMouseOnlyWhileHelpIsOn)
{
    QuorvellaAudioProcessor processor;
    QuorvellaEditorContent content (processor);

    // The same 65 as in the table check: 15 single entries plus a slider and a caption for each of
    // the 25 knobs.
    EXPECT_EQ (Probe::helpTexts (content).size(), 65u);
    EXPECT_EQ (Probe::helpTexts (content).at (&Probe::presetBox (content)), getHelpText ("presetBox"));
    EXPECT_EQ (Probe::helpTexts (content).at (&Probe::outMeter (content)), getHelpText ("outMeter"));
    // Slider and caption of one knob share one text, including the knobs whose captions repeat
    // across stages.
    for (auto* knob : { &Probe::knob (content, "modFold"), &Probe::knob (content, "fbFold"), &Probe::knob (content, "tone"), &Probe::knob (content, "outTrim") })
        EXPECT_EQ (Probe::helpTexts (content).at (&knob->slider), Probe::helpTexts (content).at (&knob->caption));
    EXPECT_EQ (Probe::helpTexts (content).at (&Probe::knob (content, "fbFold").slider), getHelpText ("fbFold"));
    // The pitch label is not registered, so hovering it shows nothing.
    EXPECT_EQ (Probe::helpTexts (content).count (&Probe::pitchLabel (content)), 0u);

    const auto clickHelp = [&]
    {
        // triggerClick delivers the click through the message loop, so the queue is pumped before
        // the help mode is checked.
        Probe::helpButton (content).triggerClick();
        statetest::pump (30);
    };

    // A knob's value box is a child of its slider.
    juce::Component* valueBox = nullptr;
    // The slider's last child is taken as its value box, which has no entry of its own, so the
    // text comes from the slider above it.
    for (auto* child : Probe::knob (content, "oscRatio").slider.getChildren())
        valueBox = child;
    ASSERT_NE (valueBox, nullptr);

    // With help off, hovering neither shows a tip nor builds a layout.
    Probe::updateHoverHelp (content, valueBox, { 60, 320 });
    EXPECT_TRUE (Probe::tipOverlay (content).getTip().isEmpty()); // off: nothing, no layout
    EXPECT_EQ (Probe::tipLayout (content).getNumLines(), 0);

    clickHelp();
    ASSERT_TRUE (Probe::helpMode (content));
    // Turning help on shows nothing by itself; the tip first appears on the next hover update.
    EXPECT_TRUE (Probe::tipOverlay (content).getTip().isEmpty()); // on: nothing until the mouse moves

    Probe::updateHoverHelp (content, valueBox, { 60, 320 });
    EXPECT_EQ (Probe::currentHelpText (content), getHelpText ("oscRatio"));
    // The mouse at (60, 320) places the tip at (76, 340): 16 right and 20 down.
    EXPECT_EQ (Probe::tipOverlay (content).getTip().getPosition(), juce::Point<int> (76, 340));

    const auto stagesHeader = Probe::headerBounds (content)[1];
    Probe::updateHoverHelp (content, &content, stagesHeader.getCentre());
    EXPECT_EQ (Probe::currentHelpText (content), "Click to collapse or expand the STAGES section.");

    // Ten pixels below the STAGES body top falls inside the strip (top + 3 to top + 28), and x 20
    // lies in the first column.
    Probe::updateHoverHelp (content, &content, { 20, Probe::sectionBodyTop (content)[1] + 10 });
    EXPECT_EQ (Probe::currentHelpText (content), getStageColumnHelpText (0));

    // A null component, as when the mouse leaves, hides the tip.
    Probe::updateHoverHelp (content, nullptr, { 20, 20 }); // left a component
    EXPECT_TRUE (Probe::tipOverlay (content).getTip().isEmpty());

    Probe::updateHoverHelp (content, &Probe::divBox (content), { 150, 480 });
    EXPECT_FALSE (Probe::tipOverlay (content).getTip().isEmpty());
    // Turning help off while a tip is visible hides it and clears the current text at once,
    // without waiting for a mouse move.
    clickHelp(); // off while visible: hidden at once
    EXPECT_FALSE (Probe::helpMode (content));
    EXPECT_TRUE (Probe::tipOverlay (content).getTip().isEmpty());
    EXPECT_EQ (Probe::currentHelpText (content), "");
}
