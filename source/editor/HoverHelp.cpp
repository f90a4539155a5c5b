/*
 * Finds the hover-help text for a control, a stage column title or a section header, then lays it
 * out and places the tooltip. The caller holds the state across calls: the shown text, the tip
 * bounds and the layout. findComponentHelpText or findStageColumnHelpText yields a text, and
 * showHoverHelp lays it out through layoutHelpText. It then places the tip with placeHelpTip and
 * hands bounds and layout to the overlay, which keeps only a pointer to the layout.
 */
#include "editor/HoverHelp.h"

#include "editor/Palette.h"

#include <cmath>

// Looked up by a linear scan in order, so for a key listed twice the first entry's text wins.
const std::array<HelpEntry, 40> helpEntries { {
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
} };

// An unknown key gives an empty string, which showHoverHelp treats as "hide the tip".
juce::String getHelpText (const juce::String& key)
{
    for (const auto& entry : helpEntries)
        if (key == entry.key)
            return entry.text;

    return {};
}

juce::String getSectionHeaderHelpText (const juce::String& sectionTitle)
{
    return "Click to collapse or expand the " + sectionTitle + " section.";
}

juce::String getStageColumnHelpText (int column)
{
    // Indexed by column: 0 modulator, 1 PM, 2 fold, 3 feedback; any other column gives an empty
    // string.
    static const char* const texts[] {
        "MODULATOR - shapes the phase-modulating oscillator: ratio/fine tuning, an internal oscillator blended with the input, and its own pre-fold stage.",
        "PM - phase modulation index, carrier blend, envelope-to-index, and stereo spread.",
        "FOLD - the main wavefolder acting on the PM output: fold amount, shape, symmetry, tone.",
        "FEEDBACK - routes the output back into the PM input, with its own fold, tone, and a slow random drift for movement.",
    };

    return juce::isPositiveAndBelow (column, 4) ? juce::String (texts[column]) : juce::String();
}

juce::String findStageColumnHelpText (juce::Point<int> p, int stagesBodyTop)
{
    // The top 26 of each stage panel, where its title is drawn.
    if (p.y < stagesBodyTop + 3 || p.y >= stagesBodyTop + 29)
        return {};

    // Columns are 211 apart, each 205 wide starting at 11: column 1 spans x 222 to 426. The 6
    // pixels between columns, such as 216 to 221, give no text.
    for (int i = 0; i < 4; ++i)
        if (p.x >= 211 * i + 11 && p.x < 211 * i + 216)
            return getStageColumnHelpText (i);

    return {};
}

// The walk stops before content itself, so content is never looked up, and it stops at a null
// parent; with no registered ancestor the result is empty.
juce::String findComponentHelpText (const HelpTextMap& helpTexts, juce::Component* c,
                                    const juce::Component* content)
{
    // The nearest registered ancestor wins: a knob's text box shows the knob's text.
    for (; c != nullptr && c != content; c = c->getParentComponent())
        if (const auto found = helpTexts.find (c); found != helpTexts.end())
            return found->second;

    return {};
}

void layoutHelpText (juce::TextLayout& layout, const juce::String& text)
{
    juce::AttributedString attributed;
    // Courier New at 12, bright text, with line lengths balanced and wrapped within 280 wide; the
    // layout's measured size then sets the tip's size.
    attributed.append (text, juce::Font ("Courier New", 12.0f, juce::Font::plain), brightTextColour);
    attributed.setJustification (juce::Justification::topLeft);
    layout.createLayoutWithBalancedLineLengths (attributed, 280.0f);
}

juce::Rectangle<int> placeHelpTip (juce::Point<int> p, int tw, int th, int contentWidth, int contentHeight)
{
    // The tip goes 16 right and 20 below the pointer, and flips to the left or above when it would
    // come within 4 of the content's right or bottom edge. For p.x 900, tw 200 and width 1000, 916
    // + 200 passes 996, so x becomes 684.
    auto x = p.x + 16;

    if (x + tw > contentWidth - 4)
        x = p.x - tw - 16;

    auto y = p.y + 20;

    if (y + th > contentHeight - 4)
        y = p.y - th - 20;

    // Only the left and top are clamped to 4, so a tip larger than the content can still run past
    // the right or bottom.
    return { juce::jmax (x, 4), juce::jmax (y, 4), tw, th };
}

void showHoverHelp (const juce::String& text, juce::Point<int> p, juce::Rectangle<int> contentBounds,
                    juce::String& currentHelpText, juce::Rectangle<int>& tipBounds,
                    juce::TextLayout& tipLayout, HelpTooltipOverlay& tipOverlay)
{
    const auto oldBounds = tipBounds;
    // For empty text this stays an empty rectangle, which hides the tip.
    juce::Rectangle<int> newBounds;

    if (text.isNotEmpty())
    {
        // The layout is rebuilt only for a new text; moving within one control only moves it.
        if (text != currentHelpText)
            layoutHelpText (tipLayout, text);

        // The 18 added each way leaves the 9 per side of padding that the overlay trims before
        // drawing the text.
        const auto tw = static_cast<int> (std::ceil (tipLayout.getWidth())) + 18;
        const auto th = static_cast<int> (std::ceil (tipLayout.getHeight())) + 18;
        newBounds = placeHelpTip (p, tw, th, contentBounds.getWidth(), contentBounds.getHeight());
    }

    tipBounds = newBounds;

    // The overlay is touched only when the text or the place changes. A pointer resting on one
    // control therefore causes no repaint, and an empty text with no tip showing does nothing.
    if (text != currentHelpText || newBounds != oldBounds)
    {
        currentHelpText = text;
        // A tip with no area passes a null layout, so the overlay draws nothing and keeps no
        // pointer to tipLayout.
        const auto visible = tipBounds.getWidth() >= 1 && tipBounds.getHeight() >= 1;
        tipOverlay.setTip (tipBounds, visible ? &tipLayout : nullptr);
    }
}
