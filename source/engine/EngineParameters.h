#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The raw parameter values the engine reads once per block. Looked up by ID once,
// at construction, so the audio thread never searches the tree by name.
struct EngineParameterRefs
{
    explicit EngineParameterRefs (juce::AudioProcessorValueTreeState& state);

    std::atomic<float>* inTrim;
    std::atomic<float>* outTrim;
    std::atomic<float>* dryWet;
    std::atomic<float>* oversample;
    std::atomic<float>* masterBypass;
    std::atomic<float>* pitchMode;
    std::atomic<float>* freeHz;
    std::atomic<float>* glide;
    std::atomic<float>* oscWave;
    std::atomic<float>* oscRatio;
    std::atomic<float>* oscFine;
    std::atomic<float>* oscSync;
    std::atomic<float>* oscDiv;
    std::atomic<float>* srcOsc;
    std::atomic<float>* srcInput;
    std::atomic<float>* modFold;
    std::atomic<float>* pmIndex;
    std::atomic<float>* carrier;
    std::atomic<float>* envToIndex;
    std::atomic<float>* envAtk;
    std::atomic<float>* envRel;
    std::atomic<float>* stereo;
    std::atomic<float>* folds;
    std::atomic<float>* shape;
    std::atomic<float>* symmetry;
    std::atomic<float>* envToFold;
    std::atomic<float>* tone;
    std::atomic<float>* fbAmount;
    std::atomic<float>* fbTone;
    std::atomic<float>* fbFold;
    std::atomic<float>* drift;
};

// Oscillator rate multipliers, indexed by "oscRatio".
constexpr std::array<float, 12> oscRatioTable { 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f,
                                                3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f };

// Beats per oscillator cycle when synced to the tempo, indexed by "oscDiv".
constexpr std::array<float, 8> syncBeatsTable { 4.0f, 2.0f, 1.0f, 0.6667f,
                                                0.5f, 0.3333f, 0.25f, 0.1667f };

// Oversampling factor (1, 2, 4) and number of 2x stages (0, 1, 2) of a choice index.
inline int oversamplingFactor (int index) { return index == 2 ? 4 : (index == 1 ? 2 : 1); }
inline int oversamplingStages (int index) { return index == 2 ? 2 : (index == 1 ? 1 : 0); }

// Equal-tempered frequency of a MIDI note, A4 = 440 Hz.
float midiNoteToHz (int noteNumber);

// Keeps the base pitch in the range the oscillator is designed for.
float clampBasePitch (float hz);

// One-pole glide coefficient per oversampled sample; 1 means no glide.
float glideCoefficient (float glideMs, double osRate);

// Oscillator rate locked to the tempo.
float tempoSyncRate (double bpm, int divisionIndex);
