#include "engine/PitchDetector.h"

#include "engine/Primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double targetDecimatedRate = 12000.0;
constexpr double minLagHz = 1000.0;
constexpr double maxLagHz = 30.0;
constexpr double antiAliasRadPerSecond = -25132.741228718343; // -2 pi * 4000 Hz
constexpr float threshold = 0.15f;
constexpr float decay = 0.8f;
constexpr float admissionConfidence = 0.5f;

// Four lags side by side in one register: ordinary single-precision arithmetic per lane.
typedef float LagVector __attribute__ ((vector_size (16)));
constexpr int lagsPerVector = 4;

// Lags whose difference sums are accumulated side by side; each lag still sums its
// window in order, so the result does not depend on this grouping.
constexpr int vectorsPerGroup = 8;
constexpr int lagGroup = lagsPerVector * vectorsPerGroup;

LagVector loadLags (const float* samples)
{
    LagVector v;
    std::memcpy (&v, samples, sizeof v);
    return v;
}
} // namespace

void PitchDetector::prepare (double sampleRate)
{
    // A rate the host could never run at would size the buffers absurdly.
    if (! (sampleRate > 0.0 && sampleRate < 1.0e7))
        return;

    decimation = (int) std::max (1L, std::lround (sampleRate / targetDecimatedRate));
    decimatedRate = sampleRate / decimation;
    minLag = std::max (2, (int) (decimatedRate / minLagHz));
    maxLag = (int) (decimatedRate / maxLagHz);
    ringSize = maxLag + windowSize + 1;

    ring.assign ((size_t) ringSize, 0.0f);
    // The last lag group reads up to one group past the ring's length; those sums are dropped.
    unwrapped.assign ((size_t) (ringSize + lagGroup), 0.0f);
    diff.assign ((size_t) maxLag + 1, 0.0f);
    normDiff.assign ((size_t) maxLag + 1, 1.0f);

    aaCoef = 1.0f - std::exp ((float) (antiAliasRadPerSecond / sampleRate));

    writePos = 0;
    decimCounter = 0;
    hopCounter = 0;
    filled = 0;
    aaState = 0.0f;
    detectedHz = 0.0f;
    confidence = 0.0f;
}

void PitchDetector::feed (float v)
{
    aaState = onePole (v, aaState, aaCoef);

    if (++decimCounter < decimation)
        return;

    decimCounter = 0;

    if (ringSize <= 0) // not prepared yet
        return;

    ring[(size_t) writePos] = aaState;

    if (++writePos >= ringSize)
        writePos = 0;

    if (filled < ringSize)
        ++filled;

    ++hopCounter;

    if (hopCounter >= hopSize && filled >= ringSize)
    {
        hopCounter = 0;
        analyse();
    }
}

void PitchDetector::analyse()
{
    // The ring from its oldest sample on, unwrapped, so that every lag reads contiguously.
    const auto start = writePos;
    auto* w = unwrapped.data();
    std::copy (ring.begin() + start, ring.end(), w);
    std::copy (ring.begin(), ring.begin() + start, w + (ringSize - start));

    // Difference function over the oldest maxLag + windowSize samples.
    for (int firstLag = minLag; firstLag <= maxLag; firstLag += lagGroup)
    {
        LagVector sums[vectorsPerGroup] = {};
        const auto* lagged = w + firstLag;

        for (int k = 0; k < windowSize; ++k)
        {
            const LagVector a = { w[k], w[k], w[k], w[k] };

            for (int v = 0; v < vectorsPerGroup; ++v)
            {
                const auto d = a - loadLags (lagged + k + v * lagsPerVector);
                sums[v] += d * d;
            }
        }

        const auto count = std::min (lagGroup, maxLag - firstLag + 1);

        for (int j = 0; j < count; ++j)
            diff[(size_t) (firstLag + j)] = sums[j / lagsPerVector][j % lagsPerVector];
    }

    // Cumulative-mean normalisation.
    auto runningSum = 0.0f;

    for (int tau = minLag; tau <= maxLag; ++tau)
    {
        const auto d = diff[(size_t) tau];
        runningSum += d;
        normDiff[(size_t) tau] = runningSum > 1e-12f ? ((float) (tau - minLag + 1) * d) / runningSum
                                                     : 1.0f;
    }

    // First dip below the threshold.
    auto tau = minLag + 1;

    while (tau < maxLag && ! (normDiff[(size_t) tau] < threshold))
        ++tau;

    if (tau >= maxLag)
    {
        confidence *= decay;
        return;
    }

    // Walk down to the bottom of the dip.
    while (tau + 1 < maxLag && normDiff[(size_t) tau + 1] < normDiff[(size_t) tau])
        ++tau;

    // Parabolic interpolation of the minimum between neighbouring lags.
    auto t = (float) tau;
    const auto a = normDiff[(size_t) tau - 1];
    const auto b = normDiff[(size_t) tau];
    const auto c = normDiff[(size_t) tau + 1];
    const auto den = (a - b * 2.0f) + c;

    if (std::abs (den) > 1e-12f)
        t = ((a - c) * 0.5f) / den + t;

    detectedHz = (float) (decimatedRate / t);
    confidence = std::clamp (1.0f - b, 0.0f, 1.0f);
}

float pitchHistoryMedian (PitchHistory history)
{
    std::sort (history.begin(), history.end());
    return history[2];
}

void admitToHistory (PitchHistory& history, int& historyPos, const PitchDetector& detector)
{
    if (detector.confidence > admissionConfidence)
    {
        history[(size_t) historyPos] = detector.detectedHz;
        historyPos = (historyPos + 1) % (int) history.size();
    }
}
