/*
 * Exercises the pitch detector through its public fields. The tests cover sizing from the host
 * rate, when analyses fire, accuracy on sines, decay on silence, out-of-range pitches, and a
 * bit-exact match against a plain difference function. They also test the five-slot pitch history
 * with its median and confidence gate, and how the processor fills it block by block. `feedSine`
 * detects when an analysis has reported by poisoning `detectedHz`. `referenceAnalysis` reads the
 * detector's ring and lag range to recompute `diff` and `normDiff` independently.
 */
#include "ProcessorProbe.h"
#include "engine/PitchDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Phase is computed in double so long runs keep an accurate sine.
constexpr double twoPiDouble = 6.283185307179586;

// Feeds a sine and records, by host-rate sample number (1-based), every analysis
// that reported a pitch: detectedHz is poisoned before each sample.
struct AnalysisLog
{
    // One entry per reported analysis in each of the three parallel vectors, in order.
    std::vector<int> samples;
    std::vector<float> hz;
    std::vector<float> confidence;
};

// An analysis that runs but leaves `detectedHz` untouched is not logged, and the previous pitch is
// put back, so the detector sees its own state between samples.
AnalysisLog feedSine (PitchDetector& detector, double rate, double hz, int numSamples, double amplitude = 0.5)
{
    AnalysisLog log;

    for (int n = 0; n < numSamples; ++n)
    {
        const auto previous = detector.detectedHz;
        detector.detectedHz = -1.0f;
        detector.feed ((float) (amplitude * std::sin (twoPiDouble * hz * n / rate)));

        // This relies on the detector never reporting exactly -1.
        if (detector.detectedHz == -1.0f)
        {
            detector.detectedHz = previous;
        }
        else
        {
            log.samples.push_back (n + 1);
            log.hz.push_back (detector.detectedHz);
            log.confidence.push_back (detector.confidence);
        }
    }

    return log;
}

// The difference function and its normalisation written out plainly, with remainders
// for the ring indices and one lag at a time.
void referenceAnalysis (const PitchDetector& d, std::vector<float>& diff, std::vector<float>& normDiff)
{
    // Lags below `minLag` keep 0 and 1, the same values `prepare` leaves in the detector's own
    // vectors.
    diff.assign ((size_t) d.maxLag + 1, 0.0f);
    normDiff.assign ((size_t) d.maxLag + 1, 1.0f);
    const auto size = (size_t) d.ringSize;
    // The window starts at `writePos`, which the bit-exact test below treats as the oldest sample
    // in the ring.
    const auto s = (size_t) d.writePos;

    for (int tau = d.minLag; tau <= d.maxLag; ++tau)
    {
        float sum = 0.0f;

        // With `ringSize` = `maxLag` + 513 (913 = 400 + 513 at 48 kHz), index s + 511 + `maxLag`
        // is less than s + `ringSize`, so each term wraps at most once.
        for (size_t k = 0; k < 512; ++k)
        {
            const float x = d.ring[(s + k) % size] - d.ring[(s + k + (size_t) tau) % size];
            sum += x * x;
        }

        diff[(size_t) tau] = sum;
    }

    float running = 0.0f;

    // Cumulative mean normalisation: at `minLag`, running equals diff, so the result is 1 whenever
    // the sum is above 1e-12.
    for (int tau = d.minLag; tau <= d.maxLag; ++tau)
    {
        running += diff[(size_t) tau];
        // On silence the running sum never exceeds 1e-12, so every lag stays at 1 rather than
        // dividing by zero.
        normDiff[(size_t) tau] = running > 1e-12f ? ((float) (tau - d.minLag + 1) * diff[(size_t) tau]) / running : 1.0f;
    }
}
} // namespace

