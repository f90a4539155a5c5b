/*
 * Builds the whole interface and lays it out in fixed 860-wide design pixels. The constructor
 * creates every control, wires it to the parameter tree or the processor, and reads each section's
 * collapsed flag; its final setBounds triggers the first resized pass. resized stacks the three
 * sections, placing each below the one above it whether that one is open or collapsed, and records
 * headerBounds and sectionBodyTop, which paint, mouseDown and the hover help read afterwards. A
 * click on a header goes through mouseDown to toggleSection, which flips the flag, stores it, and
 * resizes the content, so resized and onLayoutChanged run again.
 */
#include "editor/QuorvellaEditorContent.h"

#include "core/PluginProcessor.h"
#include "editor/EditHistory.h"
#include "editor/EmbeddedResources.h"
#include "editor/ParameterControls.h"
#include "editor/Presets.h"

namespace
{
// Height above the first section header; resized places that header at the literal y 53, so the
// two must agree.
constexpr int topBarHeight = 53;
// resized leaves one such gap above the STAGES header and one above the MASTER header, so
// computeHeight counts two.
constexpr int sectionGap = 6;
constexpr int bottomMargin = 10;
// A collapsed section keeps only its header, so it adds 22 to the height instead of its
// openHeight.
constexpr int headerHeight = 22;

struct SectionInfo
{
    const char* title;
    const char* key; // of its collapsed flag, in the tree and the settings file
    int openHeight;  // header included
};

// Open heights leave out the two 6-pixel gaps: with all open, DISPLAY spans 53 to 195, STAGES 201
// to 556 and MASTER 562 to 668, and the bottom margin ends the content at 678.
constexpr SectionInfo sections[QuorvellaEditorContent::numSections] {
    { "DISPLAY", "displayCollapsed", 142 },
    { "STAGES", "stagesCollapsed", 355 },
    { "MASTER", "masterCollapsed", 106 },
};

// Any index other than 0 and 1 stands for MASTER.
const SectionInfo& sectionInfo (int section)
{
    // Only indices 0 to 2 are ever read, so no section argument can index past the table.
    return sections[section == 0 || section == 1 ? section : 2];
}

void setUpSmallCaption (juce::Label& label, const juce::String& text, float fontHeight)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (makeCaptionFont (fontHeight));
}
} // namespace

