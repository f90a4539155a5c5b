#pragma once

#include "engine/Primitives.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

// The oversampled-rate smoothers' values for one oversampled sample.
struct ChainSmootherValues
{
    float srcOsc, srcInput, fbAmount, modFold, pmIndex, envToIndex, carrier, stereo,
          envToFold, folds, shape, symmetry, fbFold;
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

    // Work that no output can hear may be left out. Clear saturateFeedback only while the
    // next sample's feedback amount is exactly 0: the stale value it leaves is then only
    // ever multiplied by that 0 (the sign of the zero product never reaches the folder's
    // output). Clear foldSine only while shape is exactly 0, and bring the folders' sine
    // memories up to date with catchUpSineFold before shape can move again.
    bool saturateFeedback = true;
    bool foldSine = true;
};

// Waveforms selectable by "oscWave"; any index beyond SAW plays the square.
enum OscWaveform { oscSine = 0, oscTriangle = 1, oscSaw = 2 };

// Per oversampled sample and channel, so defined here where the chain inlines them.

// One sample of the band-limited oscillator at phase p (0 <= p < 1).
inline float oscillatorSample (int waveform, float p, float dt)
{
    switch (waveform)
    {
        case oscSine:     return std::sin (p * twoPi);
        case oscTriangle: return 1.0f - std::abs (p - 0.5f) * 4.0f;
        case oscSaw:      return (p * 2.0f - 1.0f) - polyBlep (p, dt);
        default:          break;
    }

    const auto q = p < 0.5f ? 1.0f : -1.0f;
    auto p2 = p + 0.5f;

    if (p2 >= 1.0f)
        p2 -= 1.0f;

    return (polyBlep (p, dt) + q) - polyBlep (p2, dt);
}

// Four-point Catmull-Rom interpolation between y0 (t = 0) and y1 (t = 1).
inline float catmullRom (float ym1, float y0, float y1, float y2, float t)
{
    const auto c3 = ((y0 * 1.5f - ym1 * 0.5f) - y1 * 1.5f) + y2 * 0.5f;
    const auto c2 = ((ym1 - y0 * 2.5f) + y1 * 2.0f) - y2 * 0.5f;
    const auto c1 = y1 * 0.5f - ym1 * 0.5f;
    return ((c3 * t + c2) * t + c1) * t + y0;
}

namespace chain_detail
{
// Same result as a remainder for the tap indices, which stay within one ring length
// of the ring (-1 to size + 2), without four integer divisions per sample.
inline int wrapIndex (int i, int size)
{
    return i < 0 ? i + size : (i >= size ? i - size : i);
}

inline float crossfadeFolds (TriangleSine folded, float shape)
{
    return (folded.sine - folded.tri) * shape + folded.tri;
}

// The main folder while shape is 0. The crossfade (sine - tri) * 0 + tri gives tri
// itself, bit for bit, unless tri is -0 (where the sign of the zero product decides)
// or NaN; only those take the sine fold, from the memory the skipped steps left behind.
inline float foldWithoutSine (AdaaState& folder, float v, float shape)
{
    const auto before = folder;
    const auto tri = folder.processTriangle (v);

    if (! std::isnan (tri) && ! (tri == 0.0f && std::signbit (tri)))
        return tri;

    folder = before;
    folder.sinG1 = primitives_detail::sineFoldIntegral (before.x1);
    return crossfadeFolds (folder.processTriangleSine (v), shape);
}
} // namespace chain_detail

// The four ring samples around a read position and the position's fraction.
struct DelayTaps
{
    float ym1, y0, y1, y2, t;
};

// The taps of the phase-modulation ring delaySamples behind the slot just written.
inline DelayTaps modulatedDelayTaps (const ChannelState& s, float delaySamples)
{
    using chain_detail::wrapIndex;
    const auto size = s.delaySize;
    auto r = (float) s.writePos - delaySamples;

    while (r < 0.0f)
        r += (float) size;

    // A NaN delay (from a parameter a host sent as NaN) must not index outside the ring.
    if (std::isnan (r))
        r = 0.0f;

    const auto i0 = (int) r;
    const auto t = r - (float) i0;
    const auto* ring = s.pmDelay.data();

    if (i0 >= 1 && i0 + 2 < size) // all four taps inside the ring, as nearly always
        return { ring[i0 - 1], ring[i0], ring[i0 + 1], ring[i0 + 2], t };

    return { ring[wrapIndex (i0 - 1, size)], ring[wrapIndex (i0, size)],
             ring[wrapIndex (i0 + 1, size)], ring[wrapIndex (i0 + 2, size)], t };
}

