/*
 * Checks that the processor exposes its parameters exactly as the `rows` table describes: their
 * order, IDs, names, kinds, ranges, defaults and the default text a host shows. The fixture builds
 * a fresh processor for each test and binds a reference to its parameter array. The first test
 * walks that array by index against `rows`. The second looks each row up by ID through `apvts`, so
 * it does not depend on order. A last test calls `makeSkewedRange` directly and checks that the
 * given centre lands at normalised 0.5.
 */
#include "core/ParameterLayout.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Picks which JUCE parameter class the second test expects `dynamic_cast` to find.
enum class Kind { Float, Choice, Bool };

// One parameter's expected description; its index in `rows` must equal its position in
// `getParameters()`.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    // A step of 0 marks a continuous range; skew 1 means linear.
    float min, max, step, skew, defaultValue;
    // The expected `getDefaultValue()`. A value of -1 means it is computed from `defaultValue` as
    // pow((default - min) / (max - min), skew); for example, inTrim gives (0 + 24) / 48 = 0.5
    // directly.
    float normalisedDefault;
    const char* defaultText; // as hosts show it: decimals follow the step, seven when continuous
};

// Used for stereo, whose default 60 on a 0 to 180 linear range normalises to 60 / 180.
constexpr float third = 1.0f / 3.0f;

// Layout order, as hosts list the parameters.
const Row rows[] = {
    { "inTrim",       "In Trim",    Kind::Float,  -24.0f,  24.0f,    0.1f,  1.0f,       0.0f,    0.5f,         "0.0" },
    { "outTrim",      "Out Trim",   Kind::Float,  -24.0f,  24.0f,    0.1f,  1.0f,       0.0f,    0.5f,         "0.0" },
    { "dryWet",       "Dry/Wet",    Kind::Float,    0.0f,   1.0f,    0.01f, 1.0f,       0.5f,    0.5f,         "0.50" },
    { "oversample",   "Oversample", Kind::Choice,   0.0f,   2.0f,    1.0f,  1.0f,       2.0f,    1.0f,         "4X" },
    { "masterBypass", "Bypass",     Kind::Bool,     0.0f,   1.0f,    1.0f,  1.0f,       0.0f,    0.0f,         "Off" },
    { "pitchMode",    "Pitch Mode", Kind::Choice,   0.0f,   2.0f,    1.0f,  1.0f,       0.0f,    0.0f,         "TRACK" },
    { "freeHz",       "Free Hz",    Kind::Float,   20.0f, 2000.0f,   0.0f,  0.2890648f, 110.0f, -1.0f,         "109.9999924" },
    { "glide",        "Glide",      Kind::Float,    0.0f, 500.0f,    0.0f,  0.3782354f,   0.0f,  0.0f,         "0.0000000" },
    { "oscWave",      "Osc Wave",   Kind::Choice,   0.0f,   3.0f,    1.0f,  1.0f,       2.0f,    2.0f / 3.0f,  "SAW" },
    { "oscRatio",     "Osc Ratio",  Kind::Choice,   0.0f,  11.0f,    1.0f,  1.0f,       6.0f,    6.0f / 11.0f, "3" },
    { "oscFine",      "Osc Fine",   Kind::Float, -100.0f, 100.0f,    1.0f,  1.0f,       1.0f,    0.505f,       "1" },
    { "oscSync",      "Osc Sync",   Kind::Bool,     0.0f,   1.0f,    1.0f,  1.0f,       0.0f,    0.0f,         "Off" },
    { "oscDiv",       "Osc Div",    Kind::Choice,   0.0f,   7.0f,    1.0f,  1.0f,       2.0f,    2.0f / 7.0f,  "1/4" },
    { "srcOsc",       "Src Osc",    Kind::Float,    0.0f,   1.0f,    0.01f, 1.0f,       0.35f,   0.35f,        "0.35" },
    { "srcInput",     "Src Input",  Kind::Float,    0.0f,   1.0f,    0.01f, 1.0f,       0.0f,    0.0f,         "0.00" },
    { "modFold",      "Mod Fold",   Kind::Float,    0.0f,   1.0f,    0.01f, 1.0f,       0.5f,    0.5f,         "0.50" },
    { "pmIndex",      "PM Index",   Kind::Float,    0.0f,   1.0f,    0.0f,  0.6602520f,   0.3f,  -1.0f,        "0.3000000" },
    { "carrier",      "Carrier",    Kind::Float,    0.0f,   1.0f,    0.01f, 1.0f,       0.5f,    0.5f,         "0.50" },
    { "envToIndex",   "Env>Index",  Kind::Float,   -1.0f,   1.0f,    0.01f, 1.0f,      -0.64f,   0.18f,        "-0.64" },
    { "envAtk",       "Env Atk",    Kind::Float,    0.1f, 100.0f,    0.0f,  0.2998515f,   1.0f,  -1.0f,        "0.9999999" },
    { "envRel",       "Env Rel",    Kind::Float,   10.0f, 1000.0f,   0.0f,  0.4199159f,  60.0f,  -1.0f,        "60.0000114" },
    { "stereo",       "Stereo",     Kind::Float,    0.0f, 180.0f,    1.0f,  1.0f,      60.0f,    third,        "60" },
    { "folds",        "Folds",      Kind::Float,    0.0f,   1.0f,    0.0f,  0.6602520f,   0.125f, -1.0f,       "0.1250000" },
    { "shape",        "Shape",      Kind::Float,    0.0f,   1.0f,    0.01f, 1.0f,       0.25f,   0.25f,        "0.25" },
    { "symmetry",     "Symmetry",   Kind::Float,   -1.0f,   1.0f,    0.01f, 1.0f,       0.0f,    0.5f,         "0.00" },
    { "envToFold",    "Env>Fold",   Kind::Float,   -1.0f,   1.0f,    0.01f, 1.0f,       0.0f,    0.5f,         "0.00" },
    { "tone",         "Tone",       Kind::Float,  500.0f, 20000.0f,  0.0f,  0.4035436f, 4000.0f,  0.5f,        "4000.0000000" },
    { "fbAmount",     "Feedback",   Kind::Float,    0.0f,   1.0f,    0.01f, 1.0f,       0.0f,    0.0f,         "0.00" },
    { "fbTone",       "Fb Tone",    Kind::Float,  200.0f, 18000.0f,  0.0f,  0.3387337f, 4000.0f, -1.0f,        "4000.0000000" },
    { "fbFold",       "Fb Fold",    Kind::Float,    0.0f,   1.0f,    0.01f, 1.0f,       0.0f,    0.0f,         "0.00" },
    { "drift",        "Drift",      Kind::Float,    0.0f,   1.0f,    0.01f, 1.0f,       0.0f,    0.0f,         "0.00" },
};

