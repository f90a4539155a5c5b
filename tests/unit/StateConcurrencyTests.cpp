// A host thread saves and restores state while the message thread writes the tree's UI
// properties (as the editor does) and runs the tree state's flush timer, and a third
// thread sets parameters (as host automation does). Meant to be run under
// ThreadSanitizer as well (-DQUORVELLA_TSAN=ON).
#include "StateTestSupport.h"

#include <atomic>
#include <thread>

using namespace statetest;

using StateConcurrency = CleanSettingsFixture;

TEST_F (StateConcurrency, SaveAndRestoreWhileUiPropertiesAndParametersChange)
{
    QuorvellaAudioProcessor p;
    setParam (p, "dryWet", 0.2f);
    const auto chunkA = save (p);
    setParam (p, "dryWet", 0.9f);
    setParam (p, "oversample", 0.0f);
    const auto chunkB = save (p);

    std::atomic<bool> stop { false };
    std::atomic<int> savesDone { 0 }, writesDone { 0 }, automationDone { 0 }, badSaves { 0 };

    std::thread host ([&]
    {
        for (int i = 0; ! stop.load() || i < 50; ++i)
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);

            const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            if (xml == nullptr || ! xml->hasTagName ("QuorvellaParams") || xml->getNumChildElements() != 31
                || ! juce::isPositiveAndBelow (xml->getDoubleAttribute ("uiScale", 1.0) - 1.0, 1.0))
                ++badSaves;

            if (i % 3 == 2)
                p.setStateInformation (block.getData(), (int) block.getSize());
            else
                restore (p, i % 2 == 0 ? chunkA : chunkB);

            ++savesDone;
        }
    });

    std::thread automation ([&]
    {
        for (int i = 0; ! stop.load() || i < 50; ++i)
        {
            setParam (p, "carrier", (float) (i % 100) / 100.0f);
            setParam (p, "oscRatio", (float) (i % 12));
            ++automationDone;
        }
    });

    // The message thread: the editor's writes, with the flush timer running in between.
    const auto start = juce::Time::getMillisecondCounter();
    for (int i = 0; juce::Time::getMillisecondCounter() - start < 1500; ++i)
    {
        p.setUiProperty ("uiScale", 1.0 + (i % 10) * 0.1);
        p.setUiProperty ("displayCollapsed", i & 1);
        p.setUiProperty ("stagesCollapsed", (i >> 1) & 1);
        ++writesDone;
        pump (1);
    }

    stop = true;
    host.join();
    automation.join();

    EXPECT_GT (savesDone.load(), 50);
    EXPECT_GT (writesDone.load(), 50);
    EXPECT_GT (automationDone.load(), 50);
    EXPECT_EQ (badSaves.load(), 0);

    expectParametersLegal (p, "after the run");
    const auto last = save (p);
    restore (p, last);
    EXPECT_EQ (save (p), last);
    EXPECT_EQ (p.apvts.state.getNumChildren(), 31);
}
