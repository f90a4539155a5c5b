#pragma once

#include <vector>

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
