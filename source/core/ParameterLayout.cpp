/*
 * Builds the plug-in's parameter list. Each helper wraps one framework parameter type with a
 * version-0 ID and appends it to a shared vector. createParameterLayout calls the helpers in the
 * order the parameters should be listed, then hands the whole vector to the layout.
 * makeSkewedRange supplies continuous ranges whose chosen centre sits at mid-travel.
 */
#include "core/ParameterLayout.h"

#include <cmath>

// The framework maps a normalised p to min + (max - min) * p^(1/skew), so skew = log 0.5 /
// log((centre - min) / (max - min)) sends p = 0.5 to centre. For freeHz (20 to 2000, centre 200),
// 180 / 1980 ≈ 0.0909, so skew ≈ -0.693 / -2.398 ≈ 0.289. A centre at the midpoint gives skew 1,
// which is linear. The centre must lie strictly between min and max for the skew to be finite and
// positive. Interval 0 leaves the range unstepped.
juce::NormalisableRange<float> makeSkewedRange (float min, float max, float centre)
{
    const auto skew = std::log (0.5f) / std::log ((centre - min) / (max - min));
    return { min, max, 0.0f, skew };
}

namespace
{
using Params = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

// The vector keeps the order of these calls, and that order is the one hosts list the parameters
// in.
void addFloat (Params& params, const char* id, const char* name,
               juce::NormalisableRange<float> range, float defaultValue)
{
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                                    range, defaultValue));
}

// Stepped and unskewed. For example, inTrim moves in steps of 0.1 between -24 and 24.
void addLinear (Params& params, const char* id, const char* name,
                float min, float max, float step, float defaultValue)
{
    addFloat (params, id, name, { min, max, step }, defaultValue);
}

void addChoice (Params& params, const char* id, const char* name,
                const juce::StringArray& choices, int defaultIndex)
{
    params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name,
                                                                     choices, defaultIndex));
}

void addBool (Params& params, const char* id, const char* name, bool defaultValue)
{
    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name,
                                                                   defaultValue));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Params p;

    addLinear (p, "inTrim", "In Trim", -24.0f, 24.0f, 0.1f, 0.0f);
    addLinear (p, "outTrim", "Out Trim", -24.0f, 24.0f, 0.1f, 0.0f);
    addLinear (p, "dryWet", "Dry/Wet", 0.0f, 1.0f, 0.01f, 0.5f);
    // The default index 2 selects "4X".
    addChoice (p, "oversample", "Oversample", { "OFF", "2X", "4X" }, 2);
    addBool   (p, "masterBypass", "Bypass", false);
    addChoice (p, "pitchMode", "Pitch Mode", { "TRACK", "MIDI", "FREE" }, 0);
    // A skewed default need not be the centre. freeHz is centred on 200 but starts at 110, while
    // tone starts at its centre, mid-travel.
    addFloat  (p, "freeHz", "Free Hz", makeSkewedRange (20.0f, 2000.0f, 200.0f), 110.0f);
    addFloat  (p, "glide", "Glide", makeSkewedRange (0.0f, 500.0f, 80.0f), 0.0f);
    addChoice (p, "oscWave", "Osc Wave", { "SINE", "TRI", "SAW", "SQUARE" }, 2);
    addChoice (p, "oscRatio", "Osc Ratio",
               { "0.25", "0.5", "0.75", "1", "1.5", "2", "3", "4", "5", "6", "7", "8" }, 6);
    addLinear (p, "oscFine", "Osc Fine", -100.0f, 100.0f, 1.0f, 1.0f);
    addBool   (p, "oscSync", "Osc Sync", false);
    addChoice (p, "oscDiv", "Osc Div", { "1/1", "1/2", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T" }, 2);
    addLinear (p, "srcOsc", "Src Osc", 0.0f, 1.0f, 0.01f, 0.35f);
    addLinear (p, "srcInput", "Src Input", 0.0f, 1.0f, 0.01f, 0.0f);
    addLinear (p, "modFold", "Mod Fold", 0.0f, 1.0f, 0.01f, 0.5f);
    addFloat  (p, "pmIndex", "PM Index", makeSkewedRange (0.0f, 1.0f, 0.35f), 0.3f);
    addLinear (p, "carrier", "Carrier", 0.0f, 1.0f, 0.01f, 0.5f);
    addLinear (p, "envToIndex", "Env>Index", -1.0f, 1.0f, 0.01f, -0.64f);
    addFloat  (p, "envAtk", "Env Atk", makeSkewedRange (0.1f, 100.0f, 10.0f), 1.0f);
    addFloat  (p, "envRel", "Env Rel", makeSkewedRange (10.0f, 1000.0f, 200.0f), 60.0f);
    addLinear (p, "stereo", "Stereo", 0.0f, 180.0f, 1.0f, 60.0f);
    addFloat  (p, "folds", "Folds", makeSkewedRange (0.0f, 1.0f, 0.35f), 0.125f);
    addLinear (p, "shape", "Shape", 0.0f, 1.0f, 0.01f, 0.25f);
    addLinear (p, "symmetry", "Symmetry", -1.0f, 1.0f, 0.01f, 0.0f);
    addLinear (p, "envToFold", "Env>Fold", -1.0f, 1.0f, 0.01f, 0.0f);
    addFloat  (p, "tone", "Tone", makeSkewedRange (500.0f, 20000.0f, 4000.0f), 4000.0f);
    addLinear (p, "fbAmount", "Feedback", 0.0f, 1.0f, 0.01f, 0.0f);
    addFloat  (p, "fbTone", "Fb Tone", makeSkewedRange (200.0f, 18000.0f, 2500.0f), 4000.0f);
    addLinear (p, "fbFold", "Fb Fold", 0.0f, 1.0f, 0.01f, 0.0f);
    addLinear (p, "drift", "Drift", 0.0f, 1.0f, 0.01f, 0.0f);

    // The layout takes ownership of every parameter, since each unique_ptr can only be moved out
    // of the vector.
    return { p.begin(), p.end() };
}
