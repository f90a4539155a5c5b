// Whole renders through the processor, compared bit for bit with recorded ones: the
// output samples, the five published values after every block and the scope ring.
// They pin the engine's results while its inner workings change for speed. Most cases
// keep the modulation index above 0 (with the default envelope-to-index a loud input
// closes it), so that the modulation folder, and the feedback it hears, reach the output.
//
// The references hold for this platform's maths library (sinf, cosf, tanhf and expf
// of Debian 12's glibc on x86-64). After a deliberate change of the engine's sound,
// print new ones with
//   quorvella_unit_tests --gtest_also_run_disabled_tests --gtest_filter=EngineGolden.DISABLED_PrintReferences
// and replace the table in EngineGoldenReferences.h with the printed one.

#include "EngineGoldenReferences.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// render() applies each change through rig.set at the start of its block, in vector order, so a
// later entry for the same block and id overrides an earlier one.
struct ParameterChange
{
    int block; // applied before this block is processed
    const char* id;
    float value;
};

// One render setup; its position in goldenCases() must match the entry with the same name in
// goldenReferences.
struct GoldenCase
{
    const char* name;
    double rate;
    int channels;
    // blockSizes may exceed this value, as in the case whose blocks are longer than announced.
    int maxBlock;                      // announced to prepareToPlay
    // Picked as blockSizes[b % size]; for example {256, 100, 1, 37} gives block 5 a length of 100,
    // and the last block is cut to the samples that remain.
    std::vector<int> blockSizes;       // cycled through until the input is used up
    std::vector<ParameterChange> changes;
    int noteEvery = 0;                 // a note-on every this many blocks, 0 for none
};

// Turns a list of (id, value) pairs into changes at block 0, keeping the given order, and
// therefore the order in which render() applies them.
std::vector<ParameterChange> atStart (std::initializer_list<std::pair<const char*, float>> settings)
{
    std::vector<ParameterChange> changes;

    for (const auto& [id, value] : settings)
        changes.push_back ({ 0, id, value });

    return changes;
}