// Order matters: the flags must be read before applySectionVisibility and the final setBounds,
// whose resized pass uses them, and all controls must be added before the help texts and value
// formatters are installed.
QuorvellaEditorContent::QuorvellaEditorContent (QuorvellaAudioProcessor& processorToUse)
    : processor (processorToUse),
      apvts (processorToUse.apvts),
      transferDisplay (processorToUse),
      modScope (processorToUse)
{
    // The map ends up with the 15 listed controls plus two entries per knob, so it grows past
    // these 8 buckets as registerHelpTexts fills it.
    helpTexts.max_load_factor (1.0f);
    helpTexts.rehash (8);

    // paint fills the whole area with the background, so nothing behind the content needs drawing.
    setOpaque (true);
    // Children with no look-and-feel of their own draw through this one; the destructor detaches
    // it before the member is destroyed.
    setLookAndFeel (&lookAndFeel);

    logo = makeLogoDrawable();
    // The logo may fail to load; paint then draws none.
    if (logo != nullptr)
        logo->replaceColour (juce::Colours::white, logoColour);

    addAndMakeVisible (transferDisplay);
    addAndMakeVisible (modScope);

    presetBox.setTextWhenNothingSelected ("-- no preset --");
    presetBox.onChange = [this] { loadChosenPreset (presetBox, processor); };
    addAndMakeVisible (presetBox);

    saveButton.setButtonText ("SAVE");
    saveButton.onClick = [this] { openSavePresetDialog (*this, presetBox, apvts); };
    addAndMakeVisible (saveButton);

    deleteButton.setButtonText ("DEL");
    deleteButton.setColour (juce::TextButton::textColourOffId, feedbackColour);
    deleteButton.onClick = [this] { deleteChosenPreset (presetBox); };
    addAndMakeVisible (deleteButton);

    resetButton.setButtonText ("RESET");
    resetButton.onClick = [this] { resetParametersToDefaults (processor); };
    addAndMakeVisible (resetButton);

    pitchLabel.setJustificationType (juce::Justification::centred);
    pitchLabel.setColour (juce::Label::textColourId, pmColour);
    addAndMakeVisible (pitchLabel);

    // The button toggles itself on click, so onClick reads the state it has just taken and help
    // mode follows it.
    helpButton.setClickingTogglesState (true);
    helpButton.setColour (juce::TextButton::buttonColourId, panelColour);
    helpButton.setColour (juce::TextButton::textColourOffId, textColour);
    helpButton.setColour (juce::TextButton::buttonOnColourId, foldColour.withAlpha (0.85f));
    helpButton.onClick = [this] { setHelpMode (helpButton.getToggleState()); };
    addAndMakeVisible (helpButton);

    for (auto* arrow : { &undoButton, &redoButton })
    {
        arrow->setColour (juce::TextButton::buttonColourId, panelColour);
        arrow->setColour (juce::TextButton::textColourOffId, textColour);
        addAndMakeVisible (*arrow);
    }
    undoButton.onClick = [this] { processor.undoEdit(); };
    redoButton.onClick = [this] { processor.redoEdit(); };

    // Both listeners are registered for nested children, so they see mouse activity over every
    // control, not only over the content's own background.
    addMouseListener (&helpListener, true);
    addMouseListener (&undoGestureListener, true);

    // Added before the selectors and knobs, which therefore sit above it in child order; resized
    // brings it to the front on every pass.
    addAndMakeVisible (tipOverlay);

    const auto setUpSelector = [this] (StepSlider& selector, juce::Colour accent,
                                       const juce::StringArray& labels, const char* parameterId)
    {
        selector.setAccent (accent);
        selector.setLabels (labels);
        // Each step change writes the chosen index to the named parameter through
        // setParameterStep.
        selector.onChange = [this, id = juce::String (parameterId)] (int index) { setParameterStep (apvts, id, index); };
        addAndMakeVisible (selector);
    };

    setUpSelector (oscWaveSelector, modulatorColour, { "SINE", "TRI", "SAW", "SQR" }, "oscWave");

    // The knobs of one group, in table order: each adds its slider, then its caption.
    const auto setUpKnobs = [this] (auto&& belongsToGroup)
    {
        // knobs[i] belongs to table row i, so the shared index links each row's caption, parameter
        // ID and accent to its control.
        const auto& table = getKnobTable();
        for (size_t i = 0; i < table.size(); ++i)
            if (belongsToGroup (table[i]))
                setupKnobControl (*this, apvts, knobs[i], table[i].caption, table[i].parameterId, *table[i].accent);
    };

    // The calls run in column order: the MODULATOR knobs, then its SYNC and division controls,
    // then the other stage columns, then MASTER, and children are added in that order.
    setUpKnobs ([] (const KnobRow& row) { return row.section == stagesSection && row.stageColumn == 0; });

    setupToggleControl (*this, apvts, syncButton, "SYNC", "oscSync", modulatorColour, syncAttachment);
    setupDivisionBox (*this, apvts, divBox, divAttachment);

    setUpKnobs ([] (const KnobRow& row) { return row.section == stagesSection && row.stageColumn != 0; });

    setUpSelector (pitchModeSelector, pmColour, { "TRACK", "MIDI", "FREE" }, "pitchMode");
    setUpSmallCaption (pitchCaption, "PITCH", 10.0f);
    addAndMakeVisible (pitchCaption);

    setUpKnobs ([] (const KnobRow& row) { return row.section == masterSection; });

    setUpSelector (oversampleSelector, foldColour, { "OFF", "2X", "4X" }, "oversample");
    setUpSmallCaption (osCaption, "OS", 10.0f);
    addAndMakeVisible (osCaption);

    setupToggleControl (*this, apvts, bypassButton, "BYPASS", "masterBypass", feedbackColour, bypassAttachment);

    addAndMakeVisible (inMeter);
    addAndMakeVisible (outMeter);

    // The look-and-feel draws labels in its control font, so this smaller font does not show.
    setUpSmallCaption (inCaption, "IN", 8.0f);
    addAndMakeVisible (inCaption);
    setUpSmallCaption (outCaption, "OUT", 8.0f);
    addAndMakeVisible (outCaption);

    fillPresetBox (presetBox);

    // A missing property reads as false, so every section starts open unless the tree says
    // otherwise.
    for (int i = 0; i < numSections; ++i)
        sectionCollapsed[i] = static_cast<bool> (processor.getUiProperty (getSectionKey (i), false));

    applySectionVisibility();
    installValueFormatters (*this);
    // RATIO picks a multiple of the pitch from a list; its box names the multiple, as the host does.
    if (auto* ratio = apvts.getParameter ("oscRatio"))
        showParameterText (getKnob ("oscRatio").slider, *ratio);
    registerHelpTexts();
    // 33 ms gives about 30 meter and readout updates a second.
    startTimer (33);

    // Sets the design size, which runs resized; onLayoutChanged is still empty at this point,
    // which is why resized tests it.
    setBounds (getX(), getY(), designWidth, computeHeight());
}

