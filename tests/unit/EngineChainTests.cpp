#include "engine/ChainPair.h"
#include "engine/FoldingChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
ChannelState makeChannel (int size)
{
    ChannelState s;
    s.delaySize = size;
    s.pmDelay.assign ((size_t) size, 0.0f);
    s.reset();
    return s;
}

// A frame whose folder and filters are transparent: no oscillator, no drive, no filtering.
ChainFrame plainFrame (float delay0)
{
    ChainFrame f;
    f.delay0 = delay0;
    f.toneCoef = 1.0f;
    f.fbToneCoef = 1.0f;
    return f;
}
} // namespace

TEST (EngineChain, CatmullRomHitsTheSamplesAndTheHalfwayFormula)
{
    const float taps[][4] = { { 0.0f, 1.0f, 0.0f, 0.0f }, { -0.3f, 0.7f, 0.2f, -0.9f },
                              { 1e-3f, -2.5f, 4.0f, 0.125f }, { 5.0f, 5.0f, 5.0f, 5.0f } };

    for (const auto& y : taps)
    {
        EXPECT_EQ (catmullRom (y[0], y[1], y[2], y[3], 0.0f), y[1]);
        EXPECT_NEAR (catmullRom (y[0], y[1], y[2], y[3], 0.5f),
                     (9.0f * y[1] + 9.0f * y[2] - y[0] - y[3]) / 16.0f, 1e-6f);
        EXPECT_NEAR (catmullRom (y[0], y[1], y[2], y[3], 1.0f), y[2], 1e-6f);
    }
}

TEST (EngineChain, DelayReadUsesTheRingAroundItsWrap)
{
    auto s = makeChannel (16);

    for (int i = 0; i < 16; ++i)
        s.pmDelay[(size_t) i] = (float) (i * i);

    const struct { int writePos; float delay; float expected; } cases[] = {
        { 10, 3.0f, 49.0f },       // whole delay: the stored sample
        { 2, 4.0f, 196.0f },       // read position wraps below 0 to slot 14
        { 0, 1.0f, 225.0f },       // slot 15, whose newer neighbour is slot 0
        { 10, 2.5f, (9.0f * 49 + 9.0f * 64 - 36 - 81) / 16.0f },
    };

    for (const auto& c : cases)
    {
        s.writePos = c.writePos;
        EXPECT_NEAR (readModulatedDelay (s, c.delay), c.expected, 1e-4f) << c.writePos << " " << c.delay;
    }
}

