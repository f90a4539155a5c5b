#pragma once

// Recorded renders of EngineGoldenTests.cpp, printed by its PrintReferences test.

#include <cstdint>

constexpr int goldenProbeCount = 6;

struct GoldenRender
{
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
      0xd59250404769e577ull, 0xec7c82888472ed44ull,
      { 0x3f28c508u, 0x3e33d682u, 0xbe3cdd2fu, 0x3f0b7cb8u, 0xbee991dfu, 0xbec69724u } },
    { "carrier on and off mid-stream, mono, 2X",
      0x67610d4179f34fe4ull, 0x1e517153bf8eebf3ull,
      { 0x3e4531b0u, 0x3e86e070u, 0xbf216daau, 0x3e9d0738u, 0xbee25501u, 0x3e898c37u } },
    { "pure triangle and sine folds, stereo, OFF",
      0xc88ceff1507dc54full, 0x8d511647d097c0ccull,
      { 0xbe545350u, 0x3f2bd5a5u, 0x3ee57ccbu, 0x3f0d8fbfu, 0xbd846998u, 0xbdb46562u } },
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
      0x848439d976e4a4a8ull, 0xffdb6a0047a22293ull,
      { 0x3f176a16u, 0xbe8c63b8u, 0xbf2d0e21u, 0xbdf0db19u, 0x3f08cb35u, 0xbeaac2f8u } },
    { "blocks longer than announced, feedback toggled, stereo, 2X",
      0x32aa69aff5e12b23ull, 0x7e43d294ab2ef353ull,
      { 0x3f22fca0u, 0xbd8737f7u, 0x3ef95fb9u, 0x3e899b2eu, 0xbf343a8cu, 0xbca84b18u } },
    { "trims, mix extremes and envelope times, stereo, OFF",
      0xb8afe225444e6aa1ull, 0x2bd9525ae04f47e5ull,
      { 0x3eee99d7u, 0xbf3b3388u, 0xbd4dad98u, 0x3d2d7964u, 0xbd1d13cfu, 0x3cef8068u } },
};
// clang-format on
