// libFuzzer entry: restores state from arbitrary bytes, then checks that every parameter
// holds a legal value and that the next save restores the same values elsewhere.
//
//   QUORVELLA_FUZZ_SEED=corpus ./quorvella_state_fuzzer -dict=state.dict corpus
//
// With QUORVELLA_FUZZ_SEED set, a few valid chunks are written into that folder first.
#include "core/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
QuorvellaAudioProcessor* target = nullptr;
QuorvellaAudioProcessor* mirror = nullptr;

[[noreturn]] void fail (const char* what, const juce::String& id)
{
    std::fprintf (stderr, "state fuzzer: %s (%s)\n", what, id.toRawUTF8());
    std::abort();
}

void checkLegal (QuorvellaAudioProcessor& p)
{
    for (auto* ap : p.getParameters())
    {
        auto* rp = dynamic_cast<juce::RangedAudioParameter*> (ap);
        const auto& range = rp->getNormalisableRange();
        const auto v = p.getParamValue (rp->paramID.toRawUTF8());

        if (! std::isfinite (v) || v < range.start || v > range.end)
            fail ("parameter out of range", rp->paramID);
    }
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    QuorvellaAudioProcessor p;
    juce::MemoryBlock chunk;

    p.getStateInformation (chunk);
    folder.getChildFile ("default").replaceWithData (chunk.getData(), chunk.getSize());

    for (auto* ap : p.getParameters())
        ap->setValueNotifyingHost (0.8f);
    p.setUiProperty ("uiScale", 1.5);
    p.setUiProperty ("stagesCollapsed", 1);
    p.getStateInformation (chunk);
    folder.getChildFile ("changed").replaceWithData (chunk.getData(), chunk.getSize());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Keep the settings file away from the real user's.
    static char home[] = "/tmp/quorvella-fuzz-home-XXXXXX";
    if (mkdtemp (home) == nullptr)
        std::abort();
    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);

    // Never shut down: the processors live until the process ends.
    juce::initialiseJuce_GUI();
    target = new QuorvellaAudioProcessor();
    mirror = new QuorvellaAudioProcessor();

    if (const auto* seedFolder = std::getenv ("QUORVELLA_FUZZ_SEED"))
        writeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (seedFolder));

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    target->setStateInformation (data, (int) size);
    checkLegal (*target);

    juce::MemoryBlock saved;
    target->getStateInformation (saved);
    mirror->setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto* ap : target->getParameters())
    {
        auto* rp = dynamic_cast<juce::RangedAudioParameter*> (ap);
        const auto* id = rp->paramID.toRawUTF8();

        if (target->getParamValue (id) != mirror->getParamValue (id))
            fail ("saved state restores other values", rp->paramID);
    }

    return 0;
}
