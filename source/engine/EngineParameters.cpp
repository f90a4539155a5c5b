/*
 * Turns parameter IDs into raw value pointers, and turns a few settings into what the audio code
 * uses: a note number into Hz, a base pitch held to 20..4000 Hz, a glide time into a per-sample
 * smoothing coefficient, and a tempo plus a division index into an oscillator rate.
 */
#include "engine/EngineParameters.h"

#include <algorithm>
#include <cmath>

EngineParameterRefs::EngineParameterRefs (juce::AudioProcessorValueTreeState& state)
    : inTrim (state.getRawParameterValue ("inTrim")),
      outTrim (state.getRawParameterValue ("outTrim")),
      dryWet (state.getRawParameterValue ("dryWet")),
      oversample (state.getRawParameterValue ("oversample")),
      masterBypass (state.getRawParameterValue ("masterBypass")),
      pitchMode (state.getRawParameterValue ("pitchMode")),
      freeHz (state.getRawParameterValue ("freeHz")),
      glide (state.getRawParameterValue ("glide")),
      oscWave (state.getRawParameterValue ("oscWave")),
      oscRatio (state.getRawParameterValue ("oscRatio")),
      oscFine (state.getRawParameterValue ("oscFine")),
      oscSync (state.getRawParameterValue ("oscSync")),
      oscDiv (state.getRawParameterValue ("oscDiv")),
      srcOsc (state.getRawParameterValue ("srcOsc")),
      srcInput (state.getRawParameterValue ("srcInput")),
      modFold (state.getRawParameterValue ("modFold")),
      pmIndex (state.getRawParameterValue ("pmIndex")),
      carrier (state.getRawParameterValue ("carrier")),
      envToIndex (state.getRawParameterValue ("envToIndex")),
      envAtk (state.getRawParameterValue ("envAtk")),
      envRel (state.getRawParameterValue ("envRel")),
      stereo (state.getRawParameterValue ("stereo")),
      folds (state.getRawParameterValue ("folds")),
      shape (state.getRawParameterValue ("shape")),
      symmetry (state.getRawParameterValue ("symmetry")),
      envToFold (state.getRawParameterValue ("envToFold")),
      tone (state.getRawParameterValue ("tone")),
      fbAmount (state.getRawParameterValue ("fbAmount")),
      fbTone (state.getRawParameterValue ("fbTone")),
      fbFold (state.getRawParameterValue ("fbFold")),
      drift (state.getRawParameterValue ("drift"))
{
    // Every ID above belongs to the layout; a typo would leave a null pointer here.
    jassert (inTrim != nullptr && drift != nullptr);
}

float midiNoteToHz (int noteNumber)
{
    // Note 69 is the reference: note 69 gives 440 Hz, note 81 (one octave up) gives 880 Hz, and
    // note 57 gives 220 Hz.
    return (float) (440.0 * std::pow (2.0, (double) (noteNumber - 69) / 12.0));
}

float clampBasePitch (float hz)
{
    return hz < 20.0f ? 20.0f : std::min (hz, 4000.0f);
}

float glideCoefficient (float glideMs, double osRate)
{
    // Times at or below 0.01 ms count as no glide, and returning 1 makes the one-pole step land on
    // its target at once.
    if (glideMs <= 0.01f)
        return 1.0f;

    // The time constant is in oversampled samples. 10 ms at 96 kHz is 960 samples, so the
    // coefficient is 1 - exp(-1/960), about 0.00104.
    return 1.0f - std::exp ((float) (-1.0 / ((double) glideMs * 0.001 * osRate)));
}

float tempoSyncRate (double bpm, int divisionIndex)
{
    // An index outside the table takes the table's nearest end, so an out-of-range choice still
    // reads a valid entry.
    const auto index = juce::jlimit (0, (int) syncBeatsTable.size() - 1, divisionIndex);
    // Beats per second divided by beats per cycle gives cycles per second. At 120 BPM, 1 beat per
    // cycle is 2 Hz and 4 beats per cycle is 0.5 Hz.
    return (float) (bpm / 60.0) / syncBeatsTable[(size_t) index];
}
