#include "engine/Primitives.h"

#include <algorithm>
#include <cmath>

namespace
{
// Position within one period of the fold, 0 <= t < 4.
float foldPhase (float x)
{
    auto t = (x + 1.0f) * 0.25f;
    return (t - std::floor (t)) * 4.0f;
}

float sineFoldIntegral (float u)
{
    return -std::cos (u * halfPi) / halfPi;
}
} // namespace

float triangleFold (float x)
{
    const auto t = foldPhase (x);
    return t < 2.0f ? t - 1.0f : 3.0f - t;
}

float triangleFoldIntegral (float x)
{
    const auto t = foldPhase (x);
    return t < 2.0f ? 0.5f * t * t - t
                    : ((3.0f * t) - (0.5f * t) * t) - 4.0f;
}

float polyBlep (float t, float dt)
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

float AdaaState::processTriangle (float x)
{
    const auto d = x - x1;
    const auto F = triangleFoldIntegral (x);
    const auto y = std::abs (d) < 1e-4f ? triangleFold ((x1 + x) * 0.5f)
                                        : (F - triF1) / d;
    x1 = x;
    triF1 = F;
    return y;
}

TriangleSine AdaaState::processTriangleSine (float u)
{
    const auto d = u - x1;
    const auto F = triangleFoldIntegral (u);
    const auto G = sineFoldIntegral (u);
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

float DcBlocker::process (float x)
{
    const auto y = r * y1 + (x - x1);
    x1 = x;
    y1 = y;
    return y;
}

float cutoffCoefficient (double cutoffHz, double rate)
{
    return 1.0f - std::exp ((float) (cutoffHz * -6.283185307179586 / rate));
}

ChannelState::ChannelState() = default;

void ChannelState::reset()
{
    std::fill (pmDelay.begin(), pmDelay.end(), 0.0f);
    writePos = 0;
    fb = 0.0f;
    modOut = 0.0f;

    for (auto* adaa : { &modAdaa, &foldAdaa, &fbAdaa })
    {
        adaa->x1 = 0.0f;
        adaa->triF1 = triangleFoldIntegral (0.0f);
        adaa->sinG1 = sineFoldIntegral (0.0f);
    }

    for (auto* blocker : { &dc, &fbDc })
    {
        blocker->x1 = 0.0f;
        blocker->y1 = 0.0f;
    }

    toneLp = 0.0f;
    fbToneLp = 0.0f;
}

void EnvelopeFollower::setAttackRelease (float newAttackMs, float newReleaseMs)
{
    attackMs = newAttackMs;
    releaseMs = newReleaseMs;

    const auto coefficient = [this] (float ms, double floorMs)
    {
        const auto q = (float) (std::max ((double) ms, floorMs) * sampleRate * 0.001);
        return 1.0f - std::exp (-1.0f / q);
    };

    attackCoef = coefficient (attackMs, 1e-4);
    releaseCoef = coefficient (releaseMs, 0.001);
}
