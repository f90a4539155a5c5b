#include "engine/Primitives.h"

#include <algorithm>
#include <cmath>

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
        adaa->sinG1 = primitives_detail::sineFoldIntegral (0.0f);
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