// A NaN delay time (a host may send a parameter as NaN) reads a stored sample, not memory
// outside the ring.
TEST (EngineChain, NaNDelayReadsInsideTheRing)
{
    auto s = makeChannel (16);

    for (int i = 0; i < 16; ++i)
        s.pmDelay[(size_t) i] = (float) (i + 1);

    s.writePos = 3;
    EXPECT_EQ (readModulatedDelay (s, std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

// At pmIndex 1 the delay swings between 0.02 and 1.98 times the nominal 4 ms; both ends
// must read written samples only: never past the ring, never ahead of the newest sample.
TEST (EngineChain, DelayExtremesStayInsideTheRing)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto factor : { 1, 2, 4 })
        {
            SCOPED_TRACE (testing::Message() << rate << " x" << factor);
            const auto ring = 2 * (int) std::ceil (rate * 4.0 * 0.004) + 16;
            const auto d0 = (float) (rate * factor) * 0.004f;
            const auto shortest = ((1.0f * 0.98f) * -1.0f + 1.0f) * d0;
            const auto longest = ((1.0f * 0.98f) * 1.0f + 1.0f) * d0;

            EXPECT_GE (shortest, 1.0f);
            EXPECT_LT (longest + 2.0f, (float) ring);
        }

    // The figures the text gives.
    EXPECT_NEAR (0.02f * 44100.0f * 0.004f, 3.528f, 1e-3f);
    EXPECT_NEAR (1.98f * 192000.0f * 0.004f, 1520.64f, 1e-2f);

    // Reading at both ends of a ring holding a ramp of written samples.
    auto s = makeChannel (1552);

    for (int i = 0; i < 1552; ++i)
        s.pmDelay[(size_t) i] = (float) i;

    s.writePos = 1551;
    const auto d0 = 192000.0f * 0.004f;
    EXPECT_NEAR (readModulatedDelay (s, 0.02f * d0), 1551.0f - 0.02f * d0, 1e-2f);
    EXPECT_NEAR (readModulatedDelay (s, 1.98f * d0), 1551.0f - 1.98f * d0, 1e-2f);
}

TEST (EngineChain, OscillatorShapes)
{
    const auto dt = 0.01f;
    EXPECT_EQ (oscillatorSample (oscTriangle, 0.0f, dt), -1.0f);
    EXPECT_EQ (oscillatorSample (oscTriangle, 0.5f, dt), 1.0f);
    EXPECT_NEAR (oscillatorSample (oscSine, 0.25f, dt), 1.0f, 1e-7f);
    EXPECT_EQ (oscillatorSample (oscSaw, 0.25f, dt), -0.5f);
    EXPECT_EQ (oscillatorSample (oscSaw, 0.0f, dt), 0.0f) << "the step is rounded off by the residual";
    EXPECT_EQ (oscillatorSample (3, 0.25f, dt), 1.0f);
    EXPECT_EQ (oscillatorSample (7, 0.75f, dt), -1.0f) << "any higher index is the square";
    EXPECT_EQ (oscillatorSample (3, 0.0f, dt), 0.0f) << "square edge at 0, between +1 and -1";

    // Half a cycle apart, sine, triangle and square are their own negatives.
    for (const auto wave : { (int) oscSine, (int) oscTriangle, 3 })
        for (const auto p : { 0.1f, 0.2f, 0.3f, 0.45f })
            EXPECT_NEAR (oscillatorSample (wave, p + 0.5f, dt), -oscillatorSample (wave, p, dt), 1e-6f)
                << wave << " " << p;
}

TEST (EngineChain, ChannelOneRunsHalfACycleAheadAtStereo180)
{
    auto left = makeChannel (64);
    auto right = makeChannel (64);
    auto f = plainFrame (10.0f);
    f.waveform = oscSine;
    f.srcOsc = 1.0f;
    f.modDrive = 4.0f;
    f.stereo = 0.5f;
    f.dt = 0.013f;

    for (int j = 0; j < 200; ++j)
    {
        f.p0 = std::fmod (0.013f * (float) j, 1.0f);
        processChainChannel (left, 0.0f, 0, f);
        processChainChannel (right, 0.0f, 1, f);
        ASSERT_NEAR (right.modOut, -left.modOut, 1e-4f) << j;
    }
}

TEST (EngineChain, QuietModulationGivesTheConstantNominalDelay)
{
    // No sources: the modulation folder sees 0, so the delay is exactly D0.
    auto s = makeChannel (64);
    auto f = plainFrame (8.0f);
    f.idx = 1.0f;

    std::vector<float> out;

    for (int j = 0; j < 40; ++j)
    {
        processChainChannel (s, j == 5 ? 1.0f : 0.0f, 0, f);
        out.push_back (s.foldAdaa.x1); // the folder's input is the delayed sample here
        EXPECT_EQ (s.modOut, 0.0f);
    }

    for (int j = 0; j < 40; ++j)
        EXPECT_EQ (out[(size_t) j], j == 13 ? 1.0f : 0.0f) << j;
}

TEST (EngineChain, CarrierZeroSkipsAndOneReplacesTheDelayedSignal)
{
    const struct { float carrier; bool replaced; } cases[] = { { 0.0f, false }, { 1e-4f, false }, { 1.0f, true } };

    for (const auto& c : cases)
    {
        auto s = makeChannel (64);
        auto f = plainFrame (6.0f);
        f.srcInput = 0.5f;
        f.modDrive = 3.0f;
        f.idx = 0.4f;
        f.idx4Pi = f.idx * fourPi;
        f.carrier = c.carrier;
        f.carrierLevel = 0.8f;

        for (int j = 0; j < 30; ++j)
        {
            f.carrierArg0 = 0.05f * (float) j * twoPi;
            const auto x = std::sin (0.3f * (float) j);

            auto probe = s; // the same step without the carrier gives the delayed sample
            auto noCarrier = f;
            noCarrier.carrier = 0.0f;
            processChainChannel (probe, x, 0, noCarrier);
            const auto delayed = probe.foldAdaa.x1;

            processChainChannel (s, x, 0, f);
            const auto m = s.modOut;

            if (c.replaced)
                EXPECT_NEAR (s.foldAdaa.x1, std::sin (m * f.idx4Pi + f.carrierArg0) * 0.8f, 1e-6f);
            else
                EXPECT_EQ (s.foldAdaa.x1, delayed);
        }
    }
}

TEST (EngineChain, ShapeSelectsTriangleOrSineFold)
{
    for (const auto shape : { 0.0f, 1.0f })
    {
        auto s = makeChannel (64);
        auto f = plainFrame (3.0f);
        f.foldDrive = 9.0f;
        f.symmetry = 0.2f;
        f.shape = shape;

        for (int j = 0; j < 50; ++j)
        {
            auto folder = s.foldAdaa;
            auto copy = s;
            const auto x = 0.9f * std::sin (0.21f * (float) j);

            // The delayed sample this step will fold, from a run on a copy.
            processChainChannel (copy, x, 0, f);
            const auto v = copy.foldAdaa.x1;
            const auto both = folder.processTriangleSine (v);

            processChainChannel (s, x, 0, f);
            const auto z = s.dc.x1; // the DC blocker's input is the crossfaded fold

            if (shape == 0.0f)
                EXPECT_EQ (z, both.tri);
            else
                EXPECT_NEAR (z, both.sine, 1e-6f);
        }
    }
}

TEST (EngineChain, UnitDriveWithinRangeAveragesSuccessiveInputs)
{
    auto s = makeChannel (64);
    auto f = plainFrame (3.0f);
    auto previous = 0.0f;

    for (int j = 0; j < 40; ++j)
    {
        processChainChannel (s, 0.8f * std::sin (0.4f * (float) j), 0, f);
        const auto v = s.foldAdaa.x1;
        EXPECT_NEAR (s.dc.x1, (v + previous) * 0.5f, 2e-5f) << j;
        previous = v;
    }
}

TEST (EngineChain, FeedbackIsTheSaturatedFoldedOutput)
{
    auto s = makeChannel (64);
    auto f = plainFrame (3.0f);
    f.fbDrive = 4.0f;
    f.fbToneCoef = 0.5f;

    for (int j = 0; j < 30; ++j)
    {
        auto before = s;
        processChainChannel (s, 0.7f * std::sin (0.5f * (float) j), 0, f);

        auto folder = before.fbAdaa;
        const auto folded = folder.processTriangle (s.toneLp * 4.0f);
        const auto lowPassed = onePole (folded, before.fbToneLp, 0.5f);
        auto blocker = before.fbDc;
        EXPECT_EQ (s.fb, std::tanh (blocker.process (lowPassed)));
        EXPECT_LT (std::abs (s.fb), 1.0f);
    }
}

// While shape is 0 the chain folds without the sine: the crossfade must still come out bit
// for bit, including a zero whose sign the sine decides and a NaN, and the sine memory
// must be the one the full step would leave once it is caught up.
TEST (EngineChain, FoldingWithoutTheSineAtShapeZeroGivesTheCrossfadeBitForBit)
{
    // The same bits, or NaN on both sides: a compiler may move a negation across a NaN.
    const auto same = [] (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b));
    };
    const struct { float x1; float v; } cases[] = {
        { 1.0f, -1.0f },     // equal integrals, falling: the triangle gives -0, the crossfade +0
        { -1.0f, 1.0f },     // the same, rising: +0
        { 0.3f, 0.7f },
        { 0.5f, 0.50005f },  // midpoint branch
        { 2.5f, -7.25f },
        { 0.2f, std::numeric_limits<float>::quiet_NaN() },
    };

    for (const auto& c : cases)
        for (const auto shape : { 0.0f, -0.0f })
        {
            AdaaState full;
            full.x1 = c.x1;
            full.triF1 = triangleFoldIntegral (c.x1);
            full.sinG1 = primitives_detail::sineFoldIntegral (c.x1);
            AdaaState lazy = full;
            lazy.sinG1 = 12345.0f; // left behind by earlier steps without the sine

            const auto folded = full.processTriangleSine (c.v);
            const auto expected = (folded.sine - folded.tri) * shape + folded.tri;
            EXPECT_TRUE (same (chain_detail::foldWithoutSine (lazy, c.v, shape), expected)) << c.x1 << " " << c.v;
            EXPECT_TRUE (same (lazy.x1, full.x1));
            EXPECT_TRUE (same (lazy.triF1, full.triF1));

            ChannelState channel;
            channel.foldAdaa = lazy;
            catchUpSineFold (channel);
            EXPECT_TRUE (same (channel.foldAdaa.sinG1, full.sinG1)) << c.x1 << " " << c.v;
        }
}

