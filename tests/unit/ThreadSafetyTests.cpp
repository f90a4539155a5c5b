// Host threads saving and restoring state while the message thread runs the editor,
// drives its controls, undoes and redoes; a host that holds its own lock around a save;
// and saves that restore exactly. Run under ThreadSanitizer too (-DQUORVELLA_TSAN=ON):
// scripts/test.sh runs these suites there.
#include "editor/Presets.h"
#include "unit/EditorContentTestSupport.h"
#include "unit/EditorTestSupport.h"
#include "unit/StateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

using namespace statetest;

namespace
{
// Every component of type T under root, depth first, in child order.
template <typename T>
void collect (juce::Component& root, std::vector<T*>& found)
{
    for (auto* child : root.getChildren())
    {
        if (auto* match = dynamic_cast<T*> (child))
            found.push_back (match);

        collect (*child, found);
    }
}

template <typename T>
std::vector<T*> findAll (juce::Component& root)
{
    std::vector<T*> found;
    collect (root, found);
    return found;
}

template <typename T>
T* findFirst (juce::Component& root, const std::function<bool (T&)>& matches)
{
    for (auto* c : findAll<T> (root))
        if (matches (*c))
            return c;

    return nullptr;
}

juce::TextButton* findButton (juce::Component& root, const juce::String& text)
{
    return findFirst<juce::TextButton> (root, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
}

juce::ComboBox* findPresetBox (juce::Component& root)
{
    return findFirst<juce::ComboBox> (root, [] (juce::ComboBox& b)
                                      { return b.getTextWhenNothingSelected() == "-- no preset --"; });
}

juce::ComboBox* findDivisionBox (juce::Component& root)
{
    return findFirst<juce::ComboBox> (root, [] (juce::ComboBox& b)
                                      { return b.getNumItems() == 8 && b.getItemText (0) == "1/1"; });
}

// A vertical drag on a knob as the mouse makes it: press, move up by dy pixels, release.
void dragKnob (juce::Slider& slider, int dy)
{
    const auto centre = slider.getLocalBounds().getCentre();
    slider.mouseDown (editortest::pressAt (slider, centre));
    slider.mouseDrag (editortest::pressAt (slider, centre.translated (0, -dy)));
    slider.mouseUp (editortest::pressAt (slider, centre.translated (0, -dy)));
}

// A press at a point of the content, delivered as the framework delivers it.
void pressContent (juce::Component& content, juce::Point<int> p)
{
    content.mouseDown (editortest::pressAt (content, p));
}

constexpr juce::Point<int> displayHeader { 430, 64 }; // the DISPLAY section's header bar

// Runs body over and over on a thread of its own until stopped, at least minRuns times.
struct HostThread
{
    HostThread (std::function<void (int)> bodyToRun, int minRunsToMake = 20)
        : body (std::move (bodyToRun)), minRuns (minRunsToMake),
          thread ([this] { for (int i = 0; ! stop.load() || i < minRuns; ++i) { body (i); ++runs; } })
    {
    }

    ~HostThread() { finish(); }

    void finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    std::function<void (int)> body;
    int minRuns;
    std::atomic<bool> stop { false };
    std::atomic<int> runs { 0 };
    std::thread thread;
};

void pumpFor (int milliseconds)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - start < (juce::uint32) milliseconds)
        pump (2);
}

int countPARAMs (const Bytes& chunk)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.data(), (int) chunk.size());
    return xml != nullptr && xml->hasTagName ("QuorvellaParams") ? xml->getNumChildElements() : -1;
}

std::vector<juce::uint32> bitsOf (const std::vector<float>& values)
{
    std::vector<juce::uint32> bits (values.size());
    std::memcpy (bits.data(), values.data(), values.size() * sizeof (float));
    return bits;
}

using ThreadSafety = CleanSettingsFixture;
} // namespace

