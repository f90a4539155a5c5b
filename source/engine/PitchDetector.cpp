#include "engine/PitchDetector.h"

#include "engine/Primitives.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double targetDecimatedRate = 12000.0;
constexpr double minLagHz = 1000.0;
constexpr double maxLagHz = 30.0;
constexpr double antiAliasRadPerSecond = -25132.741228718343; // -2 pi * 4000 Hz
constexpr float threshold = 0.15f;
constexpr float decay = 0.8f;
constexpr float admissionConfidence = 0.5f;

// Lags whose difference sums are accumulated side by side; each lag still sums
// its window in order, so the result does not depend on this grouping.
constexpr int lagGroup = 16;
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
    const auto* r = ring.data();
    const auto start = writePos; // the oldest sample

    // Difference function over the oldest maxLag + windowSize samples.
    for (int firstLag = minLag; firstLag <= maxLag; firstLag += lagGroup)
    {
        float sums[lagGroup] = {};
        int i1 = start;
        int i2 = start + firstLag;

        if (i2 >= ringSize)
            i2 -= ringSize;

        for (int k = 0; k < windowSize; ++k)
        {
            const auto a = r[i1];

            if (i2 + lagGroup <= ringSize)
            {
                const auto* b = r + i2;

                for (int j = 0; j < lagGroup; ++j)
                {
                    const auto d = a - b[j];
                    sums[j] += d * d;
                }
            }
            else
            {
                for (int j = 0; j < lagGroup; ++j)
                {
                    auto index = i2 + j;

                    if (index >= ringSize)
                        index -= ringSize;

                    const auto d = a - r[index];
                    sums[j] += d * d;
                }
            }

            if (++i1 >= ringSize)
                i1 = 0;

            if (++i2 >= ringSize)
                i2 = 0;
        }

        const auto count = std::min (lagGroup, maxLag - firstLag + 1);

        for (int j = 0; j < count; ++j)
            diff[(size_t) (firstLag + j)] = sums[j];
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