#if defined(__SSE2__)
// The stereo pair runs both channels in one register (while the sine fold is on, as the
// engine uses it); every output and every state field
// must match the channel-by-channel chain bit for bit (or be NaN on both sides), through
// each waveform, the carrier open and closed, feedback, the folders' near-equal branches,
// and inputs far outside the fold's period.
TEST (EngineChain, StereoPairMatchesTheChannelByChannelChain)
{
    const auto same = [] (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b));
    };
    const struct
    {
        const char* name;
        int waveform;
        float carrier, pmIndex, fbAmount, shape, inputScale;
        int hold; // each input sample repeats this many times (near-equal folder steps)
    } cases[] = {
        { "sine, carrier with open index", 0, 0.6f, 0.7f, 0.0f, 0.4f, 0.8f, 1 },
        { "triangle, closed index", 1, 0.5f, 0.0f, 0.0f, 0.25f, 0.8f, 1 },
        { "saw, feedback, held input", 2, 0.0f, 0.4f, 0.9f, 0.6f, 0.5f, 3 },
        { "square, everything up", 3, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1 },
        { "square, shape nearly 0", 3, 0.3f, 0.5f, 0.5f, 1e-6f, 0.7f, 2 },
        { "saw, huge input", 2, 0.5f, 0.9f, 0.7f, 0.5f, 1.0e12f, 1 },
        { "silence", 2, 0.5f, 0.3f, 0.0f, 0.25f, 0.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChannelState pairStates[2] = { makeChannel (64), makeChannel (64) };
        ChannelState laneStates[2] = { makeChannel (64), makeChannel (64) };

        for (auto* s : { &pairStates[0], &pairStates[1], &laneStates[0], &laneStates[1] })
            s->dc.r = s->fbDc.r = 0.99f;

        ChainFrame f = plainFrame (20.0f);
        f.waveform = c.waveform;
        f.dt = 0.013f;
        f.stereo = 0.3f;
        f.srcInput = 0.6f;
        f.srcOsc = 0.7f;
        f.fbAmt = c.fbAmount;
        f.modDrive = 4.0f;
        f.carrier = c.carrier;
        f.foldDrive = 6.0f;
        f.symmetry = 0.1f;
        f.shape = c.shape;
        f.toneCoef = 0.4f;
        f.fbToneCoef = 0.3f;
        f.fbDrive = 5.0f;
        ChainPairState pairState (pairStates[0], pairStates[1]);

        for (int j = 0; j < 600; ++j)
        {
            const auto k = (float) (j / c.hold);
            f.p0 = std::fmod ((float) j * 0.0131f, 1.0f);
            f.idx = c.pmIndex * (0.5f + 0.5f * std::sin (k * 0.05f));
            f.idx4Pi = f.idx * fourPi;
            f.carrierLevel = 0.8f;
            f.carrierArg0 = std::fmod ((float) j * 0.021f, 1.0f) * twoPi;
            f.saturateFeedback = j % 7 != 3;

            float pairX[2] = { c.inputScale * std::sin (k * 0.37f), c.inputScale * std::cos (k * 0.23f) };
            float laneX[2] = { pairX[0], pairX[1] };
            processChainPair (pairState, pairStates[0], pairStates[1], pairX, f);
            pairState.store (pairStates[0], pairStates[1]);
            ChannelState* const lanes[2] = { &laneStates[0], &laneStates[1] };
            processChainLanes<2> (lanes, laneX, 0, f);

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& a = pairStates[ch];
                const auto& b = laneStates[ch];
                ASSERT_TRUE (same (pairX[ch], laneX[ch])) << "sample " << j << ", channel " << ch;

                for (const auto& [x, y] : { std::pair { a.fb, b.fb }, { a.modOut, b.modOut },
                                            { a.modAdaa.x1, b.modAdaa.x1 }, { a.modAdaa.triF1, b.modAdaa.triF1 },
                                            { a.foldAdaa.x1, b.foldAdaa.x1 }, { a.foldAdaa.triF1, b.foldAdaa.triF1 },
                                            { a.foldAdaa.sinG1, b.foldAdaa.sinG1 },
                                            { a.fbAdaa.x1, b.fbAdaa.x1 }, { a.fbAdaa.triF1, b.fbAdaa.triF1 },
                                            { a.dc.x1, b.dc.x1 }, { a.dc.y1, b.dc.y1 },
                                            { a.fbDc.x1, b.fbDc.x1 }, { a.fbDc.y1, b.fbDc.y1 },
                                            { a.toneLp, b.toneLp }, { a.fbToneLp, b.fbToneLp } })
                    ASSERT_TRUE (same (x, y)) << "sample " << j << ", channel " << ch;

                ASSERT_EQ (a.writePos, b.writePos);
                ASSERT_EQ (0, std::memcmp (a.pmDelay.data(), b.pmDelay.data(), a.pmDelay.size() * sizeof (float)));
            }
        }
    }
}
#endif
