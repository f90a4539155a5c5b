/*
 * Tests of what a processor reports to its host and holds before preparation: the bus layouts it
 * accepts, its fixed metadata, program calls that change nothing, undo through the parameter tree,
 * the plugin factory, and the engine's construction values read through the probe. Each test
 * builds its own processor, so no state passes from one test to the next. Only the undo test pumps
 * the message loop, because a parameter change reaches the tree, and so its undo history, only
 * when the message thread runs.
 */
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// Builds a layout with exactly one input bus and one output bus, which is all the table below
// needs.
juce::AudioProcessor::BusesLayout layout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

// Table-driven: only mono on both sides or stereo on both sides is expected to pass; every
// mismatch, wider set or disabled bus must be refused.
TEST (Processor, AcceptsOnlyMatchingMonoOrStereoBuses)
{
    QuorvellaAudioProcessor p;

    // The what text of each case is streamed into its failure message, so a failing row names
    // itself.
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

    // A default-constructed layout has no buses at all, a case the one-bus helper cannot build.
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
    // The tree starts with 31 children, the same count the concurrency test demands of every saved
    // document.
    EXPECT_EQ (p.apvts.state.getNumChildren(), 31);

    // The meter values and the scope buffer all start at zero, before any block has run.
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
    // Program 3 lies beyond the single program, yet neither this call nor the rename may change
    // what the processor reports.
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
    // Runs the message loop for 300 ms so the tree's flush can record the change; the undo below
    // then has an entry to take back.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    EXPECT_TRUE (p.undoManager.canUndo());
    p.undoManager.undo();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // After the undo, folds reads 0.125 again, the value it held before the change to 0.8.
    EXPECT_FLOAT_EQ (p.getParamValue ("folds"), 0.125f);
}

TEST (Processor, CreatePluginFilterMakesAQuorvellaProcessor)
{
    // The factory returns a raw pointer; the unique_ptr takes ownership so the processor is
    // deleted when the test ends.
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<QuorvellaAudioProcessor*> (p.get()), nullptr);
    EXPECT_EQ (p->getName(), "Quorvella");
}

TEST (Processor, FreshEngineStateHoldsItsConstructionValues)
{
    QuorvellaAudioProcessor p;
    QuorvellaProcessorProbe probe (p);

    const auto& d = probe.pitchDetector();
    EXPECT_TRUE (d.ring.empty() && d.diff.empty() && d.normDiff.empty());
    EXPECT_EQ (d.decimation, 4);
    EXPECT_EQ (d.ringSize, 0);
    EXPECT_EQ (d.minLag, 2);
    EXPECT_EQ (d.maxLag, 400);
    // The four counters are summed so that one expectation covers them all.
    EXPECT_EQ (d.writePos + d.decimCounter + d.hopCounter + d.filled, 0);
    EXPECT_EQ (d.decimatedRate, 11025.0);
    // Exact float comparisons hold here because each field still holds the constant it was
    // constructed with.
    EXPECT_EQ (d.aaCoef, 0.5f);
    EXPECT_EQ (d.aaState + d.detectedHz + d.confidence, 0.0f);

    const auto& e = probe.envelope();
    EXPECT_EQ (e.env, 0.0f);
    EXPECT_EQ (e.sampleRate, 44100.0);
    EXPECT_EQ (e.attackMs, 5.0f);
    EXPECT_EQ (e.releaseMs, 150.0f);
    EXPECT_EQ (e.attackCoef, 0.1f);
    EXPECT_EQ (e.releaseCoef, 0.01f);

    EXPECT_EQ (probe.os2x(), nullptr);
    EXPECT_EQ (probe.os4x(), nullptr);
    EXPECT_EQ (probe.dryBuffer().getNumChannels() + probe.dryBuffer().getNumSamples(), 0);
    EXPECT_TRUE (probe.envPerSample().empty());
    EXPECT_EQ (probe.sampleRate(), 44100.0);
    EXPECT_EQ (probe.osRate(), 44100.0);
    EXPECT_EQ (probe.numChannels(), 2);
    // -1 marks that no oversampling update has run yet; the realtime tests see it take the chosen
    // index after the first block.
    EXPECT_EQ (probe.lastOversampleIndex(), -1);
    EXPECT_EQ (probe.dryDelaySamples(), 0.0f);
    // The MIDI pitch, the glided pitch and all five history slots start at 110 Hz.
    EXPECT_EQ (probe.midiHz(), 110.0f);
    EXPECT_EQ (probe.glidedHz(), 110.0f);
    for (const auto hz : probe.pitchHistory())
        EXPECT_EQ (hz, 110.0f);
    EXPECT_EQ (probe.historyPos(), 0);
    EXPECT_EQ (probe.outFollower(), 0.0f);
    EXPECT_EQ (probe.outAttackCoef(), 0.01f);
    EXPECT_EQ (probe.outReleaseCoef(), 0.001f);
    EXPECT_EQ (probe.driftPhase(), 0.0);
    EXPECT_EQ (probe.driftRateHz(), 0.2);
    EXPECT_EQ (probe.driftA() + probe.driftB() + probe.driftTargetA() + probe.driftTargetB(), 0.0f);
    EXPECT_EQ (probe.oscPhase() + probe.carrierPhase(), 0.0);

    // The three host-rate smoothers and the thirteen oversampled ones start at zero, with no ramp
    // in progress.
    for (auto* s : { &probe.smoothInGain(), &probe.smoothOutGain(), &probe.smoothDryWet() })
        EXPECT_TRUE (s->getCurrentValue() == 0.0f && s->getTargetValue() == 0.0f && ! s->isSmoothing());
    for (auto* s : probe.oversampledSmoothers())
        EXPECT_TRUE (s->getCurrentValue() == 0.0f && s->getTargetValue() == 0.0f && ! s->isSmoothing());
}
