#pragma once

#include "core/PluginProcessor.h"

// Read access to the processor's private engine state for tests.
struct QuorvellaProcessorProbe
{
    explicit QuorvellaProcessorProbe (QuorvellaAudioProcessor& p) : proc (p) {}

    QuorvellaAudioProcessor& proc;
};