// Reads the phase-modulation ring delaySamples behind the slot just written.
inline float readModulatedDelay (const ChannelState& s, float delaySamples)
{
    const auto taps = modulatedDelayTaps (s, delaySamples);
    return catmullRom (taps.ym1, taps.y0, taps.y1, taps.y2, taps.t);
}

// Runs one oversampled sample of `lanes` adjacent channels (the first is firstChannel,
// which selects the stereo phase offset) through the folding chain; x holds their input
// samples and receives their wet outputs. The channels go through each stage side by
// side, so that the processor works on their independent chains at the same time; each
// channel's arithmetic is the same, in the same order, as when it runs alone.
template <size_t lanes>
inline void processChainLanes (ChannelState* const (&states)[lanes], float (&x)[lanes], int firstChannel,
                               const ChainFrame& f)
{
    float m[lanes], y[lanes];

    // Modulation folder: its output moves the delay time and the carrier phase.
    for (size_t c = 0; c < lanes; ++c)
    {
        auto& s = *states[c];
        auto p = (float) (firstChannel + (int) c) * f.stereo + f.p0;

        if (p >= 1.0f)
            p -= 1.0f;

        const auto osc = oscillatorSample (f.waveform, p, f.dt);
        const auto u = ((x[c] * f.srcInput + osc * f.srcOsc) + f.fbAmt * s.fb) * f.modDrive;
        m[c] = s.modAdaa.processTriangle (u);
        s.modOut = m[c];
    }

    for (size_t c = 0; c < lanes; ++c)
    {
        auto& s = *states[c];
        s.pmDelay[(size_t) s.writePos] = x[c];
        const auto dly = ((f.idx * 0.98f) * std::clamp (m[c], -1.0f, 1.0f) + 1.0f) * f.delay0;
        y[c] = readModulatedDelay (s, dly);

        if (++s.writePos == s.delaySize)
            s.writePos = 0;
    }

    if (f.carrier > 1e-4f)
    {
        // With the index closed the modulation cannot move the carrier's phase: the
        // argument is carrierArg0 itself, bit for bit, so one sine serves every channel.
        const auto indexClosed = f.idx4Pi == 0.0f;
        const auto closedSine = indexClosed ? std::sin (f.carrierArg0) : 0.0f;

        for (size_t c = 0; c < lanes; ++c)
        {
            const auto carrierSine = indexClosed && std::isfinite (m[c]) ? closedSine
                                                                          : std::sin (m[c] * f.idx4Pi + f.carrierArg0);
            y[c] = (carrierSine * f.carrierLevel - y[c]) * f.carrier + y[c];
        }
    }

    float v[lanes], sineIntegral[lanes];

    for (size_t c = 0; c < lanes; ++c)
    {
        v[c] = y[c] * f.foldDrive + f.symmetry;

        // The library calls of all channels together, before the values that would have
        // to be kept across them exist.
        if (f.foldSine)
            sineIntegral[c] = primitives_detail::sineFoldIntegral (v[c]);
    }

    for (size_t c = 0; c < lanes; ++c)
    {
        auto& s = *states[c];
        const auto z = f.foldSine ? chain_detail::crossfadeFolds (s.foldAdaa.processTriangleSine (v[c], sineIntegral[c]), f.shape)
                                  : chain_detail::foldWithoutSine (s.foldAdaa, v[c], f.shape);

        s.toneLp = onePole (s.dc.process (z), s.toneLp, f.toneCoef);
    }

    // Feedback path, heard by the modulation folder on the next sample.
    for (size_t c = 0; c < lanes; ++c)
    {
        auto& s = *states[c];
        const auto fbFolded = s.fbAdaa.processTriangle (s.toneLp * f.fbDrive);
        s.fbToneLp = onePole (fbFolded, s.fbToneLp, f.fbToneCoef);
        const auto g = s.fbDc.process (s.fbToneLp);

        if (f.saturateFeedback)
            s.fb = std::tanh (g);

        x[c] = s.toneLp;
    }
}

// Runs one oversampled sample of one channel through the folding chain and
// returns the wet output; channel selects the stereo phase offset.
inline float processChainChannel (ChannelState& s, float x, int channel, const ChainFrame& f)
{
    ChannelState* const state[1] = { &s };
    float sample[1] = { x };
    processChainLanes<1> (state, sample, channel, f);
    return sample[0];
}

// After samples run without the sine fold: the main folder's sine memory is a function
// of its last input alone, so it is recomputed from it, as the skipped steps would have.
inline void catchUpSineFold (ChannelState& s)
{
    s.foldAdaa.sinG1 = primitives_detail::sineFoldIntegral (s.foldAdaa.x1);
}