// A host restoring on its own thread while the window opens and closes, its content polls,
// sections collapse and the window scales: the editor reads the restored flags, nothing
// frees the tree under it, and the last restore is what the state then holds.
TEST_F (ThreadSafety, RestoresOnAHostThreadWhileTheEditorRuns)
{
    QuorvellaAudioProcessor p;
    p.setUiProperty ("displayCollapsed", true);
    p.setUiProperty ("uiScale", 1.25);
    setParam (p, "tone", 1171.60303f);
    const auto chunkA = save (p);
    p.setUiProperty ("displayCollapsed", false);
    p.setUiProperty ("masterCollapsed", true);
    p.setUiProperty ("uiScale", 0.75);
    setParam (p, "pmIndex", 0.317218632f);
    const auto chunkB = save (p);

    {
        HostThread host ([&] (int i) { restore (p, i % 2 == 0 ? chunkA : chunkB); });

        for (int round = 0; round < 6; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
            auto* content = findFirst<QuorvellaEditorContent> (*editor, [] (auto&) { return true; });
            ASSERT_NE (content, nullptr);

            for (int step = 0; step < 8; ++step)
            {
                pumpFor (40); // the content's poll and the tree state's flush run meanwhile
                pressContent (*content, displayHeader);
                editor->setSize (600 + 40 * step, editor->getHeight());
            }
        }

        host.finish();
        EXPECT_GE (host.runs.load(), 20);
    }

    // Restored on a host thread and not touched since: the state is that chunk, byte for byte.
    std::thread ([&] { restore (p, chunkA); }).join();
    EXPECT_EQ (chunkText (save (p)), chunkText (chunkA));
    EXPECT_TRUE ((bool) p.getUiProperty ("displayCollapsed", false));
    EXPECT_EQ (p.apvts.state["uiScale"].toString(), "1.25"); // the tree caught up on the way
    EXPECT_FALSE (p.undoManager.canUndo());
    expectParametersLegal (p, "after the run");

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    auto* display = findFirst<TransferDisplay> (*editor, [] (auto&) { return true; });
    ASSERT_NE (display, nullptr);
    EXPECT_FALSE (display->isVisible()); // DISPLAY opens collapsed, as chunk A has it
}

// Gestures through the real attachments, RESET and a preset load while a host thread
// saves: every save is whole, and undo then steps back through exactly these gestures.
TEST_F (ThreadSafety, SavesOnAHostThreadLeaveGesturesAsTheirOwnUndoSteps)
{
    const auto presetFile = getPresetDirectory().getChildFile ("ThreadSafety.xml");
    presetFile.getParentDirectory().createDirectory();
    presetFile.replaceWithText ("<QuorvellaParams><PARAM id=\"drift\" value=\"0.75\"/>"
                                "<PARAM id=\"tone\" value=\"2500.0\"/><PARAM id=\"oscDiv\" value=\"6.0\"/>"
                                "</QuorvellaParams>");

    QuorvellaAudioProcessor p;
    QuorvellaEditorContent content (p);
    auto sliders = findAll<juce::Slider> (content);
    auto* sync = findButton (content, "SYNC");
    auto* bypass = findButton (content, "BYPASS");
    auto* reset = findButton (content, "RESET");
    auto* division = findDivisionBox (content);
    auto* presets = findPresetBox (content);
    ASSERT_GE (sliders.size(), 25u);
    ASSERT_TRUE (sync != nullptr && bypass != nullptr && reset != nullptr && division != nullptr && presets != nullptr);
    ASSERT_GE (presets->getNumItems(), 1);

    const std::vector<std::function<void()>> gestures {
        [&] { dragKnob (*sliders[0], 60); },
        [&] { dragKnob (*sliders[7], -40); },
        [&] { sync->triggerClick(); },
        [&] { division->setSelectedItemIndex (5); },
        [&] { dragKnob (*sliders[14], 90); },
        [&] { reset->triggerClick(); },
        [&] { presets->setSelectedItemIndex (0); },
        [&] { bypass->triggerClick(); },
        [&] { dragKnob (*sliders[22], 30); },
    };

    std::atomic<int> badSaves { 0 };
    std::vector<std::vector<float>> before;
    {
        HostThread host ([&] (int) { if (countPARAMs (save (p)) != 31) ++badSaves; });

        for (size_t i = 0; i < gestures.size(); ++i)
        {
            SCOPED_TRACE (i);
            before.push_back (allValues (p));
            gestures[i]();

            // The flush timer records the gesture as the newest step.
            ASSERT_GE (pumpUntil ([&] { return p.undoManager.getUndoDescriptions().size() == (int) i + 1; }, 3000.0),
                       0.0);
            pumpFor (120); // and nothing that belongs to it arrives later
            ASSERT_EQ (p.undoManager.getUndoDescriptions().size(), (int) i + 1);
        }

        host.finish();
        EXPECT_GE (host.runs.load(), 20);
    }
    EXPECT_EQ (badSaves.load(), 0);

    const juce::StringArray expectedNames { "Load Preset: ThreadSafety", "Reset" };
    EXPECT_EQ (p.undoManager.getUndoDescriptions()[2], expectedNames[0]); // newest first
    EXPECT_EQ (p.undoManager.getUndoDescriptions()[3], expectedNames[1]);

    for (auto i = (int) gestures.size(); --i >= 0;)
    {
        SCOPED_TRACE (i);
        ASSERT_TRUE (p.undoEdit());
        editortest::expectValuesNear (allValues (p), before[(size_t) i]);
    }

    EXPECT_FALSE (p.canUndoEdit());
    presetFile.deleteFile();
}

