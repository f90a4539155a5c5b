#include "engine/Primitives.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Point
{
    float x;
    float y;
};

// The sine fold's antiderivative as the folders compute it.
float sineIntegral (float u) { return -std::cos (u * halfPi) / halfPi; }

AdaaState resetAdaa()
{
    ChannelState channel;
    channel.reset();
    return channel.foldAdaa;
}
} // namespace

TEST (TriangleFold, FoldsWithPeriodFourAndReflectsAtPlusMinusOne)
{
    const Point table[] = { { -3.0f, 1.0f }, { -2.0f, 0.0f }, { -1.5f, -0.5f }, { -1.0f, -1.0f },
                            { 0.0f, 0.0f },  { 0.5f, 0.5f },  { 1.0f, 1.0f },   { 1.5f, 0.5f },
                            { 2.0f, 0.0f },  { 2.5f, -0.5f }, { 3.0f, -1.0f },  { 5.0f, 1.0f } };

    for (const auto& p : table)
        EXPECT_EQ (triangleFold (p.x), p.y) << "x = " << p.x;
}

TEST (TriangleFold, IntegralIsContinuousAndPeriodic)
{
    const Point table[] = { { -1.0f, 0.0f }, { -0.5f, -0.375f }, { 0.0f, -0.5f }, { 1.0f, 0.0f },
                            { 1.5f, 0.375f }, { 2.0f, 0.5f },    { 3.0f, 0.0f },  { 4.0f, -0.5f } };

    for (const auto& p : table)
        EXPECT_EQ (triangleFoldIntegral (p.x), p.y) << "x = " << p.x;

    // Both branches meet at the fold's upper reflection (t = 2) and the period wraps cleanly.
    for (const auto x : { 0.999f, 1.001f, 2.999f, 3.001f, -1.001f, -0.999f })
        EXPECT_NEAR (triangleFoldIntegral (x), triangleFoldIntegral (x + 4.0f), 1e-5f) << "x = " << x;

    // Around the zeros at -1 and 1 the slope is -1 and 1: no step between the branches.
    for (const auto x : { -1.0001f, -0.9999f, 0.9999f, 1.0001f })
        EXPECT_NEAR (triangleFoldIntegral (x), 0.0f, 1.1e-4f) << "x = " << x;
}

TEST (TriangleFold, IntegralUpperBranchKeepsItsEvaluationOrder)
{
    // On the falling half the integral is ((3t) - (0.5t)t) - 4; other groupings differ in
    // the last bit for some inputs, so compare bit for bit over a sweep.
    for (int i = 0; i < 4000; ++i)
    {
        const auto x = 1.0f + (float) i * 0.0005137f;
        auto t = (x + 1.0f) * 0.25f;
        t = (t - std::floor (t)) * 4.0f;
        const auto expected = t < 2.0f ? 0.5f * t * t - t : ((3.0f * t) - (0.5f * t) * t) - 4.0f;
        ASSERT_EQ (triangleFoldIntegral (x), expected) << "x = " << x;
    }
}

TEST (Adaa, TriangleStepsAverageTheCurveOverEachStep)
{
    auto adaa = resetAdaa();
    ASSERT_EQ (adaa.x1, 0.0f);
    ASSERT_EQ (adaa.triF1, -0.5f);

    const Point steps[] = { { 0.0f, 0.0f }, { 0.5f, 0.25f }, { 1.0f, 0.75f }, { 1.5f, 0.75f }, { 2.0f, 0.25f } };

    for (const auto& s : steps)
    {
        EXPECT_EQ (adaa.processTriangle (s.x), s.y) << "x = " << s.x;
        EXPECT_EQ (adaa.x1, s.x);
        EXPECT_EQ (adaa.triF1, triangleFoldIntegral (s.x));
    }
}

