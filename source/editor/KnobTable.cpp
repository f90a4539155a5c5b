/*
 * Holds the one description of the editor's 25 knobs, built on the first call as a function-local
 * static and returned by reference, so every caller shares the same array for the life of the
 * module. Each row ties a parameter ID to its caption, accent, section, stage column and design
 * position.
 */
#include "editor/KnobTable.h"

#include "editor/Palette.h"

namespace
{
// Short aliases for the header's section indices keep each table row on one line.
constexpr int stages = stagesSection, master = masterSection;

// STAGES: two knobs to a row in each column, three rows. MASTER: one row, 70 apart.
constexpr int row1 = 88, row2 = 161, row3 = 234, masterRow = 26;
} // namespace

const std::array<KnobRow, numKnobs>& getKnobTable()
{
    // Columns repeat every 211 in x (62, 273, 484, 695 for the left knobs) with the pair 102
    // apart, and rows sit 73 apart; MASTER knobs step by 70 from 192 to 472. The columns hold 5,
    // 6, 5 and 4 knobs, plus 5 in MASTER, giving 25. Accents point at Palette's inline colours,
    // which outlive the table.
    static const std::array<KnobRow, numKnobs> table { {
        { "oscRatio", "RATIO", &modulatorColour, stages, 0, 62, row1 },
        { "oscFine", "FINE", &modulatorColour, stages, 0, 164, row1 },
        { "srcOsc", "OSC", &modulatorColour, stages, 0, 62, row2 },
        { "srcInput", "INPUT", &modulatorColour, stages, 0, 164, row2 },
        { "modFold", "FOLD", &modulatorColour, stages, 0, 62, row3 },
        { "pmIndex", "INDEX", &pmColour, stages, 1, 273, row1 },
        { "carrier", "CARRIER", &pmColour, stages, 1, 375, row1 },
        { "envToIndex", "ENV>IDX", &pmColour, stages, 1, 273, row2 },
        { "stereo", "STEREO", &pmColour, stages, 1, 375, row2 },
        { "envAtk", "ATK", &pmColour, stages, 1, 273, row3 },
        { "envRel", "REL", &pmColour, stages, 1, 375, row3 },
        { "folds", "FOLDS", &foldColour, stages, 2, 484, row1 },
        { "shape", "SHAPE", &foldColour, stages, 2, 586, row1 },
        { "symmetry", "SYM", &foldColour, stages, 2, 484, row2 },
        { "tone", "TONE", &foldColour, stages, 2, 586, row2 },
        { "envToFold", "ENV>FLD", &foldColour, stages, 2, 484, row3 },
        { "fbAmount", "AMOUNT", &feedbackColour, stages, 3, 695, row1 },
        { "fbFold", "FOLD", &feedbackColour, stages, 3, 797, row1 },
        { "fbTone", "TONE", &feedbackColour, stages, 3, 695, row2 },
        { "drift", "DRIFT", &feedbackColour, stages, 3, 797, row2 },
        { "freeHz", "FREE HZ", &foldColour, master, -1, 192, masterRow },
        { "glide", "GLIDE", &foldColour, master, -1, 262, masterRow },
        { "inTrim", "IN", &foldColour, master, -1, 332, masterRow },
        { "dryWet", "DRY/WET", &foldColour, master, -1, 402, masterRow },
        { "outTrim", "OUT", &foldColour, master, -1, 472, masterRow },
    } };
    // C++ initialises the static once, even when first called from several threads.
    return table;
}