// In every row, `decimation` is `rate` / 12000 rounded, with at least 1, and `decimatedRate` is
// `rate` / `decimation`. `minLag` and `maxLag` are `decimatedRate` / 1000 and / 30 with the
// fraction dropped, and `ringSize` is `maxLag` + 513.
TEST (PitchDetector, SizingFollowsTheHostRate)
{
    struct Case
    {
        double rate;
        int decimation;
        double decimatedRate;
        int minLag, maxLag, ringSize;
    };

    const Case cases[] = {
        { 44100.0, 4, 11025.0, 11, 367, 880 },  { 48000.0, 4, 12000.0, 12, 400, 913 },
        { 88200.0, 7, 12600.0, 12, 420, 933 },  { 96000.0, 8, 12000.0, 12, 400, 913 },
        { 192000.0, 16, 12000.0, 12, 400, 913 },
        { 30000.0, 3, 10000.0, 10, 333, 846 },  // 2.5 rounds away from zero
        { 18000.0, 2, 9000.0, 9, 300, 813 },    // 1.5 likewise
        { 5000.0, 1, 5000.0, 5, 166, 679 },     // below 6000 Hz nothing is dropped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        PitchDetector d;

        // Leftovers from an earlier run must not survive a preparation.
        d.prepare (44100.0);
        // A confident 300 Hz run dirties every counter and buffer before the re-preparation under
        // test.
        feedSine (d, 44100.0, 300.0, 5000);
        ASSERT_GT (d.confidence, 0.5f);

        d.prepare (c.rate);
        EXPECT_EQ (d.decimation, c.decimation);
        EXPECT_EQ (d.decimatedRate, c.decimatedRate);
        EXPECT_EQ (d.minLag, c.minLag);
        EXPECT_EQ (d.maxLag, c.maxLag);
        EXPECT_EQ (d.ringSize, c.ringSize);
        EXPECT_EQ (d.ring, std::vector<float> ((size_t) c.ringSize, 0.0f));
        EXPECT_EQ (d.diff, std::vector<float> ((size_t) c.maxLag + 1, 0.0f));
        EXPECT_EQ (d.normDiff, std::vector<float> ((size_t) c.maxLag + 1, 1.0f));
        // A one-pole anti-alias coefficient for a 4000 Hz cutoff at the host rate, before
        // decimation.
        EXPECT_NEAR (d.aaCoef, 1.0 - std::exp (-twoPiDouble * 4000.0 / c.rate), 1e-6);
        EXPECT_EQ (d.writePos, 0);
        EXPECT_EQ (d.decimCounter, 0);
        EXPECT_EQ (d.hopCounter, 0);
        EXPECT_EQ (d.filled, 0);
        EXPECT_EQ (d.aaState, 0.0f);
        EXPECT_EQ (d.detectedHz, 0.0f);
        EXPECT_EQ (d.confidence, 0.0f);

        // First analysis on the sample that fills the ring, then one per 256 decimated samples.
        const auto firstAnalysis = c.ringSize * c.decimation;
        const auto hop = 256 * c.decimation;
        // The run stops exactly on the third analysis, so a fourth would show up as an extra log
        // entry.
        const auto log = feedSine (d, c.rate, 220.0, firstAnalysis + 2 * hop);
        ASSERT_EQ (log.samples.size(), 3u);
        EXPECT_EQ (log.samples[0], firstAnalysis);
        EXPECT_EQ (log.samples[1], firstAnalysis + hop);
        EXPECT_EQ (log.samples[2], firstAnalysis + 2 * hop);
        EXPECT_NEAR (log.hz[0], 220.0f, 0.5f);
    }
}

TEST (PitchDetector, SteadySineAt48kIsFoundFromTheFirstAnalysis)
{
    PitchDetector d;
    d.prepare (48000.0);

    // 3652 samples for the first analysis plus 20 hops gives 21 analyses.
    const auto log = feedSine (d, 48000.0, 220.0, 3652 + 20 * 1024);
    ASSERT_EQ (log.samples.size(), 21u);

    for (size_t i = 0; i < log.samples.size(); ++i)
    {
        EXPECT_EQ (log.samples[i], 3652 + (int) i * 1024);
        EXPECT_NEAR (log.hz[i], 220.02f, 0.01f) << "analysis " << i;
        // A confidence this close to 1 shows the first analysis already sees a full ring.
        EXPECT_NEAR (log.confidence[i], 0.999f, 0.001f) << "analysis " << i;
    }
}

TEST (PitchDetector, SilenceDecaysConfidenceAndKeepsThePitch)
{
    PitchDetector d;
    d.prepare (48000.0);
    d.detectedHz = 330.0f;
    d.confidence = 1.0f;

    auto expected = 1.0f;

    for (int analysis = 0; analysis < 6; ++analysis)
    {
        // The first analysis falls on sample 3652, then one every 1024 samples.
        const auto samples = analysis == 0 ? 3652 : 1024;

        for (int n = 0; n < samples; ++n)
            d.feed (0.0f);

        expected *= 0.8f;
        // Exact equality expects each silent analysis to multiply `confidence` by 0.8 in the same
        // float steps as this loop.
        EXPECT_EQ (d.confidence, expected) << "analysis " << analysis;
        EXPECT_EQ (d.detectedHz, 330.0f);
    }

    // 401 = `maxLag` + 1 at 48 kHz.
    EXPECT_EQ (d.diff, std::vector<float> (401, 0.0f));
    EXPECT_EQ (d.normDiff, std::vector<float> (401, 1.0f));
}