// Appends b after a; a is taken by value, so the caller's list is left as it was, and the start
// settings stay ahead of the mid-stream changes.
std::vector<ParameterChange> operator+ (std::vector<ParameterChange> a, const std::vector<ParameterChange>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Built once on first use as a function-local static and shared by both tests, so the comparing
// and the printing tests render identical cases.
const std::vector<GoldenCase>& goldenCases()
{
    static const std::vector<GoldenCase> cases = {
        { "defaults, stereo, OFF", 48000.0, 2, 512, { 512 }, atStart ({ { "oversample", 0 } }) },
        { "defaults, stereo, 2X, ragged blocks", 48000.0, 2, 256, { 256, 100, 1, 37 },
          atStart ({ { "oversample", 1 } }) },
        { "defaults, stereo, 4X, 96 kHz", 96000.0, 2, 64, { 64, 13 }, atStart ({ { "oversample", 2 } }) },
        { "defaults, mono, 4X, 44.1 kHz", 44100.0, 1, 512, { 480, 17, 333 }, atStart ({ { "oversample", 2 } }) },
        { "feedback on and off mid-stream, stereo, 4X", 48000.0, 2, 256, { 256, 97 },
          atStart ({ { "oversample", 2 }, { "fbFold", 0.6f }, { "fbTone", 3000 }, { "srcInput", 0.3f },
                     { "envToIndex", 0.2f }, { "pmIndex", 0.6f } })
              + std::vector<ParameterChange> { { 6, "fbAmount", 0.7f }, { 14, "fbAmount", 0.0f },
                                               { 24, "fbAmount", 0.3f }, { 27, "fbAmount", 0.0f },
                                               { 40, "fbAmount", 1.0f } } },
        { "carrier on and off mid-stream, mono, 2X", 48000.0, 1, 128, { 128, 5, 64 },
          atStart ({ { "oversample", 1 }, { "carrier", 0.0f }, { "pmIndex", 0.8f } })
              + std::vector<ParameterChange> { { 8, "carrier", 0.8f }, { 30, "carrier", 0.0f },
                                               { 60, "carrier", 1.0f }, { 75, "carrier", 0.0f } } },
        { "pure triangle and sine folds, stereo, OFF", 48000.0, 2, 512, { 300, 512 },
          atStart ({ { "oversample", 0 }, { "shape", 0.0f }, { "folds", 0.7f }, { "symmetry", 0.3f },
                     { "srcInput", 0.5f }, { "envToIndex", 0.0f } })
              + std::vector<ParameterChange> { { 10, "shape", 1.0f }, { 20, "shape", 0.0f },
                                               { 25, "folds", 0.0f }, { 30, "shape", 0.5f } } },
        { "heavy with drift, stereo, 4X", 48000.0, 2, 512, { 512, 200 },
          atStart ({ { "oversample", 2 }, { "carrier", 1.0f }, { "fbAmount", 0.9f }, { "fbFold", 0.8f },
                     { "envToIndex", 1.0f }, { "envToFold", 1.0f }, { "srcInput", 0.7f }, { "folds", 0.8f },
                     { "pmIndex", 0.9f }, { "drift", 0.7f } }) },
        { "square, synced, MIDI pitch, envelope to fold, stereo, 2X", 48000.0, 2, 160, { 160, 33 },
          atStart ({ { "oversample", 1 }, { "oscWave", 3 }, { "oscSync", 1 }, { "oscDiv", 7 },
                     { "pitchMode", 1 }, { "stereo", 180 }, { "envToFold", -0.8f }, { "srcOsc", 0.9f },
                     { "fbAmount", 0.4f }, { "dryWet", 1.0f } }),
          3 },
        { "sine oscillator, glide, free pitch, low tone, mono, 4X, 44.1 kHz", 44100.0, 1, 256, { 256, 200, 31 },
          atStart ({ { "oversample", 2 }, { "oscWave", 0 }, { "pitchMode", 2 }, { "freeHz", 330 },
                     { "glide", 120 }, { "tone", 900 }, { "oscRatio", 0 }, { "oscFine", -37 } })
              + std::vector<ParameterChange> { { 20, "freeHz", 55 }, { 40, "oscWave", 1 } } },
        { "oversampling switched mid-stream, stereo", 48000.0, 2, 256, { 256, 128 },
          atStart ({ { "oversample", 0 }, { "fbAmount", 0.5f }, { "carrier", 0.7f }, { "envToIndex", 0.0f } })
              + std::vector<ParameterChange> { { 10, "oversample", 2 }, { 25, "oversample", 1 },
                                               { 40, "oversample", 0 }, { 50, "oversample", 2 } } },
        { "blocks longer than announced, feedback toggled, stereo, 2X", 48000.0, 2, 128, { 300, 128, 1000 },
          atStart ({ { "oversample", 1 }, { "fbAmount", 0.0f }, { "shape", 0.0f }, { "envToIndex", 0.5f },
                     { "pmIndex", 0.5f } })
              + std::vector<ParameterChange> { { 4, "fbAmount", 0.8f }, { 8, "fbAmount", 0.0f },
                                               { 9, "shape", 0.6f }, { 13, "shape", 0.0f } } },
        { "trims, mix extremes and envelope times, stereo, OFF", 48000.0, 2, 512, { 512, 64 },
          atStart ({ { "oversample", 0 }, { "srcInput", 1.0f }, { "modFold", 1.0f }, { "envAtk", 0.1f },
                     { "envRel", 1000 }, { "envToIndex", 0.4f } })
              + std::vector<ParameterChange> { { 5, "inTrim", 12 }, { 10, "dryWet", 0.0f }, { 15, "dryWet", 1.0f },
                                               { 20, "outTrim", -24 }, { 25, "inTrim", -24 },
                                               { 30, "masterBypass", 1 }, { 33, "masterBypass", 0 } } },
    };

    return cases;
}

// Per channel: a sine plus noise, with stretches of silence, of negative zeros and of
// input loud enough to fold several times, so that signs of zero and large values show.
juce::AudioBuffer<float> makeGoldenInput (int channels, int samples)
{
    // The fixed seed gives every render the same noise; one generator runs through channel 0 and
    // then channel 1, so the two channels get different noise.
    juce::Random random (20240611);
    juce::AudioBuffer<float> b (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
        {
            // The phase offset of 0.7 per channel makes the stereo channels differ even without
            // the noise.
            auto x = 0.6f * std::sin (0.031f * (float) i + 0.7f * (float) c)
                   + 0.2f * (random.nextFloat() - 0.5f);

            // Within each period of 4000 samples, positions 2000–2399 become +0, 2400–2699 become
            // −0, and 3300–3999 are four times louder; for example, i = 7500 falls at 3500 and is
            // amplified, while i = 5300 falls at 1300 and is left as it is.
            if (i % 4000 >= 2000 && i % 4000 < 2400)
                x = 0.0f;
            else if (i % 4000 >= 2400 && i % 4000 < 2700)
                x = -0.0f;
            else if (i % 4000 >= 3300)
                x *= 4.0f;

            b.setSample (c, i, x);
        }

    return b;
}

// Every render lasts 0.4 s of input: total = rate * 4 / 10, which gives 19200 samples at 48 kHz
// and 17640 at 44.1 kHz.
constexpr int renderTenthsOfSecond = 4;

// 64-bit FNV-1a with the standard offset basis and prime, fed the four bytes of each float from
// the lowest byte up by shifts, so the hash does not depend on byte order in memory, but it does
// depend on the order of the calls.
struct Fnv1a
{
    std::uint64_t value = 0xcbf29ce484222325ull;

    void add (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);

        for (int i = 0; i < 4; ++i)
        {
            value ^= (bits >> (8 * i)) & 0xffu;
            value *= 0x100000001b3ull;
        }
    }
};

// Copies the bit pattern so that probes tell −0 from +0 and keep NaN payloads, which a float
// comparison would not.
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// Sets up a rig, feeds the fixed input block by block with the case's changes and notes, hashes
// the per-block published values as it goes, then hashes the whole output, the scope position and
// the scope ring, and finally picks the probe samples.
GoldenRender render (const GoldenCase& golden)
{
    EngineRig rig (golden.channels);
    // A fixed drift seed keeps the drawn drift targets identical between runs.
    rig.probe.driftRandom().setSeed (4321);
    rig.probe.driftRateHz() = 30.0; // fast, so that new drift targets are drawn within the render
    rig.prepare (golden.rate, golden.maxBlock);

    const auto total = (int) (golden.rate * renderTenthsOfSecond / 10);
    const auto input = makeGoldenInput (golden.channels, total);
    juce::AudioBuffer<float> output (golden.channels, total);
    Fnv1a audio, published;

    // b counts the blocks and start the samples used so far; the loop ends once the input is used
    // up, whatever the block pattern.
    for (int start = 0, b = 0; start < total; ++b)
    {
        // Every change is scanned for each block, so the changes need no sorting by block.
        for (const auto& change : golden.changes)
            if (change.block == b)
                rig.set (change.id, change.value);

        const auto len = std::min (golden.blockSizes[(size_t) b % golden.blockSizes.size()], total - start);
        juce::AudioBuffer<float> block (golden.channels, len);

        for (int c = 0; c < golden.channels; ++c)
            block.copyFrom (c, 0, input, c, start, len);

        juce::MidiBuffer midi;

        // The note number cycles as 36 + (b * 7) % 40; for example, block 3 gives 57 and block 6
        // gives 38. The event sits at the block's middle sample, which is sample 0 for a block of
        // length 1.
        if (golden.noteEvery > 0 && b % golden.noteEvery == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (b * 7) % 40, (juce::uint8) 90), len / 2);

        rig.process (block, midi);

        for (int c = 0; c < golden.channels; ++c)
            output.copyFrom (c, start, block, c, 0, len);

        // These five values are hashed after every block, so their values at each block boundary
        // count, not only their final ones.
        for (const auto* value : { &rig.proc->pitchHz, &rig.proc->pitchConfidence, &rig.proc->envelopeLevel,
                                   &rig.proc->inputLevel, &rig.proc->outputLevel })
            published.add (value->load());

        start += len;
    }

    // The output is hashed channel by channel only after the render is finished, so the block
    // pattern affects the hash only through the samples themselves.
    for (int c = 0; c < golden.channels; ++c)
        for (int i = 0; i < total; ++i)
            audio.add (output.getSample (c, i));

    // The scope position enters the hash as a float before the ring, so both a shifted write
    // position and changed contents show.
    published.add ((float) rig.proc->scopeWritePos.load());

    for (const auto& slot : rig.proc->scopeBuffer)
        published.add (slot.load());

    GoldenRender result { golden.name, audio.value, published.value, {} };
    // In mono, last is 0, so all six probes come from channel 0.
    const auto last = golden.channels - 1;

    // At 48 kHz, total is 19200; probe 0 is sample 2742 of channel 0 and probe 5 is sample 16457
    // of the last channel.
    for (int k = 0; k < goldenProbeCount; ++k)
        result.probes[k] = bitsOf (output.getSample (k % 2 == 0 ? 0 : last, total * (k + 1) / (goldenProbeCount + 1)));

    return result;
}
} // namespace