namespace
{
// Stands in for the host's edit notifications: the VST3 wrapper calls the host's
// performEdit from audioProcessorParameterChanged on the message thread. This host takes
// its own lock there, the lock it holds around its state saves. Waiting is bounded, so a
// deadlock shows as a count instead of hanging the run.
struct LockingHost : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        // try_lock in a loop rather than a timed lock, which ThreadSanitizer does not follow.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (2000);

        while (! hostLock.try_lock())
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ++timeouts;
                return;
            }

            std::this_thread::yield();
        }

        ++edits;
        hostLock.unlock();
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::mutex hostLock;
    std::atomic<int> timeouts { 0 }, edits { 0 };
};
} // namespace

TEST_F (ThreadSafety, EditsReachAHostThatHoldsItsLockAroundSaves)
{
    const auto presetFile = getPresetDirectory().getChildFile ("HostLock.xml");
    presetFile.getParentDirectory().createDirectory();
    presetFile.replaceWithText ("<QuorvellaParams><PARAM id=\"drift\" value=\"0.5\"/></QuorvellaParams>");

    QuorvellaAudioProcessor p;
    QuorvellaEditorContent content (p);
    auto* reset = findButton (content, "RESET");
    auto* presets = findPresetBox (content);
    ASSERT_TRUE (reset != nullptr && presets != nullptr && presets->getNumItems() >= 1);

    LockingHost host;
    p.addListener (&host);

    {
        HostThread saver ([&] (int)
        {
            {
                const std::lock_guard<std::mutex> hold (host.hostLock);
                save (p);
            }

            // A host lets go of its lock between saves; without this gap the waiting
            // message thread could starve on a busy machine, which is no deadlock.
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        });

        for (int round = 0; round < 8 && host.timeouts == 0; ++round)
        {
            p.beginUndoTransaction ({});
            setParam (p, "drift", 0.1f * (float) (round + 1));
            p.apvts.copyState(); // the flush timer's work, so there is a step to undo
            p.undoEdit();
            p.redoEdit();
            reset->triggerClick();
            pumpFor (20);
            presets->setSelectedItemIndex (0, juce::sendNotificationSync);
            presets->setSelectedId (0, juce::dontSendNotification);
        }

        saver.finish();
        EXPECT_GE (saver.runs.load(), 20);
    }

    p.removeListener (&host);
    EXPECT_EQ (host.timeouts.load(), 0);
    EXPECT_GT (host.edits.load(), 8 * 31);
    presetFile.deleteFile();
}

// A save never changes the tree or the undo history: only the flush timer records.
TEST_F (ThreadSafety, SaveChangesNothingShared)
{
    QuorvellaAudioProcessor p;
    p.beginUndoTransaction ("Edit");
    setParam (p, "drift", 0.6f);
    const auto saved = save (p);

    const auto element = "<PARAM id=\"drift\" value=\"" + juce::var ((double) getParam (p, "drift")).toString() + "\"/>";
    EXPECT_TRUE (chunkText (saved).contains (element)) << chunkText (saved);
    EXPECT_NE (getParam (p, "drift"), 0.0f);
    EXPECT_EQ ((double) p.apvts.state.getChildWithProperty ("id", "drift")["value"], 0.0);
    EXPECT_FALSE (p.undoManager.canUndo());

    p.apvts.copyState();
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Edit");
}

// A restore on a host thread holds at once for saves and the editor's reads, and clears
// the undo history before any undo step can act on the tree it replaced.
TEST_F (ThreadSafety, RestoreOnAHostThreadIsCompleteWhenItReturns)
{
    QuorvellaAudioProcessor p;
    p.setUiProperty ("stagesCollapsed", true);
    setParam (p, "drift", 0.3f);
    const auto chunk = save (p);

    QuorvellaAudioProcessor q;
    q.beginUndoTransaction ({});
    setParam (q, "drift", 0.9f);
    q.apvts.copyState();
    ASSERT_TRUE (q.undoManager.canUndo());

    std::thread ([&] { restore (q, chunk); }).join();

    EXPECT_EQ (save (q), chunk);
    EXPECT_FLOAT_EQ (getParam (q, "drift"), 0.3f);
    EXPECT_TRUE ((bool) q.getUiProperty ("stagesCollapsed", false));
    EXPECT_FALSE (q.undoEdit()); // nothing to undo: the history went with the old tree
    EXPECT_FLOAT_EQ (getParam (q, "drift"), 0.3f);
    EXPECT_EQ (q.apvts.state.getNumChildren(), 31);
}

