#pragma once

#include "editor/HelpTooltipOverlay.h"
#include "editor/KnobTable.h"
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

    static const char* getSectionTitle (int section); // "DISPLAY", "STAGES", "MASTER"
    static const char* getSectionKey (int section);   // tree and settings key of its collapsed flag

    // Pitch readout text for a pitch mode step, frequency and confidence.
    static juce::String makePitchText (int pitchMode, float hz, float confidence);

    // Called after every layout pass; the editor window re-fits itself here.
    std::function<void()> onLayoutChanged;

private:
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

    void timerCallback() override;
    void drawSectionHeader (juce::Graphics& g, int section, const juce::String& title);
    void toggleSection (int section);

    // Shows or hides each section's children from sectionCollapsed.
    void applySectionVisibility();

    // Design height for the current sectionCollapsed: 678 with all open, 141 with all collapsed.
    int computeHeight() const;

    // The knob of a row of the knob table, by its parameter ID (asserts on an unknown one).
    LabelledKnob& getKnob (const juce::String& parameterId);

    // Hover help. setHelpMode is the "?" button's handler.
    void setHelpMode (bool shouldBeOn);
    void registerHelpTexts();
    void updateHoverHelp (juce::Component* componentUnderMouse, juce::Point<int> contentPosition);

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

    // The 25 knobs, one per row of getKnobTable(), in its order.
    std::array<LabelledKnob, numKnobs> knobs;

    // STAGES: MODULATOR column, besides its knobs
    StepSlider oscWaveSelector;
    juce::TextButton syncButton;
    juce::ComboBox divBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> divAttachment;

    // MASTER, besides its knobs
    StepSlider pitchModeSelector;
    StepSlider oversampleSelector;
    juce::Label pitchCaption;
    juce::Label osCaption;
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

    // The tests' one way in (tests/unit/EditorContentTestSupport.h).
    friend struct QuorvellaEditorContentProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvellaEditorContent)
};
