#pragma once

#include "engine/FoldingChain.h"

#if defined(__SSE2__)
 #include <emmintrin.h>

// The folding chain for a stereo pair: both channels' values of each stage in one
// register (lanes 0 and 1; lanes 2 and 3 carry zeros nobody reads), so that one
// instruction does the work of two. Each lane performs the same IEEE operations, in
// the same order, as processChainLanes does for its channel alone; the library calls
// (sine, cosine, tanh) and the ring reads stay per channel.
namespace chain_pair
{
typedef float F4 __attribute__ ((vector_size (16)));
typedef int I4 __attribute__ ((vector_size (16)));

inline F4 splat (float v) { return F4 { v, v, v, v }; }
inline F4 pair (float a, float b) { return F4 { a, b, 0.0f, 0.0f }; }
inline bool anyLane (I4 mask) { return (_mm_movemask_ps ((__m128) mask) & 3) != 0; }

inline F4 absLanes (F4 x)
{
    return (F4) _mm_and_ps ((__m128) x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
}

// floorf of each lane. The fold's phases are never -0, the one input where a truncating
// floor and floorf differ in sign; magnitudes from 2^23 up (and NaN) are whole already.
inline F4 floorLanes (F4 t)
{
    const auto truncated = (F4) _mm_cvtepi32_ps (_mm_cvttps_epi32 ((__m128) t));
    const F4 down = truncated > t ? truncated - splat (1.0f) : truncated;
    return absLanes (t) < splat (8388608.0f) ? down : t;
}

inline F4 foldPhase (F4 x)
{
    const auto t = (x + splat (1.0f)) * splat (0.25f);
    return (t - floorLanes (t)) * splat (4.0f);
}

inline F4 triangleFold (F4 x)
{
    const auto t = foldPhase (x);
    return t < splat (2.0f) ? t - splat (1.0f) : splat (3.0f) - t;
}

inline F4 triangleFoldIntegral (F4 x)
{
    const auto t = foldPhase (x);
    const auto half = splat (0.5f);
    return t < splat (2.0f) ? half * t * t - t
                            : ((splat (3.0f) * t) - (half * t) * t) - splat (4.0f);
}

inline F4 polyBlep (F4 t, F4 dt)
{
    const auto one = splat (1.0f);
    const auto u = t / dt;
    const auto rising = (u + u - u * u) - one;
    const auto w = (t - one) / dt;
    const auto falling = ((w * w + w) + w) + one;
    return t < dt ? rising : (t > one - dt ? falling : splat (0.0f));
}

// Both channels' states of one kind of folder, lane by lane.
struct AdaaPair
{
    F4 x1, triF1, sinG1;

    AdaaPair (const AdaaState& a, const AdaaState& b)
        : x1 (pair (a.x1, b.x1)), triF1 (pair (a.triF1, b.triF1)), sinG1 (pair (a.sinG1, b.sinG1))
    {
    }

    void store (AdaaState& a, AdaaState& b) const
    {
        a = { x1[0], triF1[0], sinG1[0] };
        b = { x1[1], triF1[1], sinG1[1] };
    }

    F4 processTriangle (F4 x)
    {
        const auto d = x - x1;
        const auto F = triangleFoldIntegral (x);
        auto y = (F - triF1) / d;
        const I4 near = absLanes (d) < splat (1e-4f);

        if (anyLane (near))
            y = near ? triangleFold ((x1 + x) * splat (0.5f)) : y;

        x1 = x;
        triF1 = F;
        return y;
    }

    // The triangle and sine folds crossfaded by shape; G holds the sine antiderivative at u.
    F4 processTriangleSine (F4 u, F4 G, float shape)
    {
        const auto d = u - x1;
        const auto F = triangleFoldIntegral (u);
        auto tri = (F - triF1) / d;
        auto sine = (G - sinG1) / d;
        const I4 near = absLanes (d) < splat (1e-4f);

        if (anyLane (near))
        {
            const auto m = (u + x1) * splat (0.5f);
            tri = near ? triangleFold (m) : tri;

            for (int c = 0; c < 2; ++c)
                if (near[c] != 0)
                    sine[c] = std::sin (m[c] * halfPi);
        }

        x1 = u;
        triF1 = F;
        sinG1 = G;
        return (sine - tri) * splat (shape) + tri;
    }
};

inline F4 oscillator (int waveform, F4 p, float dt)
{
    switch (waveform)
    {
        case oscSine:     return pair (std::sin (p[0] * twoPi), std::sin (p[1] * twoPi));
        case oscTriangle: return splat (1.0f) - absLanes (p - splat (0.5f)) * splat (4.0f);
        case oscSaw:      return (p * splat (2.0f) - splat (1.0f)) - polyBlep (p, splat (dt));
        default:          break;
    }

    const auto q = p < splat (0.5f) ? splat (1.0f) : splat (-1.0f);
    auto p2 = p + splat (0.5f);
    p2 = p2 >= splat (1.0f) ? p2 - splat (1.0f) : p2;
    return (polyBlep (p, splat (dt)) + q) - polyBlep (p2, splat (dt));
}

inline F4 dcBlock (F4 x, F4& x1, F4& y1, F4 r)
{
    const auto y = r * y1 + (x - x1);
    x1 = x;
    y1 = y;
    return y;
}

inline F4 onePole (F4 x, F4 y, float c) { return (x - y) * splat (c) + y; }
} // namespace chain_pair

// The chain memory of channels 0 and 1 (everything but the delay rings), lane c for
// channel c, held here for a run of samples and written back to the channels after it.
struct ChainPairState
{
    chain_pair::AdaaPair mod, fold, fbFolder;
    chain_pair::F4 fb, modOut, dcX1, dcY1, dcR, toneLp, fbToneLp, fbX1, fbY1, fbR;

