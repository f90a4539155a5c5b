/*
 * Gives the editor tests a way into QuorvellaEditorContent's private children, layout arrays and
 * help state, a synthetic mouse press, and a fixture that owns the processor. The probe's static
 * methods hand back references to the content's own members, so a test can read bounds and
 * visibility and can also write state. The height test, for example, sets sectionCollapsed flags
 * directly and then calls computeHeight. Tests call makeProcessor first, then build content or an
 * editor on the returned processor. TearDown destroys that processor before the base fixture's own
 * teardown runs.
 */
#pragma once

// Helpers shared by the editor window and editor content tests.
#include "StateTestSupport.h"

#include "editor/QuorvellaAudioProcessorEditor.h"
#include "editor/QuorvellaEditorContent.h"

// The tests' view of the content's children and state; the content names it its friend.
struct QuorvellaEditorContentProbe
{
    using C = QuorvellaEditorContent;

    static void pollProcessor (C& c) { c.timerCallback(); } // one tick of the 33 ms poll at once
    static int computeHeight (const C& c) { return c.computeHeight(); }
    static void updateHoverHelp (C& c, juce::Component* under, juce::Point<int> p) { c.updateHoverHelp (under, p); }
    // Looks a knob up by its parameter ID, so a test checks the same knob whatever its position in
    // the knob table.
    static LabelledKnob& knob (C& c, const juce::String& parameterId) { return c.getKnob (parameterId); }

    // References to per-section arrays indexed 0 to 2 (DISPLAY, STAGES, MASTER in the tests);
    // writing a flag here changes only the flag, and the height test relies on computeHeight
    // reading it without any relayout.
    static auto& sectionCollapsed (C& c) { return c.sectionCollapsed; }
    static auto& headerBounds (const C& c) { return c.headerBounds; }
    static auto& sectionBodyTop (const C& c) { return c.sectionBodyTop; }

    // auto& makes each accessor return the member itself, so tests compare real bounds and
    // visibility and can replace callbacks such as a selector's onChange.
    static auto& transferDisplay (C& c) { return c.transferDisplay; }
    static auto& modScope (C& c) { return c.modScope; }
    static auto& presetBox (C& c) { return c.presetBox; }
    static auto& saveButton (C& c) { return c.saveButton; }
    static auto& deleteButton (C& c) { return c.deleteButton; }
    static auto& resetButton (C& c) { return c.resetButton; }
    static auto& pitchLabel (C& c) { return c.pitchLabel; }
    static auto& helpButton (C& c) { return c.helpButton; }
    static auto& undoButton (C& c) { return c.undoButton; }
    static auto& redoButton (C& c) { return c.redoButton; }
    static auto& oscWaveSelector (C& c) { return c.oscWaveSelector; }
    static auto& syncButton (C& c) { return c.syncButton; }
    static auto& divBox (C& c) { return c.divBox; }
    static auto& syncAttachment (C& c) { return c.syncAttachment; }
    static auto& divAttachment (C& c) { return c.divAttachment; }
    static auto& pitchModeSelector (C& c) { return c.pitchModeSelector; }
    static auto& oversampleSelector (C& c) { return c.oversampleSelector; }
    static auto& pitchCaption (C& c) { return c.pitchCaption; }
    static auto& osCaption (C& c) { return c.osCaption; }
    static auto& bypassButton (C& c) { return c.bypassButton; }
    static auto& bypassAttachment (C& c) { return c.bypassAttachment; }
    static auto& inMeter (C& c) { return c.inMeter; }
    static auto& outMeter (C& c) { return c.outMeter; }
    static auto& inCaption (C& c) { return c.inCaption; }
    static auto& outCaption (C& c) { return c.outCaption; }

    // Help-mode state and the tip overlay; the layout test expects the overlay to be the last
    // child and to cover the whole content.
    static auto& helpMode (C& c) { return c.helpMode; }
    static auto& currentHelpText (C& c) { return c.currentHelpText; }
    static auto& tipLayout (C& c) { return c.tipLayout; }
    static auto& helpTexts (C& c) { return c.helpTexts; }
    static auto& tipOverlay (C& c) { return c.tipOverlay; }
    // Returned as the base MouseListener type, so a caller can send it mouse events without naming
    // its concrete type.
    static juce::MouseListener& undoGestureListener (C& c) { return c.undoGestureListener; }
};

namespace editortest
{
using Probe = QuorvellaEditorContentProbe;

using statetest::pump;
using statetest::settingsFile;

// A press at p (content coordinates) as the framework delivers it to the content.
inline juce::MouseEvent pressAt (juce::Component& target, juce::Point<int> p)
{
    // Event time and mouse-down time share one timestamp, the down position equals p, the click
    // count is 1 and the dragged flag is false, so the content sees a plain single press; event
    // and originator are both target, so p is taken in target's own coordinates.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &target, &target, now, p.toFloat(), now, 1, false };
}

// Every test starts without a settings file, so nothing one test stores reaches the next.
struct EditorFixture : statetest::CleanSettingsFixture
{
    // Destroys the processor first, then runs the base teardown; any content or editor a test
    // built on the processor is a local of the test body and is already gone by then.
    void TearDown() override
    {
        processor.reset();
        statetest::CleanSettingsFixture::TearDown();
    }

    // Replaces any earlier processor; the settings-flag test calls this once per loop pass, so
    // each pass starts from a fresh tree.
    QuorvellaAudioProcessor& makeProcessor()
    {
        processor = std::make_unique<QuorvellaAudioProcessor>();
        return *processor;
    }

    std::unique_ptr<QuorvellaAudioProcessor> processor;
};
} // namespace editortest
