#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/HelpTooltipOverlay.h"

#include <array>
#include <unordered_map>

// Hover help: the texts, where the mouse finds them, and the tooltip that shows them.

using HelpTextMap = std::unordered_map<juce::Component*, juce::String>;

// One control's help text. key is the content member's name ("presetBox", "divBox", ...)
// or, for a knob, its parameter ID ("oscRatio", ...).
struct HelpEntry
{
    const char* key;
    const char* text;
};

// The 40 texts.
extern const std::array<HelpEntry, 40> helpEntries;

// The text for key (see HelpEntry); empty when there is none.
juce::String getHelpText (const juce::String& key);

// "Click to collapse or expand the <title> section."
juce::String getSectionHeaderHelpText (const juce::String& sectionTitle);

// The title-strip text of stage column 0 to 3 (MODULATOR, PM, FOLD, FEEDBACK); empty otherwise.
juce::String getStageColumnHelpText (int column);

// The stage-column part of findHeaderHelpText, without the open check.
juce::String findStageColumnHelpText (juce::Point<int> p, int stagesBodyTop);

// The text of the header bar containing p, else, while STAGES is open, of the stage title
// strip containing p (column i: x from 211 i + 11 to 211 i + 216, y from stagesBodyTop + 3
// to + 29, ends exclusive), else empty. sectionTitle (int index) names a section.
template <typename SectionTitleFn>
juce::String findHeaderHelpText (juce::Point<int> p, const juce::Rectangle<int>* headerBounds,
                                 int stagesBodyTop, bool stagesCollapsed, SectionTitleFn&& sectionTitle)
{
    for (int i = 0; i < 3; ++i)
        if (headerBounds[i].contains (p))
            return getSectionHeaderHelpText (sectionTitle (i));

    return stagesCollapsed ? juce::String() : findStageColumnHelpText (p, stagesBodyTop);
}

// The text of the nearest registered component from c up to (not including) content;
// empty when none is registered or c is null.
juce::String findComponentHelpText (const HelpTextMap& helpTexts, juce::Component* c,
                                    const juce::Component* content);

// Lays out a tooltip text: Courier New 12, brightTextColour, top-left, wrapped to at
// most 280 wide with balanced line lengths.
void layoutHelpText (juce::TextLayout& layout, const juce::String& text);

// Where a tooltip of size tw x th goes for the mouse at p in a content of the given size:
// 16 right of and 20 below the mouse, flipped left or up when it would pass the size
// minus 4, never left of or above (4, 4).
juce::Rectangle<int> placeHelpTip (juce::Point<int> p, int tw, int th, int contentWidth, int contentHeight);

// Shows text (empty: nothing) as the tooltip for the mouse at p. Rebuilds tipLayout only
// for a new text and moves the overlay only when text or place changed, so moving within
// one control costs little.
void showHoverHelp (const juce::String& text, juce::Point<int> p, juce::Rectangle<int> contentBounds,
                    juce::String& currentHelpText, juce::Rectangle<int>& tipBounds,
                    juce::TextLayout& tipLayout, HelpTooltipOverlay& tipOverlay);