// Host automation from a third thread while a host thread saves: every save parses, and
// restoring it into another instance gives back the same chunk.
TEST_F (ThreadSafety, SavesDuringAutomationRestoreAsThemselves)
{
    QuorvellaAudioProcessor p, mirror;
    std::atomic<int> mismatches { 0 };

    HostThread automation ([&] (int i)
    {
        setParam (p, "tone", 500.0f + (float) (i % 997) * 17.3f);
        setParam (p, "pmIndex", (float) (i % 101) / 100.0f);
        param (p, "folds").setValueNotifyingHost ((float) (i % 89) / 88.0f);
    });

    HostThread host ([&] (int)
    {
        const auto chunk = save (p);
        restore (mirror, chunk);
        if (countPARAMs (chunk) != 31 || save (mirror) != chunk)
            ++mismatches;
    }, 200);

    pumpUntil ([&] { return host.runs.load() >= 200; }, 20000.0);
    host.finish();
    automation.finish();
    EXPECT_GE (host.runs.load(), 200);
    EXPECT_EQ (mismatches.load(), 0);
}

// A state saved after a restore restores in another instance to the same values, bit for
// bit, also for values of skewed ranges that the framework's own conversion moves by a
// unit in the last place; and a value the host set restores as itself.
TEST_F (ThreadSafety, RestoredValuesSaveAndRestoreBitForBit)
{
    const struct { const char* id; const char* value; } skewed[] {
        { "pmIndex", "0.317218632" }, { "tone", "1171.60303" }, { "freeHz", "123.456789" },
        { "envRel", "333.333333" }, { "envAtk", "0.1234567" }, { "glide", "0.0123" },
        { "fbTone", "777.777" }, { "folds", "0.999999" },
    };

    juce::String text ("<QuorvellaParams>");
    for (const auto& s : skewed)
        text << "<PARAM id=\"" << s.id << "\" value=\"" << s.value << "\"/>";
    text << "</QuorvellaParams>";

    QuorvellaAudioProcessor a, b, c;
    restore (a, chunkFromText (text));
    const auto saved = save (a);
    restore (b, saved);
    EXPECT_EQ (bitsOf (allValues (b)), bitsOf (allValues (a)));
    EXPECT_EQ (save (b), saved);

    // Values as host automation leaves them, every parameter at once, many times over.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int round = 0; round < 400; ++round)
    {
        for (auto* parameter : a.getParameters())
            parameter->setValueNotifyingHost (unit (random));

        const auto chunk = save (a);
        restore (c, chunk);
        ASSERT_EQ (bitsOf (allValues (c)), bitsOf (allValues (a))) << "round " << round;
        ASSERT_EQ (save (c), chunk) << "round " << round;
    }
}

// Automation landing while a restore runs (here from the restore's own notification of
// "carrier") stays on a parameter the document does not name, in the parameter and in the
// next save: the restore never writes back a value it read earlier.
TEST_F (ThreadSafety, AutomationDuringARestoreStaysOnParametersTheDocumentLacks)
{
    struct Automation : juce::AudioProcessorParameter::Listener
    {
        explicit Automation (QuorvellaAudioProcessor& processorToAutomate) : p (processorToAutomate) {}

        void parameterValueChanged (int, float) override
        {
            if (! fired.exchange (true))
                setParam (p, "dryWet", 0.9f);
        }

        void parameterGestureChanged (int, bool) override {}

        QuorvellaAudioProcessor& p;
        std::atomic<bool> fired { false };
    };

    QuorvellaAudioProcessor p;
    Automation automation (p);
    param (p, "carrier").addListener (&automation);
    restore (p, chunkFromText ("<QuorvellaParams><PARAM id=\"carrier\" value=\"0.25\"/></QuorvellaParams>"));
    param (p, "carrier").removeListener (&automation);

    ASSERT_TRUE (automation.fired);
    EXPECT_EQ (getParam (p, "carrier"), 0.25f);
    EXPECT_FLOAT_EQ (getParam (p, "dryWet"), 0.9f);

    const auto element = "<PARAM id=\"dryWet\" value=\"" + juce::var ((double) getParam (p, "dryWet")).toString() + "\"/>";
    EXPECT_TRUE (chunkText (save (p)).contains (element)) << chunkText (save (p));
}