QuorvellaEditorContent::~QuorvellaEditorContent()
{
    // Stopped first so no tick reaches members while they are being destroyed.
    stopTimer();
    removeMouseListener (&helpListener);
    removeMouseListener (&undoGestureListener);
    // Detached before the lookAndFeel member is destroyed, so no component is left pointing at it.
    setLookAndFeel (nullptr);
}

const char* QuorvellaEditorContent::getSectionTitle (int section)
{
    return sectionInfo (section).title;
}

const char* QuorvellaEditorContent::getSectionKey (int section)
{
    return sectionInfo (section).key;
}

int QuorvellaEditorContent::computeHeight() const
{
    // Fixed part: 53 + 2 × 6 + 10 = 75.
    int height = topBarHeight + 2 * sectionGap + bottomMargin;

    // With only DISPLAY collapsed: 75 + 22 + 355 + 106 = 558.
    for (int i = 0; i < numSections; ++i)
        height += sectionCollapsed[i] ? headerHeight : sections[i].openHeight;

    return height;
}

LabelledKnob& QuorvellaEditorContent::getKnob (const juce::String& parameterId)
{
    const auto& table = getKnobTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (parameterId == table[i].parameterId)
            return knobs[i];

    // An unknown ID asserts in debug builds; release builds fall back to the first knob so a
    // reference is still returned.
    jassertfalse;
    return knobs[0];
}

void QuorvellaEditorContent::UndoGestureListener::mouseDown (const juce::MouseEvent&)
{
    // Through the nested registration this runs for a press on any child as well, so each click or
    // drag on a control begins its own undo transaction.
    owner.processor.beginUndoTransaction ({});
}

void QuorvellaEditorContent::applySectionVisibility()
{
    const auto show = [] (bool visible, std::initializer_list<juce::Component*> children)
    {
        for (auto* child : children)
            child->setVisible (visible);
    };

    // Index 0 is DISPLAY, which holds only the two displays.
    show (! sectionCollapsed[0], { &transferDisplay, &modScope });

    const bool stagesOpen = ! sectionCollapsed[stagesSection];
    show (stagesOpen, { &oscWaveSelector, &syncButton, &divBox });

    const bool masterOpen = ! sectionCollapsed[masterSection];
    show (masterOpen, { &pitchModeSelector, &pitchCaption, &oversampleSelector, &osCaption, &bypassButton,
                        &inMeter, &outMeter, &inCaption, &outCaption });

    // Each knob follows the section its table row names, so one loop covers both the STAGES and
    // MASTER knobs.
    const auto& table = getKnobTable();
    for (size_t i = 0; i < table.size(); ++i)
        show (! sectionCollapsed[table[i].section], { &knobs[i].slider, &knobs[i].caption });
}

