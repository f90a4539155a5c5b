#pragma once

#include "engine/Primitives.h"

// Values fixed for one block (or one slice of it) of the oversampled chain.
struct ChainSettings
{
    float basePitch = 110.0f;
    float glideCoef = 1.0f;
    float oscRatio = 1.0f;
    bool sync = false;
    float syncRate = 2.0f;
    float toneCoef = 1.0f;
    float fbToneCoef = 1.0f;
    int factor = 1;
    int stages = 0;
    int waveform = 0;
    float delay0 = 0.0f;  // nominal modulation delay in oversampled samples
    float invRate = 0.0f; // 1 / oversampled rate
};

// Values of one oversampled sample that every channel shares.
struct ChainFrame
{
    int waveform = 0;
    float p0 = 0.0f;     // oscillator phase of channel 0
    float dt = 0.0f;     // oscillator phase increment
    float stereo = 0.0f; // phase offset of channel 1, in cycles
    float srcInput = 0.0f;
    float srcOsc = 0.0f;
    float fbAmt = 0.0f;
    float modDrive = 1.0f;
    float idx = 0.0f;
    float delay0 = 0.0f;
    float carrier = 0.0f;
    float carrierLevel = 0.0f;
    float carrierArg0 = 0.0f;
    float idx4Pi = 0.0f;
    float foldDrive = 1.0f;
    float symmetry = 0.0f;
    float shape = 0.0f;
    float toneCoef = 1.0f;
    float fbToneCoef = 1.0f;
    float fbDrive = 1.0f;
};

// Waveforms selectable by "oscWave"; any index beyond SAW plays the square.
enum OscWaveform { oscSine = 0, oscTriangle = 1, oscSaw = 2 };

// One sample of the band-limited oscillator at phase p (0 <= p < 1).
float oscillatorSample (int waveform, float p, float dt);

// Four-point Catmull-Rom interpolation between y0 (t = 0) and y1 (t = 1).
float catmullRom (float ym1, float y0, float y1, float y2, float t);

// Reads the phase-modulation ring delaySamples behind the slot just written.
float readModulatedDelay (const ChannelState& s, float delaySamples);

// Runs one oversampled sample of one channel through the folding chain and
// returns the wet output; channel selects the stereo phase offset.
float processChainChannel (ChannelState& s, float x, int channel, const ChainFrame& f);
