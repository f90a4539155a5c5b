#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (Processor, Smoke)
{
    QuorvellaAudioProcessor p;
    EXPECT_EQ (p.getName(), "Quorvella");
}