// Every case is rendered and compared in turn; EXPECT rather than ASSERT lets the probe and hash
// mismatches of all cases be reported in a single run.
TEST (EngineGolden, OutputMatchesTheRecordedRendersBitForBit)
{
    const auto& cases = goldenCases();
    // A case without a reference, or the other way round, stops the test here before any render.
    ASSERT_EQ (cases.size(), std::size (goldenReferences));

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& expected = goldenReferences[i];
        const auto actual = render (cases[i]);
        // A name mismatch means the pairing by index is broken, so the comparison stops rather
        // than report misleading hashes.
        ASSERT_STREQ (actual.name, expected.name) << "the table and the references are out of step";

        for (int k = 0; k < goldenProbeCount; ++k)
            EXPECT_EQ (actual.probes[k], expected.probes[k]) << cases[i].name << ": probe sample " << k;

        EXPECT_EQ (actual.audioHash, expected.audioHash) << cases[i].name << ": output samples differ";
        EXPECT_EQ (actual.publishedHash, expected.publishedHash) << cases[i].name << ": published values or scope differ";
    }
}

// Disabled by default; its output between the marker lines is valid C++ for the table in
// EngineGoldenReferences.h, in goldenCases() order.
TEST (EngineGolden, DISABLED_PrintReferences)
{
    std::printf ("--- references ---\ninline constexpr GoldenRender goldenReferences[] = {\n");

    for (const auto& golden : goldenCases())
    {
        const auto r = render (golden);
        // The zero-padded widths of 16 and 8 hex digits keep the printed table in the same layout
        // as the existing one.
        std::printf ("    { \"%s\",\n      0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull,\n      {", r.name, r.audioHash,
                     r.publishedHash);

        for (int k = 0; k < goldenProbeCount; ++k)
            std::printf (" 0x%08" PRIx32 "u%s", r.probes[k], k + 1 < goldenProbeCount ? "," : " } },\n");
    }

    std::printf ("};\n--- end ---\n");
}