TEST (Adaa, TinyStepsTakeTheMidpointOfTheCurve)
{
    struct Case
    {
        float from, to;
    };

    // A repeated input, steps below 1e-4 on both sides of a reflection and one far from zero.
    const Case cases[] = { { 0.3f, 0.3f }, { 1.3f, 1.3f }, { 0.9f, 0.90005f }, { 0.99998f, 1.00003f },
                           { -2.5f, -2.50005f }, { 100.25f, 100.25f } };

    for (const auto& c : cases)
    {
        AdaaState adaa;
        adaa.x1 = c.from;
        adaa.triF1 = triangleFoldIntegral (c.from);
        EXPECT_EQ (adaa.processTriangle (c.to), triangleFold ((c.from + c.to) * 0.5f))
            << c.from << " -> " << c.to;
        EXPECT_EQ (adaa.x1, c.to);
        EXPECT_EQ (adaa.triF1, triangleFoldIntegral (c.to));
    }

    // Just past the threshold the quotient of the integrals is used.
    AdaaState adaa;
    adaa.x1 = 0.25f;
    adaa.triF1 = triangleFoldIntegral (0.25f);
    const auto next = 0.25f + 2.0e-4f;
    EXPECT_EQ (adaa.processTriangle (next),
               (triangleFoldIntegral (next) - triangleFoldIntegral (0.25f)) / (next - 0.25f));
}

TEST (Adaa, TriangleSineSharesOneStateAndOneThreshold)
{
    auto adaa = resetAdaa();
    ASSERT_EQ (adaa.sinG1, sineIntegral (0.0f));
    EXPECT_NEAR (adaa.sinG1, -0.63661975f, 1e-7f);

    // Repeated zero: midpoint branch, both curves at 0.
    auto out = adaa.processTriangleSine (0.0f);
    EXPECT_EQ (out.tri, 0.0f);
    EXPECT_EQ (out.sine, 0.0f);

    // 0 -> 1: the means of the curves over the step, 1/2 and 2/pi.
    out = adaa.processTriangleSine (1.0f);
    EXPECT_EQ (out.tri, 0.5f);
    EXPECT_EQ (out.sine, sineIntegral (1.0f) - sineIntegral (0.0f));
    EXPECT_NEAR (out.sine, 0.63661975f, 1e-6f);
    EXPECT_EQ (adaa.x1, 1.0f);
    EXPECT_EQ (adaa.triF1, 0.0f);
    EXPECT_EQ (adaa.sinG1, sineIntegral (1.0f));

    // 1 -> 3: a full descent of both curves; triangle mean 0, sine mean 0.
    out = adaa.processTriangleSine (3.0f);
    EXPECT_EQ (out.tri, 0.0f);
    EXPECT_NEAR (out.sine, 0.0f, 1e-6f);

    // A step below 1e-4: both outputs at the midpoint, and the state still advances.
    adaa.x1 = 0.5f;
    adaa.triF1 = triangleFoldIntegral (0.5f);
    adaa.sinG1 = sineIntegral (0.5f);
    out = adaa.processTriangleSine (0.50005f);
    const auto m = (0.50005f + 0.5f) * 0.5f;
    EXPECT_EQ (out.tri, triangleFold (m));
    EXPECT_EQ (out.sine, std::sin (m * halfPi));
    EXPECT_EQ (adaa.x1, 0.50005f);
    EXPECT_EQ (adaa.triF1, triangleFoldIntegral (0.50005f));
    EXPECT_EQ (adaa.sinG1, sineIntegral (0.50005f));
}

TEST (PolyBlep, ResidualAroundTheJump)
{
    struct Case
    {
        float t, dt, expected;
    };

    const Case cases[] = { { 0.0f, 0.01f, -1.0f },  { 0.005f, 0.01f, -0.25f }, { 0.5f, 0.01f, 0.0f },
                           { 0.995f, 0.01f, 0.25f }, { 0.01f, 0.01f, 0.0f },    { 0.9999f, 0.01f, 0.9801f } };

    for (const auto& c : cases)
        EXPECT_NEAR (polyBlep (c.t, c.dt), c.expected, 1e-4f) << "t = " << c.t;
}

TEST (DcBlocker, ConstantPassesOnceThenDecaysByThePole)
{
    ChannelState channel;
    channel.dc.x1 = 0.7f;
    channel.dc.y1 = -0.2f;
    channel.reset();

    const auto c = 0.6f;
    auto expected = c;

    for (int n = 0; n < 200; ++n)
    {
        ASSERT_EQ (channel.dc.process (c), expected) << "sample " << n;
        expected *= channel.dc.r;
    }
}

