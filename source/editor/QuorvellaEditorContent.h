#pragma once

#include "editor/HelpTooltipOverlay.h"
#include "editor/LabelledKnob.h"
#include "editor/ModScope.h"
#include "editor/QuorvellaLookAndFeel.h"
#include "editor/QvArrowButton.h"
#include "editor/SegMeter.h"
#include "editor/StepSlider.h"
#include "editor/TransferDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>

class QuorvellaAudioProcessor;

// The whole user interface at its design size: 860 wide, with a height that follows
// from which of the three sections (0 DISPLAY, 1 STAGES, 2 MASTER) are open. The editor
// window scales it as one. It owns every control and display, lays them out, paints the
// chrome around them and polls the processor every 33 ms.
//
// The data members are public so that the widgets' own sources (presets, undo, hover
// help) and the tests can reach the children the content owns.
class QuorvellaEditorContent : public juce::Component,
                               private juce::Timer
{
public:
    static constexpr int designWidth = 860;
    static constexpr int numSections = 3;

    explicit QuorvellaEditorContent (QuorvellaAudioProcessor& processorToUse);
    ~QuorvellaEditorContent() override;

    void mouseDown (const juce::MouseEvent& e) override; // section header clicks
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Shows or hides each section's children from sectionCollapsed.
    void applySectionVisibility();

    // Design height for the current sectionCollapsed: 678 with all open, 141 with all collapsed.
    int computeHeight() const;

    static const char* getSectionTitle (int section); // "DISPLAY", "STAGES", "MASTER"
    static const char* getSectionKey (int section);   // tree and settings key of its collapsed flag

    // The 25 knobs in set-up order: 5 MODULATOR, 15 stage knobs, 5 MASTER.
    struct KnobBinding
    {
        LabelledKnob QuorvellaEditorContent::* knob;
        const char* caption;
        const char* parameterId;
        const juce::Colour* accent;
    };
    static constexpr int numKnobs = 25;
    static const std::array<KnobBinding, numKnobs>& getKnobBindings();

    // Slider at (xCentre - 32, top, 64, 59), caption at (xCentre - 50, top + 59, 100, 14).
    static void placeKnob (LabelledKnob& knob, int xCentre, int top);

    void setupKnob (LabelledKnob& knob, const juce::String& captionText,
                    const juce::String& parameterId, juce::Colour accent);
    int getStepIndex (const juce::String& parameterId);
    void setStepParameter (const juce::String& parameterId, int index);

    // Pitch readout text for a pitch mode step, frequency and confidence.
    static juce::String makePitchText (int pitchMode, float hz, float confidence);

    // Sends every parameter back to its default, one gesture each, as one undo step "Reset".
    void resetAllParameters();

    // Refills the preset box from the preset folder; opens the "Save Preset" dialog.
    void refreshPresetList();
    void showSavePresetDialog();

    // Hover help (defined with the hover-help code). setHelpMode is the "?" button's handler.
    void setHelpMode (bool shouldBeOn);
    void registerHelpTexts();
    void updateHoverHelp (juce::Component* componentUnderMouse, juce::Point<int> contentPosition);
    juce::String getHeaderHelpText (juce::Point<int> contentPosition) const;

    // Reports mouse moves over the content and all its children to updateHoverHelp.
    struct HelpMouseListener : public juce::MouseListener
    {
        explicit HelpMouseListener (QuorvellaEditorContent& o) : owner (o) {}
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        QuorvellaEditorContent& owner;
    };

    // Any press inside the content begins a new undo transaction.
    struct UndoGestureListener : public juce::MouseListener
    {
        explicit UndoGestureListener (QuorvellaEditorContent& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent& e) override;
        QuorvellaEditorContent& owner;
    };

    // Called after every layout pass; the editor window re-fits itself here.
    std::function<void()> onLayoutChanged;

    QuorvellaAudioProcessor& processor;
    QuorvellaLookAndFeel lookAndFeel;
    juce::AudioProcessorValueTreeState& apvts;

    TransferDisplay transferDisplay;
    ModScope modScope;

    // Top bar
    juce::ComboBox presetBox;
    juce::TextButton saveButton;
    juce::TextButton deleteButton;
    juce::TextButton resetButton;
    juce::Label pitchLabel;
    juce::TextButton helpButton { "?" };
    QvArrowButton undoButton { false };
    QvArrowButton redoButton { true };

    // STAGES: MODULATOR column
    StepSlider oscWaveSelector;
    LabelledKnob oscRatioKnob, oscFineKnob, srcOscKnob, srcInputKnob, modFoldKnob;
    juce::TextButton syncButton;
    juce::ComboBox divBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> divAttachment;

    // STAGES: PM, FOLD and FEEDBACK columns
    LabelledKnob pmIndexKnob, carrierKnob, envToIndexKnob, stereoKnob, envAtkKnob, envRelKnob;
    LabelledKnob foldsKnob, shapeKnob, symmetryKnob, toneKnob, envToFoldKnob;
    LabelledKnob fbAmountKnob, fbFoldKnob, fbToneKnob, driftKnob;

    // MASTER
    StepSlider pitchModeSelector;
    StepSlider oversampleSelector;
    juce::Label pitchCaption;
    juce::Label osCaption;
    LabelledKnob freeHzKnob, glideKnob, inTrimKnob, dryWetKnob, outTrimKnob;
    juce::TextButton bypassButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    SegMeter inMeter;
    SegMeter outMeter;
    juce::Label inCaption;
    juce::Label outCaption;

    // Sections
    bool sectionCollapsed[numSections] { false, false, false };
    juce::Rectangle<int> headerBounds[numSections];
    int sectionBodyTop[numSections] { 0, 0, 0 };

    // Hover help
    bool helpMode = false;
    juce::String currentHelpText;
    juce::Rectangle<int> tipBounds;
    juce::TextLayout tipLayout;
    std::unordered_map<juce::Component*, juce::String> helpTexts;
    HelpMouseListener helpListener { *this };
    HelpTooltipOverlay tipOverlay;
    UndoGestureListener undoGestureListener { *this };

    std::unique_ptr<juce::Drawable> logo;

    // Runs one tick of the 33 ms poll at once (meters, displays, undo buttons,
    // selectors, restored section flags, pitch readout).
    void pollProcessor() { timerCallback(); }

private:
    void timerCallback() override;
    void drawSectionHeader (juce::Graphics& g, int section, const juce::String& title);
    void toggleSection (int section);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvellaEditorContent)
};
