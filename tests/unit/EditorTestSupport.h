#pragma once

// Helpers shared by the editor's preset and undo tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace editortest
{
// Parameter values that went through a parameter's normalised range once more (a preset
// load, an undo, a RESET) are equal to float precision, not bit for bit.
inline void expectValuesNear (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-5f * std::max (1.0f, std::abs (expected[i]))) << "parameter " << i;
}
} // namespace editortest
