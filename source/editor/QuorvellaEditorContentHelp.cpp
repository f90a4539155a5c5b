#include "editor/QuorvellaEditorContent.h"

#include "editor/HoverHelp.h"

void QuorvellaEditorContent::setHelpMode (bool shouldBeOn)
{
    helpMode = shouldBeOn;
    currentHelpText = {};
    tipBounds = {};
    tipOverlay.setTip ({}, nullptr);
    repaint();
}

void QuorvellaEditorContent::registerHelpTexts()
{
    // Help entries name controls by member name, knobs by parameter ID.
    const std::pair<const char*, juce::Component*> controls[] {
        { "presetBox", &presetBox }, { "saveButton", &saveButton }, { "deleteButton", &deleteButton },
        { "resetButton", &resetButton }, { "helpButton", &helpButton }, { "undoButton", &undoButton },
        { "redoButton", &redoButton }, { "oscWaveSelector", &oscWaveSelector }, { "syncButton", &syncButton },
        { "divBox", &divBox }, { "pitchModeSelector", &pitchModeSelector },
        { "oversampleSelector", &oversampleSelector }, { "bypassButton", &bypassButton },
        { "inMeter", &inMeter }, { "outMeter", &outMeter }
    };
    const auto setHelpText = [this] (juce::Component& component, const juce::String& text)
    {
        helpTexts[&component] = text;
    };
    const auto setKnobHelp = [&setHelpText] (LabelledKnob& knob, const juce::String& text)
    {
        setHelpText (knob.slider, text);
        setHelpText (knob.caption, text);
    };

    for (const auto& entry : helpEntries)
    {
        const juce::String key (entry.key);

        if (entry.isKnob)
        {
            for (const auto& binding : getKnobBindings())
                if (key == binding.parameterId)
                    setKnobHelp (this->*binding.knob, entry.text);
        }
        else
        {
            for (const auto& [name, component] : controls)
                if (key == name)
                    setHelpText (*component, entry.text);
        }
    }
}

void QuorvellaEditorContent::updateHoverHelp (juce::Component* componentUnderMouse, juce::Point<int> contentPosition)
{
    if (! helpMode)
        return;

    const auto text = componentUnderMouse == this ? getHeaderHelpText (contentPosition)
                                                  : findComponentHelpText (helpTexts, componentUnderMouse, this);
    showHoverHelp (text, contentPosition, getLocalBounds(), currentHelpText, tipBounds, tipLayout, tipOverlay);
}

juce::String QuorvellaEditorContent::getHeaderHelpText (juce::Point<int> contentPosition) const
{
    return findHeaderHelpText (contentPosition, headerBounds, sectionBodyTop[1], sectionCollapsed[1],
                               [] (int i) { return juce::String (getSectionTitle (i)); });
}

void QuorvellaEditorContent::HelpMouseListener::mouseMove (const juce::MouseEvent& e)
{
    owner.updateHoverHelp (e.eventComponent, owner.getLocalPoint (e.eventComponent, e.getPosition()));
}

void QuorvellaEditorContent::HelpMouseListener::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void QuorvellaEditorContent::HelpMouseListener::mouseExit (const juce::MouseEvent& e)
{
    owner.updateHoverHelp (nullptr, e.getPosition());
}