    ChainPairState (const ChannelState& a, const ChannelState& b)
        : mod (a.modAdaa, b.modAdaa), fold (a.foldAdaa, b.foldAdaa), fbFolder (a.fbAdaa, b.fbAdaa)
    {
        using chain_pair::pair;
        fb = pair (a.fb, b.fb);
        modOut = pair (a.modOut, b.modOut);
        dcX1 = pair (a.dc.x1, b.dc.x1);
        dcY1 = pair (a.dc.y1, b.dc.y1);
        dcR = pair (a.dc.r, b.dc.r);
        toneLp = pair (a.toneLp, b.toneLp);
        fbToneLp = pair (a.fbToneLp, b.fbToneLp);
        fbX1 = pair (a.fbDc.x1, b.fbDc.x1);
        fbY1 = pair (a.fbDc.y1, b.fbDc.y1);
        fbR = pair (a.fbDc.r, b.fbDc.r);
    }

    void store (ChannelState& a, ChannelState& b) const
    {
        mod.store (a.modAdaa, b.modAdaa);
        fold.store (a.foldAdaa, b.foldAdaa);
        fbFolder.store (a.fbAdaa, b.fbAdaa);
        ChannelState* const states[2] = { &a, &b };

        for (int c = 0; c < 2; ++c)
        {
            auto& s = *states[c];
            s.fb = fb[c];
            s.modOut = modOut[c];
            s.dc.x1 = dcX1[c];
            s.dc.y1 = dcY1[c];
            s.toneLp = toneLp[c];
            s.fbToneLp = fbToneLp[c];
            s.fbDc.x1 = fbX1[c];
            s.fbDc.y1 = fbY1[c];
        }
    }
};

// One oversampled sample of channels 0 and 1 through the folding chain, with the same
// results as processChainLanes<2>; a and b hold the delay rings, x their inputs, which
// receive their wet outputs. For frames with the sine fold on (f.foldSine).
inline void processChainPair (ChainPairState& st, ChannelState& a, ChannelState& b, float (&x)[2],
                              const ChainFrame& f)
{
    using namespace chain_pair;
    const auto in = pair (x[0], x[1]);

    // Modulation folder.
    auto p = F4 { 0.0f, 1.0f, 0.0f, 0.0f } * splat (f.stereo) + splat (f.p0);
    p = p >= splat (1.0f) ? p - splat (1.0f) : p;
    const auto osc = oscillator (f.waveform, p, f.dt);
    const auto u = ((in * splat (f.srcInput) + osc * splat (f.srcOsc)) + splat (f.fbAmt) * st.fb)
                   * splat (f.modDrive);
    const auto m = st.mod.processTriangle (u);
    st.modOut = m;

    // Modulated delay.
    const auto clamped = m < splat (-1.0f) ? splat (-1.0f) : (splat (1.0f) < m ? splat (1.0f) : m);
    const auto dly = ((splat (f.idx) * splat (0.98f)) * clamped + splat (1.0f)) * splat (f.delay0);
    ChannelState* const states[2] = { &a, &b };
    DelayTaps taps[2];

    for (int c = 0; c < 2; ++c)
    {
        auto& s = *states[c];
        s.pmDelay[(size_t) s.writePos] = x[c];
        taps[c] = modulatedDelayTaps (s, dly[c]);

        if (++s.writePos == s.delaySize)
            s.writePos = 0;
    }

    const auto ym1 = pair (taps[0].ym1, taps[1].ym1), y0 = pair (taps[0].y0, taps[1].y0);
    const auto y1 = pair (taps[0].y1, taps[1].y1), y2 = pair (taps[0].y2, taps[1].y2);
    const auto t = pair (taps[0].t, taps[1].t);
    const auto c3 = ((y0 * splat (1.5f) - ym1 * splat (0.5f)) - y1 * splat (1.5f)) + y2 * splat (0.5f);
    const auto c2 = ((ym1 - y0 * splat (2.5f)) + y1 * splat (2.0f)) - y2 * splat (0.5f);
    const auto c1 = y1 * splat (0.5f) - ym1 * splat (0.5f);
    auto y = ((c3 * t + c2) * t + c1) * t + y0;

    if (f.carrier > 1e-4f)
    {
        // With the index closed one sine serves both channels (see processChainLanes).
        const auto indexClosed = f.idx4Pi == 0.0f;
        const auto closedSine = indexClosed ? std::sin (f.carrierArg0) : 0.0f;
        F4 carrierSine {};

        for (int c = 0; c < 2; ++c)
            carrierSine[c] = indexClosed && std::isfinite (m[c]) ? closedSine
                                                                 : std::sin (m[c] * f.idx4Pi + f.carrierArg0);

        y = (carrierSine * splat (f.carrierLevel) - y) * splat (f.carrier) + y;
    }

    // Main folder, DC blocker and tone.
    const auto v = y * splat (f.foldDrive) + splat (f.symmetry);
    const auto G = pair (primitives_detail::sineFoldIntegral (v[0]), primitives_detail::sineFoldIntegral (v[1]));
    const auto z = st.fold.processTriangleSine (v, G, f.shape);
    st.toneLp = chain_pair::onePole (dcBlock (z, st.dcX1, st.dcY1, st.dcR), st.toneLp, f.toneCoef);

    // Feedback path, heard by the modulation folder on the next sample.
    const auto fbFolded = st.fbFolder.processTriangle (st.toneLp * splat (f.fbDrive));
    st.fbToneLp = chain_pair::onePole (fbFolded, st.fbToneLp, f.fbToneCoef);
    const auto g = dcBlock (st.fbToneLp, st.fbX1, st.fbY1, st.fbR);

    if (f.saturateFeedback)
        for (int c = 0; c < 2; ++c)
            st.fb[c] = std::tanh (g[c]);

    x[0] = st.toneLp[0];
    x[1] = st.toneLp[1];
}
#endif
