#pragma once

#include <cmath>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// Folding curves, their anti-aliased forms and the small filters the engine shares.
// Single precision throughout, as the engine's sample loops are.

constexpr float halfPi = 1.5707964f;
constexpr float twoPi  = 6.2831855f;
constexpr float fourPi = 12.566371f;

// Periodic triangle fold: period 4, range -1..1, the identity on -1..1.
float triangleFold (float x);

// Antiderivative of triangleFold: continuous, period 4, 0 at -1 and 1.
float triangleFoldIntegral (float x);

// Residual that band-limits the jump of a saw or square at phase 0.
float polyBlep (float t, float dt);

struct TriangleSine
{
    float tri = 0.0f;
    float sine = 0.0f;
};

// Memory of a first-order antiderivative anti-aliased folder.
struct AdaaState
{
    float x1 = 0.0f;
    float triF1 = 0.0f;
    float sinG1 = 0.0f;

    float processTriangle (float x);
    TriangleSine processTriangleSine (float u);

    // The same step with the sine antiderivative at u, -cos(u * pi/2) / (pi/2), already
    // worked out (so that a caller can evaluate several of them side by side).
    TriangleSine processTriangleSine (float u, float sineIntegralOfU);
};

// y[n] = x[n] - x[n-1] + r * y[n-1]
struct DcBlocker
{
    float x1 = 0.0f;
    float y1 = 0.0f;
    float r = 0.995f;

    float process (float x);
};

// One-pole low-pass / follower step y += (x - y) * c.
inline float onePole (float x, float y, float c) { return (x - y) * c + y; }

// One-pole coefficient from a cutoff frequency at a sample rate.
float cutoffCoefficient (double cutoffHz, double rate);

// One-pole peak follower: attack coefficient while rising, release otherwise.
inline float peakFollow (float x, float y, float attack, float release)
{
    return onePole (x, y, x > y ? attack : release);
}

// Everything the oversampled chain keeps for one audio channel.
struct ChannelState
{
    ChannelState();
    void reset();

    std::vector<float> pmDelay;
    int delaySize = 0;
    int writePos = 0;
    float fb = 0.0f;
    float modOut = 0.0f;
    AdaaState modAdaa;
    AdaaState foldAdaa;
    AdaaState fbAdaa;
    DcBlocker dc;
    DcBlocker fbDc;
    float toneLp = 0.0f;
    float fbToneLp = 0.0f;
};

// Delay line of the dry path, one ring per channel, read with linear interpolation
// between the samples delayInt and delayInt + 1 behind the newest. It keeps the layout
// of the framework's linear delay line (ring length = maximum delay + 1, at least 4;
// delays clamped to 0..maximum), which it replaces for its per-sample integer remainders.
struct DryDelay
{
    void prepare (int numChannels, int maximumDelaySamples);
    void reset();

    // Pushes n samples of one channel and replaces each with the interpolated sample
    // delaySamples behind it.
    void delayInPlace (int channel, float* samples, int n, float delaySamples);

    std::vector<float> ring;      // channel after channel, size floats each
    std::vector<int> writePos;    // slot of each channel's next sample
    int size = 4;
};

// Peak follower of the trimmed input at the host rate.
struct EnvelopeFollower
{
    float env = 0.0f;
    double sampleRate = 44100.0;
    float attackMs = 5.0f;
    float releaseMs = 150.0f;
    float attackCoef = 0.1f;
    float releaseCoef = 0.01f;

    void setAttackRelease (float attackMs, float releaseMs);
};

// Called per oversampled sample, so defined here where the chain can inline them.

namespace primitives_detail
{
// Position within one period of the fold, 0 <= t < 4.
inline float foldPhase (float x)
{
    auto t = (x + 1.0f) * 0.25f;
    return (t - std::floor (t)) * 4.0f;
}

inline float sineFoldIntegral (float u)
{
    return -std::cos (u * halfPi) / halfPi;
}

// below where t < limit, otherwise above, chosen without a branch: which half of the
// fold a driven signal lands in is close to random, and a mispredicted branch costs
// more than working out both halves.
inline float selectBelow (float t, float limit, float below, float above)
{
#if defined(__SSE2__)
    const auto mask = _mm_cmplt_ss (_mm_set_ss (t), _mm_set_ss (limit));
    return _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (mask, _mm_set_ss (below)),
                                     _mm_andnot_ps (mask, _mm_set_ss (above))));
#else
    return t < limit ? below : above;
#endif
}
} // namespace primitives_detail

inline float triangleFold (float x)
{
    const auto t = primitives_detail::foldPhase (x);
    return primitives_detail::selectBelow (t, 2.0f, t - 1.0f, 3.0f - t);
}

inline float triangleFoldIntegral (float x)
{
    const auto t = primitives_detail::foldPhase (x);
    return primitives_detail::selectBelow (t, 2.0f, 0.5f * t * t - t,
                                           ((3.0f * t) - (0.5f * t) * t) - 4.0f);
}

inline float polyBlep (float t, float dt)
{
    if (t < dt)
    {
        const auto u = t / dt;
        return (u + u - u * u) - 1.0f;
    }

    if (t > 1.0f - dt)
    {
        const auto u = (t - 1.0f) / dt;
        return ((u * u + u) + u) + 1.0f;
    }

    return 0.0f;
}

inline float AdaaState::processTriangle (float x)
{
    const auto d = x - x1;
    const auto F = triangleFoldIntegral (x);
    const auto y = std::abs (d) < 1e-4f ? triangleFold ((x1 + x) * 0.5f)
                                        : (F - triF1) / d;
    x1 = x;
    triF1 = F;
    return y;
}

inline TriangleSine AdaaState::processTriangleSine (float u)
{
    return processTriangleSine (u, primitives_detail::sineFoldIntegral (u));
}

inline TriangleSine AdaaState::processTriangleSine (float u, float G)
{
    const auto d = u - x1;
    const auto F = triangleFoldIntegral (u);
    TriangleSine out;

    if (std::abs (d) < 1e-4f)
    {
        const auto m = (u + x1) * 0.5f;
        out.tri = triangleFold (m);
        out.sine = std::sin (m * halfPi);
    }
    else
    {
        out.tri = (F - triF1) / d;
        out.sine = (G - sinG1) / d;
    }

    x1 = u;
    triF1 = F;
    sinG1 = G;
    return out;
}

inline float DcBlocker::process (float x)
{
    const auto y = r * y1 + (x - x1);
    x1 = x;
    y1 = y;
    return y;
}
