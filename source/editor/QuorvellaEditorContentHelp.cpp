/*
 * Hover help: while help mode is on, mouse moves over the content or any child become a help text
 * shown in the tip overlay. registerHelpTexts maps each control's address to its text once, at
 * construction. HelpMouseListener converts event positions to content coordinates and calls
 * updateHoverHelp, which takes the text from the painted headers or from that map and hands it,
 * with the tip state members, to showHoverHelp.
 */
#include "editor/QuorvellaEditorContent.h"

#include "editor/HoverHelp.h"

void QuorvellaEditorContent::setHelpMode (bool shouldBeOn)
{
    helpMode = shouldBeOn;
    // Switching on and off both clear the last tip, so no stale tip stays up and the next move
    // shows a fresh one.
    currentHelpText = {};
    tipBounds = {};
    tipOverlay.setTip ({}, nullptr);
    repaint();
}

void QuorvellaEditorContent::registerHelpTexts()
{
    const auto setHelpText = [this] (juce::Component& component, const char* key)
    {
        const auto text = ::getHelpText (key);
        jassert (text.isNotEmpty()); // every key below names an entry of helpEntries
        // Keyed by address, so a component registered twice keeps only its last text.
        helpTexts[&component] = text;
    };

    const std::pair<juce::Component*, const char*> controls[] {
        { &presetBox, "presetBox" }, { &saveButton, "saveButton" }, { &deleteButton, "deleteButton" },
        { &resetButton, "resetButton" }, { &helpButton, "helpButton" }, { &undoButton, "undoButton" },
        { &redoButton, "redoButton" }, { &oscWaveSelector, "oscWaveSelector" }, { &syncButton, "syncButton" },
        { &divBox, "divBox" }, { &pitchModeSelector, "pitchModeSelector" },
        { &oversampleSelector, "oversampleSelector" }, { &bypassButton, "bypassButton" },
        { &inMeter, "inMeter" }, { &outMeter, "outMeter" }
    };

    for (const auto& [component, key] : controls)
        setHelpText (*component, key);

    // A knob's text goes under its slider and its caption.
    const auto& table = getKnobTable();
    // Looping over the table keeps knobs[i] paired with row i, as in the constructor.
    for (size_t i = 0; i < table.size(); ++i)
    {
        setHelpText (knobs[i].slider, table[i].parameterId);
        setHelpText (knobs[i].caption, table[i].parameterId);
    }
}

void QuorvellaEditorContent::updateHoverHelp (juce::Component* componentUnderMouse, juce::Point<int> contentPosition)
{
    // With help off, moves are ignored and the tip cleared by setHelpMode stays hidden.
    if (! helpMode)
        return;

    // Over the content itself the mouse is on a painted header or stage title.
    const auto text = componentUnderMouse == this
                          ? findHeaderHelpText (contentPosition, headerBounds, sectionBodyTop[1], sectionCollapsed[1],
                                                [] (int i) { return juce::String (getSectionTitle (i)); })
                          : findComponentHelpText (helpTexts, componentUnderMouse, this);
    showHoverHelp (text, contentPosition, getLocalBounds(), currentHelpText, tipBounds, tipLayout, tipOverlay);
}

void QuorvellaEditorContent::HelpMouseListener::mouseMove (const juce::MouseEvent& e)
{
    // Positions arrive in the coordinates of the component under the mouse and are converted into
    // the content's own.
    owner.updateHoverHelp (e.eventComponent, owner.getLocalPoint (e.eventComponent, e.getPosition()));
}

void QuorvellaEditorContent::HelpMouseListener::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void QuorvellaEditorContent::HelpMouseListener::mouseExit (const juce::MouseEvent& e)
{
    // Leaving a component reports no component under the mouse.
    owner.updateHoverHelp (nullptr, e.getPosition());
}
