#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The content's section indices that hold knobs (0 is DISPLAY).
constexpr int stagesSection = 1, masterSection = 2;

// The editor's 25 knobs, each described once: what it controls, how it is labelled and
// coloured, and where it sits. The content sets up, places, shows and explains every knob
// from its row, so the order of the rows moves nothing on screen.
struct KnobRow
{
    const char* parameterId; // also the key of its hover-help text
    const char* caption;
    const juce::Colour* accent;
    int section;             // stagesSection or masterSection
    int stageColumn;         // 0 MODULATOR, 1 PM, 2 FOLD, 3 FEEDBACK; -1 in MASTER
    int xCentre;             // design x of the knob's centre
    int top;                 // slider top, below the top of its section's header bar
};

constexpr int numKnobs = 25;

const std::array<KnobRow, numKnobs>& getKnobTable();
