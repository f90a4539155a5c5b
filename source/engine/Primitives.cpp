/*
 * Holds the out-of-line primitives: the one-pole coefficient for a cutoff, clearing a channel's
 * chain state, the envelope-follower coefficients, and the dry-path delay that writes and reads
 * its per-channel ring in one pass.
 */
#include "engine/Primitives.h"

#include <algorithm>
#include <cmath>

float cutoffCoefficient (double cutoffHz, double rate)
{
    // Computes 1 - exp(-2π fc / fs); for example, 1000 Hz at 48 kHz gives about 0.123.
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
        // The stored antiderivatives must match x1 = 0. Otherwise the first difference quotient (F
        // - F1) / d would be off by the mismatch divided by d.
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
        // The time is converted to samples and floored, so a zero or negative time never divides
        // by zero. For example, 5 ms at 48 kHz is 240 samples, giving a coefficient of about
        // 0.0042.
        const auto q = (float) (std::max ((double) ms, floorMs) * sampleRate * 0.001);
        return 1.0f - std::exp (-1.0f / q);
    };

    attackCoef = coefficient (attackMs, 1e-4);
    releaseCoef = coefficient (releaseMs, 0.001);
}

void DryDelay::prepare (int numChannels, int maximumDelaySamples)
{
    size = std::max (4, maximumDelaySamples + 1);
    ring.assign ((size_t) (numChannels * size), 0.0f);
    writePos.assign ((size_t) numChannels, 0);
}

void DryDelay::reset()
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    std::fill (writePos.begin(), writePos.end(), 0);
}

void DryDelay::delayInPlace (int channel, float* samples, int n, float delaySamples)
{
    const auto delay = std::clamp (delaySamples, 0.0f, (float) (size - 1));
    const auto delayInt = (int) std::floor (delay);
    const auto delayFrac = delay - (float) delayInt;
    auto* const slots = ring.data() + (size_t) channel * (size_t) size;
    auto w = writePos[(size_t) channel];

    // Slots of the samples delayInt and delayInt + 1 behind the one written next.
    auto r1 = w - delayInt;
    // For example, w = 5 with a delay of 2.25 gives r1 = 3, r2 = 2 and the output slots[3] + 0.25
    // × (slots[2] - slots[3]).
    r1 = r1 < 0 ? r1 + size : r1;
    auto r2 = r1 == 0 ? size - 1 : r1 - 1;

    for (int i = 0; i < n; ++i)
    {
        slots[w] = samples[i];
        const auto value1 = slots[r1];
        const auto value2 = slots[r2];
        samples[i] = value1 + delayFrac * (value2 - value1);

        w = w + 1 == size ? 0 : w + 1;
        r1 = r1 + 1 == size ? 0 : r1 + 1;
        r2 = r2 + 1 == size ? 0 : r2 + 1;
    }

    writePos[(size_t) channel] = w;
}
