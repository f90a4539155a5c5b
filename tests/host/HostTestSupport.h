#pragma once

// Helpers shared by the host tests: where the built bundle and host tool are, the
// latency the plug-in must report, and running qvhost as a child process.

#include "HostCore.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

// SDK pieces for tests that talk to the module through the VST3 interfaces directly.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter",
                                     "-Wzero-as-null-pointer-constant", "-Wextra-semi",
                                     "-Wsign-conversion", "-Wconversion")
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace hosttest
{

inline juce::File bundlePath()
{
    // The build gives ".../Contents/x86_64-linux/../.."; getChildFile resolves the "..".
    return juce::File ("/").getChildFile (QUORVELLA_BUNDLE_PATH);
}

inline juce::File hostToolPath()
{
    return juce::File (QUORVELLA_HOST_TOOL_PATH);
}

// The latency the plug-in reports: 4 ms at the base rate plus the active oversampler's
// filter delay (half-band polyphase IIR, maximum quality, no integer latency), rounded.
inline int expectedLatency (double sampleRate, int factorExponent)
{
    float oversamplerLatency = 0.0f;

    if (factorExponent > 0)
    {
        juce::dsp::Oversampling<float> oversampler (2, (size_t) factorExponent,
                                                    juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                    true, false);
        oversampler.initProcessing (512);
        oversamplerLatency = oversampler.getLatencyInSamples();
    }

    return (int) std::lroundf ((float) sampleRate * 0.004f + oversamplerLatency);
}

// The built module opened as a DAW opens it, with one factory reference, for each test.
class OpenModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        module = qvhost::Vst3Module::open (bundlePath(), error);
        ASSERT_NE (module, nullptr) << error;
        factory.reset (module->getPluginFactory());
        ASSERT_NE (factory, nullptr);
    }

    // Declared in this order so that the factory is released before the module closes.
    std::unique_ptr<qvhost::Vst3Module> module;
    qvhost::InterfacePtr<Steinberg::IPluginFactory> factory;
};

// A folder of its own for each test, removed afterwards.
struct ScratchFolder
{
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("quorvella-host-test", "", false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

struct ToolRun
{
    int exitCode = -1;
    juce::String out, err;
};

// Runs the built qvhost with the given arguments and captures its exit code, stdout and
// stderr separately.
inline ToolRun runHostTool (const juce::StringArray& args, const ScratchFolder& scratch)
{
    auto quote = [] (const juce::String& text) { return "'" + text.replace ("'", "'\\''") + "'"; };

    const auto outFile = scratch.folder.getNonexistentChildFile ("stdout", ".txt", false);
    const auto errFile = scratch.folder.getNonexistentChildFile ("stderr", ".txt", false);

    juce::String command = quote (hostToolPath().getFullPathName());

    for (const auto& arg : args)
        command << " " << quote (arg);

    command << " >" << quote (outFile.getFullPathName()) << " 2>" << quote (errFile.getFullPathName());

    ToolRun run;
    const auto status = std::system (command.toRawUTF8());
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    return run;
}

// Processes one block of silence so that the plug-in applies its parameters and
// reports its latency.
inline void processSilence (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    juce::AudioBuffer<float> silence (juce::jmax (plugin.getTotalNumInputChannels(),
                                                  plugin.getTotalNumOutputChannels()), blockSize);
    silence.clear();
    qvhost::processBuffer (plugin, silence, sampleRate, blockSize, {});
}

} // namespace hosttest
