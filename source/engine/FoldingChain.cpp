/*
 * Runs one oversampled sample of one channel through the folding chain. An oscillator, offset in
 * phase per channel, is mixed with the input and the last feedback, then folded. The folded value
 * moves the read position of a phase-modulation ring and the phase of an optional carrier sine.
 * The delayed signal is then folded again, DC-blocked and low-passed. A tanh-bounded feedback
 * value is stored in ChannelState for the next call.
 */
#include "engine/FoldingChain.h"

#include <algorithm>
#include <cmath>

float oscillatorSample (int waveform, float p, float dt)
{
    switch (waveform)
    {
        case oscSine:     return std::sin (p * twoPi);
        // The triangle is -1 at p = 0, rises to 1 at p = 0.5 and falls back to -1 at p = 1.
        case oscTriangle: return 1.0f - std::abs (p - 0.5f) * 4.0f;
        case oscSaw:      return (p * 2.0f - 1.0f) - polyBlep (p, dt);
        default:          break;
    }

    // Any waveform index other than 0, 1 or 2 plays this square. It is +1 in the first half of the
    // cycle and -1 in the second, and the two residuals smooth its edges at p = 0 and p = 0.5.
    const auto q = p < 0.5f ? 1.0f : -1.0f;
    auto p2 = p + 0.5f;

    if (p2 >= 1.0f)
        p2 -= 1.0f;

    return (polyBlep (p, dt) + q) - polyBlep (p2, dt);
}

float catmullRom (float ym1, float y0, float y1, float y2, float t)
{
    const auto c3 = ((y0 * 1.5f - ym1 * 0.5f) - y1 * 1.5f) + y2 * 0.5f;
    const auto c2 = ((ym1 - y0 * 2.5f) + y1 * 2.0f) - y2 * 0.5f;
    const auto c1 = y1 * 0.5f - ym1 * 0.5f;
    return ((c3 * t + c2) * t + c1) * t + y0;
}

namespace
{
// Same result as a remainder for the tap indices, which stay within one ring length
// of the ring (-1 to size + 2), without four integer divisions per sample.
int wrapIndex (int i, int size)
{
    return i < 0 ? i + size : (i >= size ? i - size : i);
}
} // namespace

float readModulatedDelay (const ChannelState& s, float delaySamples)
{
    const auto size = s.delaySize;
    auto r = (float) s.writePos - delaySamples;

    while (r < 0.0f)
        r += (float) size;

    const auto i0 = (int) r;
    const auto t = r - (float) i0;
    const auto* ring = s.pmDelay.data();

    return catmullRom (ring[wrapIndex (i0 - 1, size)], ring[wrapIndex (i0, size)],
                       ring[wrapIndex (i0 + 1, size)], ring[wrapIndex (i0 + 2, size)], t);
}

float processChainChannel (ChannelState& s, float x, int channel, const ChainFrame& f)
{
    auto p = (float) channel * f.stereo + f.p0;

    // One wrap is enough while p0 and stereo each stay below 1. For example, p0 = 0.8 and stereo =
    // 0.5 on channel 1 give 1.3, which wraps to 0.3.
    if (p >= 1.0f)
        p -= 1.0f;

    const auto osc = oscillatorSample (f.waveform, p, f.dt);

    // Modulation folder: its output moves the delay time and the carrier phase.
    const auto u = ((x * f.srcInput + osc * f.srcOsc) + f.fbAmt * s.fb) * f.modDrive;
    const auto m = s.modAdaa.processTriangle (u);
    s.modOut = m;

    // The input is written before the read, so a delay of 0 returns this very sample; writePos
    // advances only after the read.
    s.pmDelay[(size_t) s.writePos] = x;
    // With idx = 0.5 and delay0 = 100, m = 1 gives 149 samples and m = -1 gives 51.
    const auto dly = ((f.idx * 0.98f) * std::clamp (m, -1.0f, 1.0f) + 1.0f) * f.delay0;
    auto y = readModulatedDelay (s, dly);

    if (++s.writePos == s.delaySize)
        s.writePos = 0;

    if (f.carrier > 1e-4f)
        y = (std::sin (m * f.idx4Pi + f.carrierArg0) * f.carrierLevel - y) * f.carrier + y;

    const auto v = y * f.foldDrive + f.symmetry;
    const auto folded = s.foldAdaa.processTriangleSine (v);
    const auto z = (folded.sine - folded.tri) * f.shape + folded.tri;

    s.toneLp = onePole (s.dc.process (z), s.toneLp, f.toneCoef);

    // Feedback path, heard by the modulation folder on the next sample.
    const auto fbFolded = s.fbAdaa.processTriangle (s.toneLp * f.fbDrive);
    s.fbToneLp = onePole (fbFolded, s.fbToneLp, f.fbToneCoef);
    s.fb = std::tanh (s.fbDc.process (s.fbToneLp));

    return s.toneLp;
}