namespace
{
// The cleared state of a channel: zero counters and filters, the folders at x1 = 0
// with the given integrals, the ring all zeros at its length, the poles as given.
void expectCleared (const ChannelState& channel, size_t ringLength, float triF1, float sinG1, float pole)
{
    EXPECT_EQ (channel.pmDelay, std::vector<float> (ringLength, 0.0f));
    EXPECT_EQ (channel.delaySize, (int) ringLength);
    EXPECT_EQ (channel.writePos, 0);
    EXPECT_EQ (channel.fb, 0.0f);
    EXPECT_EQ (channel.modOut, 0.0f);

    for (const auto* adaa : { &channel.modAdaa, &channel.foldAdaa, &channel.fbAdaa })
    {
        EXPECT_EQ (adaa->x1, 0.0f);
        EXPECT_EQ (adaa->triF1, triF1);
        EXPECT_EQ (adaa->sinG1, sinG1);
    }

    for (const auto* dc : { &channel.dc, &channel.fbDc })
    {
        EXPECT_EQ (dc->x1, 0.0f);
        EXPECT_EQ (dc->y1, 0.0f);
        EXPECT_EQ (dc->r, pole);
    }

    EXPECT_EQ (channel.toneLp, 0.0f);
    EXPECT_EQ (channel.fbToneLp, 0.0f);
}
} // namespace

TEST (ChannelState, ConstructionAndResetValues)
{
    ChannelState channel;
    expectCleared (channel, 0, 0.0f, 0.0f, 0.995f);

    // Dirty everything, then reset: the ring is cleared in place, size and poles stay.
    channel.pmDelay.assign (37, 0.5f);
    channel.delaySize = 37;
    channel.writePos = 12;
    channel.fb = 0.3f;
    channel.modOut = -0.4f;

    for (auto* adaa : { &channel.modAdaa, &channel.foldAdaa, &channel.fbAdaa })
        *adaa = { 1.0f, 2.0f, 3.0f };

    for (auto* dc : { &channel.dc, &channel.fbDc })
        *dc = { 0.1f, 0.2f, 0.9f };

    channel.toneLp = 0.8f;
    channel.fbToneLp = -0.8f;

    channel.reset();
    expectCleared (channel, 37, -0.5f, -1.0f / halfPi, 0.9f);
}

TEST (EnvelopeFollower, ConstructionValues)
{
    EnvelopeFollower follower;
    EXPECT_EQ (follower.env, 0.0f);
    EXPECT_EQ (follower.sampleRate, 44100.0);
    EXPECT_EQ (follower.attackMs, 5.0f);
    EXPECT_EQ (follower.releaseMs, 150.0f);
    EXPECT_EQ (follower.attackCoef, 0.1f);
    EXPECT_EQ (follower.releaseCoef, 0.01f);
}

TEST (EnvelopeFollower, CoefficientsFromTimes)
{
    struct Case
    {
        double rate;
        float attackMs, releaseMs;
        double attackSamples, releaseSamples; // time constants the coefficients stand for
    };

    // Zero and negative times fall back to 1e-4 ms and 1 us instead of dividing by zero.
    const Case cases[] = { { 48000.0, 5.0f, 150.0f, 240.0, 7200.0 },
                           { 44100.0, 1.0f, 10.0f, 44.1, 441.0 },
                           { 44100.0, 0.0f, 0.0f, 1e-4 * 44.1, 0.001 * 44.1 },
                           { 96000.0, -3.0f, -1.0f, 1e-4 * 96.0, 0.001 * 96.0 } };

    for (const auto& c : cases)
    {
        EnvelopeFollower follower;
        follower.sampleRate = c.rate;
        follower.setAttackRelease (c.attackMs, c.releaseMs);

        EXPECT_EQ (follower.attackMs, c.attackMs);
        EXPECT_EQ (follower.releaseMs, c.releaseMs);
        EXPECT_FLOAT_EQ (follower.attackCoef, 1.0f - std::exp (-1.0f / (float) c.attackSamples)) << c.attackMs;
        EXPECT_FLOAT_EQ (follower.releaseCoef, 1.0f - std::exp (-1.0f / (float) c.releaseSamples)) << c.releaseMs;
        EXPECT_TRUE (std::isfinite (follower.attackCoef) && follower.attackCoef > 0.0f && follower.attackCoef <= 1.0f);
        EXPECT_TRUE (std::isfinite (follower.releaseCoef) && follower.releaseCoef > 0.0f && follower.releaseCoef <= 1.0f);
    }

    EnvelopeFollower instant;
    instant.setAttackRelease (0.0f, 0.0f);
    EXPECT_EQ (instant.attackCoef, 1.0f);
    EXPECT_EQ (instant.releaseCoef, 1.0f);
}