TEST (PitchDetector, PitchesOutsideTheLagRange)
{
    // 1000 Hz has a period of 12 decimated samples, below the searched lags: the
    // second period (24) is what the search finds, an octave low.
    {
        PitchDetector d;
        d.prepare (48000.0);
        // One second of input gives many analyses to check.
        const auto log = feedSine (d, 48000.0, 1000.0, 48000);
        ASSERT_FALSE (log.samples.empty());

        for (size_t i = 0; i < log.hz.size(); ++i)
        {
            EXPECT_NEAR (log.hz[i], 500.0f, 5.0f);
            EXPECT_GT (log.confidence[i], 0.9f);
        }
    }

    // 25 Hz needs a lag beyond the longest searched one: nothing is ever reported.
    {
        PitchDetector d;
        d.prepare (48000.0);
        // 25 Hz at 12000 Hz decimated has a period of 480 samples, beyond `maxLag` 400.
        const auto log = feedSine (d, 48000.0, 25.0, 5 * 48000);
        EXPECT_TRUE (log.samples.empty());
        EXPECT_EQ (d.confidence, 0.0f);
        EXPECT_EQ (d.detectedHz, 0.0f);
    }
}

TEST (PitchDetector, DifferenceFunctionMatchesThePlainSumsBitForBit)
{
    // These rates give decimation 4, 4 and 2.
    for (const auto rate : { 44100.0, 48000.0, 18000.0 })
    {
        SCOPED_TRACE (rate);
        PitchDetector d;
        d.prepare (rate);

        // Noise plus a tone, stopped mid-hop so the oldest sample sits inside the ring.
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-0.3f, 0.3f);

        for (int n = 0; n < 7777; ++n)
            d.feed (noise (rng) + 0.4f * (float) std::sin (twoPiDouble * 173.0 * n / rate));

        // A nonzero `writePos` makes the ring indices wrap inside the window, the case the
        // remainders in the reference cover.
        ASSERT_GT (d.writePos, 0);

        std::vector<float> diff, normDiff;
        // The reference reads the ring before `analyse` runs.
        referenceAnalysis (d, diff, normDiff);
        d.analyse();

        for (int tau = d.minLag; tau <= d.maxLag; ++tau)
        {
            // Exact float equality requires the detector to sum the same terms in the same order
            // as the reference.
            ASSERT_EQ (d.diff[(size_t) tau], diff[(size_t) tau]) << "lag " << tau;
            ASSERT_EQ (d.normDiff[(size_t) tau], normDiff[(size_t) tau]) << "lag " << tau;
        }

        // At `minLag`, the running sum equals the single difference, so normalisation gives
        // exactly 1.
        EXPECT_EQ (d.normDiff[(size_t) d.minLag], 1.0f);
    }
}

TEST (PitchDetector, FeedBeforePreparationIsHarmless)
{
    // Unprepared: nothing is sized yet, so `feed` must neither crash nor report.
    PitchDetector d;

    for (int n = 0; n < 10000; ++n)
        d.feed (std::sin ((float) n * 0.1f));

    EXPECT_EQ (d.confidence, 0.0f);
    EXPECT_EQ (d.detectedHz, 0.0f);

    // A rate no host runs at leaves the detector as it was.
    d.prepare (48000.0);

    for (const auto rate : { 0.0, -48000.0, std::nan ("") })
    {
        d.prepare (rate);
        // 913 and 12000 are the 48 kHz values from the sizing table, left as they were.
        EXPECT_EQ (d.ringSize, 913);
        EXPECT_EQ (d.decimatedRate, 12000.0);
    }
}

TEST (PitchHistory, MedianOfFive)
{
    struct Case
    {
        PitchHistory values;
        float median;
    };

    // Unsorted input and repeated values; the last case shows two large outliers do not move the
    // middle value.
    const Case cases[] = { { { 110.0f, 110.0f, 110.0f, 110.0f, 110.0f }, 110.0f },
                           { { 500.0f, 100.0f, 400.0f, 200.0f, 300.0f }, 300.0f },
                           { { 220.0f, 220.0f, 880.0f, 55.0f, 55.0f }, 220.0f },
                           { { 1.0f, 2.0f, 3.0f, 4000.0f, 5000.0f }, 3.0f } };

    for (const auto& c : cases)
        EXPECT_EQ (pitchHistoryMedian (c.values), c.median);
}

