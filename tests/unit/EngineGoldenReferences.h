/*
 * Holds the expected fingerprint of each golden render, one entry per case in the same order as
 * goldenCases() in EngineGoldenTests.cpp, which pairs them by index and stops at the first entry
 * whose name differs. Each entry stores two hashes that cover the whole render and a few raw
 * output samples that show roughly where a mismatch lies. The table is meant to be replaced as a
 * whole by the text that the disabled PrintReferences test prints, never edited by hand.
 */
#pragma once

// Recorded renders of EngineGoldenTests.cpp, printed by its PrintReferences test.

#include <cstdint>

// render() takes probe k at sample total * (k + 1) / 7 and alternates between the first and the
// last channel; changing this count changes every probe and requires a new table.
constexpr int goldenProbeCount = 6;

// Filled by render() and compared field by field, with the probes checked first, so that a failure
// names the sample position before the bare hash mismatch.
struct GoldenRender
{
    // Must equal the matching GoldenCase name exactly, because ASSERT_STREQ aborts the comparison
    // on any difference.
    const char* name;
    std::uint64_t audioHash;     // FNV-1a of the output bits, channel by channel
    std::uint64_t publishedHash; // the published values after each block, then the scope ring
    std::uint32_t probes[goldenProbeCount]; // bits of a few output samples, spread over the render
};

// clang-format off
inline constexpr GoldenRender goldenReferences[] = {
    { "defaults, stereo, OFF",
      0x0c78d822631c5f0bull, 0xf566bd55f708125cull,
      { 0x3f277ec7u, 0x3f0b686du, 0x3ec7ea64u, 0xbe706e26u, 0xbe08df9bu, 0x3f3a9f0cu } },
    { "defaults, stereo, 2X, ragged blocks",
      0x8e1032e211ab14b2ull, 0xc0d7031efa13469eull,
      { 0x3f285db0u, 0xbec59aceu, 0xbea8cd06u, 0x3ee1261fu, 0xbda646b5u, 0x3d127c8bu } },
    { "defaults, stereo, 4X, 96 kHz",
      0x4339aaf45809f9d4ull, 0x45923cd725de9a1cull,
      { 0x3cb236b2u, 0x3f295ec2u, 0xbeb58935u, 0x3ec956f9u, 0xbe015222u, 0xbf3599f3u } },
    { "defaults, mono, 4X, 44.1 kHz",
      0x42bb0bf23279ed65ull, 0x374c7e66eab26abeull,
      { 0x3f2059d9u, 0xbeae1b39u, 0xbec16770u, 0xbe0886f7u, 0x3c34b330u, 0xbe34a0ecu } },
    { "feedback on and off mid-stream, stereo, 4X",
      0xf013394b3126736full, 0x8cd818e7df09f24eull,
      { 0x3d860c3cu, 0x3dc043fdu, 0xbde1dacbu, 0x3e638bf3u, 0xbe505b15u, 0x3e4ca068u } },
    { "carrier on and off mid-stream, mono, 2X",
      0x67610d4179f34fe4ull, 0x1e517153bf8eebf3ull,
      { 0x3e4531b0u, 0x3e86e070u, 0xbf216daau, 0x3e9d0738u, 0xbee25501u, 0x3e898c37u } },
    { "pure triangle and sine folds, stereo, OFF",
      0x362d1f1ff8f25d93ull, 0xf6ca3d26811f17f4ull,
      { 0xbe50865du, 0x3de291e1u, 0xbe68944eu, 0x3f38b3c0u, 0x3bc36bb0u, 0x3db34ee4u } },
    { "heavy with drift, stereo, 4X",
      0x94572635aa61c224ull, 0xbbbfdebeafc7ccb0ull,
      { 0xbd845ae8u, 0x3ea0d4eeu, 0xbe244792u, 0x3ea6a7e4u, 0xbeacb208u, 0x3ea8cbb2u } },
    { "square, synced, MIDI pitch, envelope to fold, stereo, 2X",
      0x4d0cc0588f4001a3ull, 0x2564b3b0718a71d8ull,
      { 0xbd9f4990u, 0xbe7370b4u, 0xbf27149eu, 0x3ea5e0bdu, 0xbf1034d2u, 0x3e783087u } },
    { "sine oscillator, glide, free pitch, low tone, mono, 4X, 44.1 kHz",
      0x972ed8f64b1098d7ull, 0x39c0dbc8a797e32cull,
      { 0xbf0df248u, 0xbe461800u, 0xbd3fe980u, 0xbd5a47dcu, 0x3f45b875u, 0xbe6ecde8u } },
    { "oversampling switched mid-stream, stereo",
      0xdb96a42ff8e9f793ull, 0x278f146c9f345b3eull,
      { 0xbec9c70eu, 0xbc3e59e8u, 0xbe04d099u, 0xbe90f924u, 0xbe278ed3u, 0x3ecfe370u } },
    { "blocks longer than announced, feedback toggled, stereo, 2X",
      0xed692c71d713f326ull, 0x2fc9a9a33f9d460bull,
      { 0x3c8fb1e2u, 0x3e8674f2u, 0xbe89318bu, 0x3eee4e5cu, 0x3cb8ac48u, 0xbc594f10u } },
    { "trims, mix extremes and envelope times, stereo, OFF",
      0x2e38bd90a2c201c8ull, 0x5a0e25737b2955b9ull,
      { 0x3ef891c7u, 0xbe3e02c2u, 0xbc95d8fau, 0x3b853a00u, 0x3a06f29fu, 0xbaf7f14bu } },
};
// clang-format on
