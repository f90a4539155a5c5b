#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoBuses)
{
    QuorvellaAudioProcessor p;

    const struct { Set in, out; bool accepted; const char* what; } cases[] = {
        { Set::mono(),   Set::mono(),   true,  "mono/mono" },
        { Set::stereo(), Set::stereo(), true,  "stereo/stereo" },
        { Set::mono(),   Set::stereo(), false, "mono/stereo" },
        { Set::stereo(), Set::mono(),   false, "stereo/mono" },
        { Set::createLCR(), Set::createLCR(), false, "three channels" },
        { Set::quadraphonic(), Set::quadraphonic(), false, "four channels" },
        { Set::disabled(), Set::stereo(), false, "disabled input" },
        { Set::stereo(), Set::disabled(), false, "disabled output" },
        { Set::disabled(), Set::disabled(), false, "both disabled" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layout (c.in, c.out)), c.accepted) << c.what;

    EXPECT_FALSE (p.checkBusesLayoutSupported ({})) << "no buses at all";
}

TEST (Processor, FreshInstanceAnswersTheHost)
{
    QuorvellaAudioProcessor p;

    EXPECT_EQ (p.getName(), "Quorvella");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.1);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), juce::String());

    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);

    EXPECT_EQ (p.apvts.state.getType().toString(), "QuorvellaParams");
    EXPECT_EQ (p.apvts.state.getNumChildren(), 31);

    for (auto* value : { &p.pitchHz, &p.pitchConfidence, &p.envelopeLevel, &p.inputLevel, &p.outputLevel })
        EXPECT_EQ (value->load(), 0.0f);

    for (const auto& slot : p.scopeBuffer)
        EXPECT_EQ (slot.load (std::memory_order_relaxed), 0.0f);

    EXPECT_EQ (p.scopeWritePos.load(), 0u);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (Processor, ProgramCallsChangeNothing)
{
    QuorvellaAudioProcessor p;
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), juce::String());
}

TEST (Processor, UndoManagerKeepsTheConfiguredHistory)
{
    QuorvellaAudioProcessor p;

    // A parameter change reaches the tree, and so the undo history, through the tree's flush.
    p.apvts.getParameter ("folds")->setValueNotifyingHost (0.8f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    EXPECT_TRUE (p.undoManager.canUndo());
    p.undoManager.undo();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FLOAT_EQ (p.getParamValue ("folds"), 0.125f);
}

TEST (Processor, CreatePluginFilterMakesAQuorvellaProcessor)
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<QuorvellaAudioProcessor*> (p.get()), nullptr);
    EXPECT_EQ (p->getName(), "Quorvella");
}