TEST (PitchHistory, OnlyConfidentResultsEnter)
{
    PitchHistory history { 110.0f, 110.0f, 110.0f, 110.0f, 110.0f };
    int pos = 3;
    PitchDetector d;
    d.detectedHz = 440.0f;

    // 0.5 is rejected and 0.51 admitted, so the gate is a strict greater-than somewhere in
    // between.
    d.confidence = 0.5f;
    admitToHistory (history, pos, d);
    EXPECT_EQ (pos, 3);
    EXPECT_EQ (history, (PitchHistory { 110.0f, 110.0f, 110.0f, 110.0f, 110.0f }));

    d.confidence = 0.51f;
    admitToHistory (history, pos, d);
    admitToHistory (history, pos, d);
    // The write position wraps modulo 5: 3 → 4 → 0.
    EXPECT_EQ (pos, 0);
    EXPECT_EQ (history, (PitchHistory { 110.0f, 110.0f, 110.0f, 440.0f, 440.0f }));
    // Three slots still hold 110, so two admitted outliers do not move the median.
    EXPECT_EQ (pitchHistoryMedian (history), 110.0f);

    d.detectedHz = 220.0f;
    admitToHistory (history, pos, d);
    EXPECT_EQ (pos, 1);
    EXPECT_EQ (history, (PitchHistory { 220.0f, 110.0f, 110.0f, 440.0f, 440.0f }));
    EXPECT_EQ (pitchHistoryMedian (history), 220.0f);
}

TEST (PitchHistory, FiveShortBlocksFillTheHistoryAfterTheFirstConfidentAnalysis)
{
    // The probe exposes the processor's detector, history and write position to the assertions.
    QuorvellaAudioProcessor proc;
    QuorvellaProcessorProbe probe (proc);
    proc.prepareToPlay (48000.0, 32);

    const PitchHistory initial { 110.0f, 110.0f, 110.0f, 110.0f, 110.0f };
    ASSERT_EQ (probe.pitchHistory(), initial);

    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    int sample = 0;
    // 3652 / 32 = 114 with the fraction dropped; block 114 holds samples 3648 to 3679 counted from
    // 0, which include the 3652nd.
    const auto firstAnalysisBlock = 3652 / 32; // block holding the 3652nd sample

    // Analyses come only every 1024 samples, yet the history gains one entry per 32-sample block,
    // so the same confident result is admitted once per processed block.
    for (int block = 0; block < firstAnalysisBlock + 5; ++block)
    {
        for (int i = 0; i < 32; ++i, ++sample)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.5f * (float) std::sin (twoPiDouble * 220.0 * sample / 48000.0));

        proc.processBlock (buffer, midi);

        if (block < firstAnalysisBlock)
        {
            ASSERT_EQ (probe.pitchDetector().confidence, 0.0f) << "block " << block;
            ASSERT_EQ (probe.pitchHistory(), initial) << "block " << block;
            ASSERT_EQ (probe.historyPos(), 0);
        }
        else
        {
            const auto entered = block - firstAnalysisBlock + 1;
            const auto hz = probe.pitchDetector().detectedHz;
            EXPECT_GT (probe.pitchDetector().confidence, 0.5f);
            EXPECT_NEAR (hz, 220.0f, 0.5f);
            // After five blocks, entered = 5 and the position wraps back to 0.
            EXPECT_EQ (probe.historyPos(), entered % 5);

            for (int slot = 0; slot < 5; ++slot)
                EXPECT_EQ (probe.pitchHistory()[(size_t) slot], slot < entered ? hz : 110.0f)
                    << "block " << block << " slot " << slot;
        }
    }

    // Preparing again clears the tracker but not the history.
    proc.prepareToPlay (48000.0, 32);
    // `prepareToPlay` resets the detector, so `confidence` is back to 0.
    EXPECT_EQ (probe.pitchDetector().confidence, 0.0f);
    // The history still holds the five 220 Hz entries, so its median survives the re-preparation.
    EXPECT_NEAR (pitchHistoryMedian (probe.pitchHistory()), 220.0f, 0.5f);
}