TEST (EnvelopeFollower, RisesWithAttackAndFallsWithRelease)
{
    EnvelopeFollower follower;
    follower.sampleRate = 48000.0;
    follower.setAttackRelease (1.0f, 10.0f);

    // A unit step reaches 1 - 1/e after one attack time (48 samples)...
    auto env = 0.0f;

    for (int n = 0; n < 48; ++n)
        env = peakFollow (1.0f, env, follower.attackCoef, follower.releaseCoef);

    EXPECT_NEAR (env, 1.0f - std::exp (-1.0f), 2e-3f);

    for (int n = 0; n < 2000; ++n)
        env = peakFollow (1.0f, env, follower.attackCoef, follower.releaseCoef);

    EXPECT_NEAR (env, 1.0f, 1e-5f);

    // ...and falls to 1/e after one release time (480 samples).
    for (int n = 0; n < 480; ++n)
        env = peakFollow (0.0f, env, follower.attackCoef, follower.releaseCoef);

    EXPECT_NEAR (env, std::exp (-1.0f), 2e-3f);

    // An input equal to the envelope counts as falling; it leaves the envelope where it is.
    EXPECT_EQ (peakFollow (0.5f, 0.5f, 0.9f, 0.1f), 0.5f);
    EXPECT_EQ (peakFollow (1.0f, 0.5f, 0.5f, 0.1f), 0.75f);
    EXPECT_FLOAT_EQ (peakFollow (0.0f, 0.5f, 0.5f, 0.1f), 0.45f);
}

TEST (OnePole, CutoffCoefficient)
{
    EXPECT_NEAR (cutoffCoefficient (4000.0, 48000.0), 1.0 - std::exp (-2.0 * 3.141592653589793 * 4000.0 / 48000.0), 1e-6);
    EXPECT_EQ (onePole (1.0f, 0.25f, 0.5f), 0.625f);
}

// The dry path's delay must give what the framework's linear delay line gives for the same
// capacity and delay, bit for bit, across ring wraps, block lengths, clamped delays and a reset.
TEST (DryDelay, MatchesTheFrameworkLinearDelayLine)
{
    constexpr int maximumDelay = 37;
    const float delays[] = { 0.0f, 0.25f, 1.0f, 5.5f, 17.3125f, 36.0f, 36.75f, 37.0f, 40.0f, -2.0f };
    const int blockLengths[] = { 1, 7, 64, 3, 38, 100 };

    for (const auto delay : delays)
    {
        SCOPED_TRACE (delay);
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> reference;
        reference.setMaximumDelayInSamples (maximumDelay);
        reference.prepare ({ 48000.0, 128, 2 });
        DryDelay dry;
        dry.prepare (2, maximumDelay);
        juce::Random random (7);

        for (int round = 0; round < 2; ++round)
        {
            for (const auto length : blockLengths)
            {
                reference.setDelay (std::clamp (delay, 0.0f, (float) maximumDelay));

                for (int c = 0; c < 2; ++c)
                {
                    std::vector<float> samples ((size_t) length);

                    for (auto& x : samples)
                        x = random.nextFloat() * 2.0f - 1.0f;

                    std::vector<float> expected (samples.size());

                    for (size_t i = 0; i < samples.size(); ++i)
                    {
                        reference.pushSample (c, samples[i]);
                        expected[i] = reference.popSample (c);
                    }

                    dry.delayInPlace (c, samples.data(), length, delay);

                    for (size_t i = 0; i < samples.size(); ++i)
                        ASSERT_EQ (samples[i], expected[i]) << "round " << round << ", block of " << length
                                                            << ", channel " << c << ", sample " << i;
                }
            }

            reference.reset();
            dry.reset();
        }
    }
}