// Keyed by parameter ID. Each list has max + 1 entries of its row, and the default index picks the
// default text; for example, oscRatio default 6 is "3".
const std::map<juce::String, juce::StringArray> choiceTexts = {
    { "oversample", { "OFF", "2X", "4X" } },
    { "pitchMode",  { "TRACK", "MIDI", "FREE" } },
    { "oscWave",    { "SINE", "TRI", "SAW", "SQUARE" } },
    { "oscRatio",   { "0.25", "0.5", "0.75", "1", "1.5", "2", "3", "4", "5", "6", "7", "8" } },
    { "oscDiv",     { "1/1", "1/2", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T" } },
};

// Each test gets its own processor, so no parameter state carries over between tests.
class ParameterLayout : public ::testing::Test
{
protected:
    QuorvellaAudioProcessor processor;
    // Initialised after `processor` because it is declared after it; swapping the two members
    // would bind to an unconstructed object.
    const juce::Array<juce::AudioProcessorParameter*>& params = processor.getParameters();
};
} // namespace

TEST_F (ParameterLayout, ListsThirtyOneParametersInLayoutOrder)
{
    // ASSERT rather than EXPECT, so the loop below never indexes past the 31 entries of `rows`.
    ASSERT_EQ (params.size(), 31);

    int floats = 0, choices = 0, bools = 0;

    for (int i = 0; i < params.size(); ++i)
    {
        // Every parameter must carry an ID; the ASSERT stops the test before a null pointer is
        // dereferenced.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), rows[i].id) << "index " << i;
        // A length limit of 100 keeps the host-facing names from being shortened before
        // comparison.
        EXPECT_EQ (withId->getName (100), rows[i].name) << rows[i].id;
        EXPECT_EQ (withId->getVersionHint(), 0);

        // Each cast adds 1 or 0. Float, choice and bool are separate JUCE classes, so the three
        // counts must add up to 31.
        floats += dynamic_cast<juce::AudioParameterFloat*> (params[i]) != nullptr;
        choices += dynamic_cast<juce::AudioParameterChoice*> (params[i]) != nullptr;
        bools += dynamic_cast<juce::AudioParameterBool*> (params[i]) != nullptr;
    }

    EXPECT_EQ (floats, 24);
    EXPECT_EQ (choices, 5);
    EXPECT_EQ (bools, 2);
}

TEST_F (ParameterLayout, EveryRowHasItsKindRangeDefaultAndText)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        // Looked up by ID, so a row missing from the layout fails here instead of shifting later
        // comparisons.
        auto* param = processor.apvts.getParameter (row.id);
        ASSERT_NE (param, nullptr);

        const auto& range = param->getNormalisableRange();
        EXPECT_EQ (range.start, row.min);
        EXPECT_EQ (range.end, row.max);
        EXPECT_EQ (range.interval, row.step);
        // Skews come from a logarithm ratio, so they are compared within a tolerance instead of
        // exactly.
        EXPECT_NEAR (range.skew, row.skew, 5e-7f);
        EXPECT_FALSE (range.symmetricSkew);

        // Skewed defaults come back through the normalised form, so they may be a few ulps off.
        const auto tolerance = std::abs (row.defaultValue) * 2e-7f;
        // The tolerance scales with the value, so a default of 0 must match exactly, while
        // envRel's 60 allows about 1.2e-5.
        EXPECT_NEAR (processor.getParamValue (row.id), row.defaultValue, tolerance);
        EXPECT_NEAR (range.convertFrom0to1 (param->getDefaultValue()), row.defaultValue, tolerance);

        // For freeHz, (110 - 20) / 1980 raised to 0.2890648 gives about 0.5, the normalised point
        // that 110 is stored at.
        const auto expectedNormalised = row.normalisedDefault >= 0.0f
            ? row.normalisedDefault
            : std::pow ((row.defaultValue - row.min) / (row.max - row.min), row.skew);
        EXPECT_NEAR (param->getDefaultValue(), expectedNormalised, 1e-6f);
        // The round trip through the normalised form shows up here; for example, freeHz reads
        // 109.9999924 rather than 110.
        EXPECT_EQ (param->getCurrentValueAsText(), row.defaultText);

        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
        EXPECT_FALSE (param->isOrientationInverted());
        EXPECT_EQ (param->getLabel(), juce::String());
        EXPECT_EQ (param->getCategory(), juce::AudioProcessorParameter::genericParameter);

        switch (row.kind)
        {
            case Kind::Float:  EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr); break;
            case Kind::Bool:   EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr); break;
            case Kind::Choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
                ASSERT_NE (choice, nullptr);
                // Checks both the labels and their order, since the index of each entry is the
                // stored value.
                EXPECT_EQ (choice->choices, choiceTexts.at (row.id));
                break;
            }
        }
    }
}

// Covers the centres of the skewed rows in the table.
TEST (SkewedRange, PutsTheCentreAtHalfway)
{
    const struct { float min, max, centre; } cases[] = {
        { 20.0f, 2000.0f, 200.0f }, { 0.0f, 500.0f, 80.0f }, { 0.0f, 1.0f, 0.35f },
        { 0.1f, 100.0f, 10.0f }, { 10.0f, 1000.0f, 200.0f }, { 500.0f, 20000.0f, 4000.0f },
        { 200.0f, 18000.0f, 2500.0f },
    };

    for (const auto& c : cases)
    {
        const auto range = makeSkewedRange (c.min, c.max, c.centre);
        EXPECT_EQ (range.interval, 0.0f);
        EXPECT_NEAR (range.convertTo0to1 (c.centre), 0.5f, 1e-6f) << c.centre;
        // Exact equality requires the skew to be computed as this same ratio; for example, 20 to
        // 2000 with centre 200 gives log 0.5 / log(180 / 1980) ≈ 0.289, the skew of freeHz.
        EXPECT_EQ (range.skew, std::log (0.5f) / std::log ((c.centre - c.min) / (c.max - c.min)));
    }
}
