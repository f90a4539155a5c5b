#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/HelpTooltipOverlay.h"

#include <array>
#include <unordered_map>

// Hover help: fixed texts per control, the header and stage-column texts, and the
// tooltip tracking that the content's updateHoverHelp runs.

using HelpTextMap = std::unordered_map<juce::Component*, juce::String>;

// One control's help text. key is the content member's name ("presetBox", "divBox", ...)
// or, for a knob, its parameter ID ("oscRatio", ...).
struct HelpEntry
{
    const char* key;
    const char* text;
};

// The 40 texts, in registration order.
extern const std::array<HelpEntry, 40> helpEntries;

// The text registered for key (see HelpEntry); empty when there is none.
juce::String getHelpText (const juce::String& key);

// "Click to collapse or expand the <title> section."
juce::String getSectionHeaderHelpText (const juce::String& sectionTitle);

// The title-strip text of stage column 0 to 3 (MODULATOR, PM, FOLD, FEEDBACK); empty otherwise.
juce::String getStageColumnHelpText (int column);

// The stage-column part of findHeaderHelpText, without the open check.
juce::String findStageColumnHelpText (juce::Point<int> p, int stagesBodyTop);

// The content's getHeaderHelpText: the text of the header bar containing p (sections 0,
// 1, 2 in order), else, while STAGES is open, of the stage title strip containing p
// (column i: x from 211 i + 11 to 211 i + 216, y from stagesBodyTop + 3 to + 29, ends
// exclusive), else empty. sectionTitle (int index) gives "DISPLAY", "STAGES", "MASTER".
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

// The content's updateHoverHelp after its mode check, given the text under the mouse:
// rebuilds tipLayout only when the text changed, places the tooltip, and moves the overlay
// only when the text or the rectangle changed. The content's members are passed in.
void showHoverHelp (const juce::String& text, juce::Point<int> p, juce::Rectangle<int> contentBounds,
                    juce::String& currentHelpText, juce::Rectangle<int>& tipBounds,
                    juce::TextLayout& tipLayout, HelpTooltipOverlay& tipOverlay);

// Content wiring (members as the content declares them):
//   helpButton.onClick: helpMode = helpButton.getToggleState(); currentHelpText = {};
//                       tipBounds = {}; tipOverlay.setTip ({}, nullptr); repaint();
//   updateHoverHelp (c, p):
//       if (! helpMode) return;
//       const auto text = c == this ? getHeaderHelpText (p) : findComponentHelpText (helpTexts, c, this);
//       showHoverHelp (text, p, getLocalBounds(), currentHelpText, tipBounds, tipLayout, tipOverlay);
//   getHeaderHelpText (p): return findHeaderHelpText (p, headerBounds, sectionBodyTop[1],
//                                  sectionCollapsed[1], [this] (int i) { return getSectionTitle (i); });
//   registerHelpTexts: for each of helpEntries in order, helpTexts[&component] = text
//                      (a knob: its slider, then its caption label).
