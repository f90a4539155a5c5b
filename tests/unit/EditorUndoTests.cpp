// RESET and the editor's undo and redo through the processor's undo history.
#include "editor/EditHistory.h"

#include "unit/EditorContentTestSupport.h"
#include "unit/EditorTestSupport.h"
#include "unit/StateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace statetest;
using editortest::expectValuesNear;
using editortest::Probe;

namespace
{
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

    int changes = 0, begins = 0, ends = 0;
};

struct EditorUndo : CleanSettingsFixture
{
    void flush() { processor.apvts.copyState(); }

    // One edit as the editor makes it: a press begins a transaction, the flush records.
    void edit (const char* id, float value)
    {
        processor.beginUndoTransaction ({});
        setParam (processor, id, value);
        flush();
    }

    std::vector<float> defaults()
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            if (auto* rp = dynamic_cast<juce::RangedAudioParameter*> (p))
                values.push_back (rp->convertFrom0to1 (rp->getDefaultValue()));
        return values;
    }

    QuorvellaAudioProcessor processor;
};
} // namespace

TEST_F (EditorUndo, ResetSendsEveryDefaultInItsOwnGestureAndUndoesAsOneStep)
{
    edit ("drift", 0.7f);
    edit ("oversample", 0.0f);
    edit ("freeHz", 880.0f);
    processor.setUiProperty ("uiScale", 1.5);
    const auto edited = allValues (processor);

    GestureCounter counter;
    processor.addListener (&counter);
    resetParametersToDefaults (processor);
    processor.removeListener (&counter);

    const auto numParameters = processor.getParameters().size();
    EXPECT_EQ (numParameters, 31);
    EXPECT_EQ (counter.begins, numParameters); // also for parameters already at their default
    EXPECT_EQ (counter.ends, numParameters);
    EXPECT_EQ (counter.changes, numParameters);
    expectValuesNear (allValues (processor), defaults());
    EXPECT_EQ ((double) processor.apvts.state["uiScale"], 1.5); // UI settings are not parameters

    flush();
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Reset");
    EXPECT_TRUE (processor.undoEdit());
    expectValuesNear (allValues (processor), edited);
    EXPECT_TRUE (processor.redoEdit());
    expectValuesNear (allValues (processor), defaults());
}

// The first RESET of a fresh instance may still record sub-ulp moves of skewed parameters
// ("envRel", "pmIndex"), whose defaults change in the last bit on their way through the
// normalised range; from then on their values are stable.
TEST_F (EditorUndo, ResetAtDefaultsRecordsNothingSoUndoReachesTheStepBefore)
{
    edit ("shape", 0.9f);
    resetParametersToDefaults (processor);
    flush();
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Reset");

    resetParametersToDefaults (processor); // everything at its default already
    flush();
    EXPECT_TRUE (processor.undoEdit());
    EXPECT_FLOAT_EQ (getParam (processor, "shape"), 0.9f); // the earlier RESET, not an empty one
    EXPECT_TRUE (processor.undoEdit());
    EXPECT_FLOAT_EQ (getParam (processor, "shape"), 0.25f);
    EXPECT_FALSE (processor.canUndoEdit());
}

TEST_F (EditorUndo, UndoRedoStepsAndLostRedo)
{
    EXPECT_FALSE (processor.undoEdit()); // nothing to undo or redo: nothing changes
    EXPECT_FALSE (processor.redoEdit());
    expectValuesNear (allValues (processor), defaults());

    // A drag through several values between flushes is one step.
    processor.beginUndoTransaction ({});
    setParam (processor, "dryWet", 0.6f);
    flush();
    setParam (processor, "dryWet", 0.7f);
    flush();
    setParam (processor, "dryWet", 0.8f);
    flush();
    edit ("oscWave", 0.0f);

    EXPECT_TRUE (processor.undoEdit());
    EXPECT_FLOAT_EQ (getParam (processor, "oscWave"), 2.0f);
    EXPECT_TRUE (processor.canRedoEdit());
    EXPECT_TRUE (processor.undoEdit());
    EXPECT_FLOAT_EQ (getParam (processor, "dryWet"), 0.5f);
    EXPECT_FALSE (processor.canUndoEdit());
    EXPECT_TRUE (processor.redoEdit());
    EXPECT_FLOAT_EQ (getParam (processor, "dryWet"), 0.8f);

    edit ("carrier", 0.1f); // a new edit after an undo puts the redo out of reach
    EXPECT_FALSE (processor.canRedoEdit());
    EXPECT_FALSE (processor.redoEdit());
    EXPECT_FLOAT_EQ (getParam (processor, "oscWave"), 2.0f);
}

// Undo and redo on the message thread while a host thread saves the state, whose flush
// records into the same undo manager: the two must not interleave.
TEST_F (EditorUndo, UndoAndRedoAlongsideHostSaves)
{
    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };
    std::thread host ([&]
    {
        while (! stop)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            ++saves;
        }
    });

    const auto start = juce::Time::getMillisecondCounter();
    for (int i = 0; saves < 200 && juce::Time::getMillisecondCounter() - start < 5000; ++i)
    {
        edit ("drift", (float) (i % 100) / 100.0f);
        processor.undoEdit();
        processor.redoEdit();
        processor.canUndoEdit();
    }

    stop = true;
    host.join();
    EXPECT_GE (saves.load(), 200);
    expectParametersLegal (processor, "after concurrent saves");
}

// A press anywhere inside the content, a section header included, begins a transaction,
// so a later host change opens a step of its own instead of joining the previous one.
TEST_F (EditorUndo, PressInsideTheContentBeginsATransaction)
{
    QuorvellaEditorContent content (processor);
    edit ("drift", 0.2f);

    const auto header = Probe::headerBounds (content)[0].getCentre();
    Probe::undoGestureListener (content).mouseDown (editortest::pressAt (content, header));
    setParam (processor, "drift", 0.4f); // as host automation
    flush();

    EXPECT_TRUE (processor.undoEdit());
    EXPECT_FLOAT_EQ (getParam (processor, "drift"), 0.2f);
    EXPECT_TRUE (processor.canUndoEdit());

    Probe::resetButton (content).triggerClick();
    pump (30);
    flush();
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Reset");
    EXPECT_FLOAT_EQ (getParam (processor, "drift"), 0.0f);
}