// Only the right-hand top-bar controls and the pitch readout follow the width. At width 860 the
// help button sits at 610 and the readout spans 492 to 604 (860 - 748 = 112 wide); jmax keeps it
// at least 10 wide if the width shrinks.
void QuorvellaEditorContent::resized()
{
    const int w = getWidth();

    // A knob's y is its row's offset from its own section header, so knobs move with that header
    // when a section above collapses; it is called only after that header's bounds are set.
    const auto placeKnobs = [this] (int section)
    {
        const auto& table = getKnobTable();
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].section == section)
                placeKnob (knobs[i], table[i].xCentre, headerBounds[section].getY() + table[i].top);
    };

    presetBox.setBounds (172, 8, 200, 28);
    saveButton.setBounds (378, 8, 54, 28);
    deleteButton.setBounds (436, 8, 44, 28);
    redoButton.setBounds (w - 124, 8, 24, 28);
    undoButton.setBounds (w - 154, 8, 24, 28);
    resetButton.setBounds (w - 220, 8, 60, 28);
    helpButton.setBounds (w - 250, 8, 24, 28);
    pitchLabel.setBounds (492, 8, juce::jmax (10, w - 748), 28);

    // Headers are 844 wide, leaving 8 pixels on each side of the 860 design width; DISPLAY's body
    // starts under its header at 53 + 22 = 75.
    headerBounds[0] = { 8, 53, 844, headerHeight };
    sectionBodyTop[0] = 75;
    // c tracks the bottom of DISPLAY: 75 when collapsed, 195 once the 120-high displays are
    // placed.
    int c = 75;

    if (! sectionCollapsed[0])
    {
        transferDisplay.setBounds (8, 75, 418, 120);
        modScope.setBounds (434, 75, 418, 120);
        c = 195;
    }

    // The STAGES header starts one 6-pixel gap below c; its body starts after gap and header, at c
    // + 28.
    headerBounds[1] = { 8, c + 6, 844, headerHeight };
    sectionBodyTop[1] = c + 28;
    // m is the MASTER header's top: with STAGES collapsed it is gap, header and gap, c + 34; open,
    // it becomes c + 367, two gaps plus STAGES' 355.
    int m = c + 34;

    // Controls of a collapsed section keep their previous bounds; applySectionVisibility has
    // already hidden them.
    if (! sectionCollapsed[1])
    {
        oscWaveSelector.setBounds (16, c + 54, 195, 36);
        syncButton.setBounds (122, c + 247, 84, 22);
        divBox.setBounds (122, c + 275, 84, 22);

        placeKnobs (stagesSection);
        m = c + 367;
    }

    headerBounds[2] = { 8, m, 844, headerHeight };
    sectionBodyTop[2] = m + headerHeight;

    if (! sectionCollapsed[2])
    {
        pitchModeSelector.setBounds (12, m + 30, 140, 40);
        pitchCaption.setBounds (12, m + 72, 140, 13);

        placeKnobs (masterSection);

        oversampleSelector.setBounds (512, m + 30, 100, 40);
        osCaption.setBounds (512, m + 72, 100, 13);
        bypassButton.setBounds (628, m + 46, 64, 24);
        inMeter.setBounds (712, m + 28, 12, 56);
        inCaption.setBounds (700, m + 85, 36, 12);
        outMeter.setBounds (752, m + 28, 12, 56);
        outCaption.setBounds (740, m + 85, 36, 12);
    }

    // Covers the whole content and is raised above the controls added after it, without taking
    // keyboard focus, so tips draw over everything.
    tipOverlay.setBounds (0, 0, w, getHeight());
    tipOverlay.toFront (false);

    // Guarded because the constructor's first setBounds runs this before the editor has assigned
    // the callback.
    if (onLayoutChanged)
        onLayoutChanged();
}

// Receives presses on the content's own background only; presses on a child go to that child.
void QuorvellaEditorContent::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();

    // Headers do not overlap, so the first hit is the only one; a press outside every header does
    // nothing.
    for (int i = 0; i < numSections; ++i)
    {
        if (headerBounds[i].contains (position))
        {
            toggleSection (i);
            return;
        }
    }
}

void QuorvellaEditorContent::toggleSection (int section)
{
    // The new flag goes to both the tree and the per-user settings file; since the tree then
    // matches sectionCollapsed, timerCallback sees no change and does not repeat this work.
    const bool collapsed = ! sectionCollapsed[section];
    sectionCollapsed[section] = collapsed;

    const juce::Identifier key (getSectionKey (section));
    processor.setUiProperty (key, collapsed);

    // Skipped when the processor has no settings file, leaving the flag only in the tree.
    if (auto* file = processor.uiSettings.file.get())
        file->setValue (key.toString(), collapsed ? 1 : 0);

    applySectionVisibility();
    // The height always changes, since each openHeight differs from the 22-pixel header, so
    // setBounds reruns resized and with it onLayoutChanged, letting the editor refit its window.
    setBounds (getX(), getY(), getWidth(), computeHeight());
    // paint draws the chevrons and panels from the flags, so they need redrawing too.
    repaint();
}
