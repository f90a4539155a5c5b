/*
 * The 33 ms poll: meters follow the processor's peak levels, the displays and the undo and redo
 * buttons refresh, selectors and section flags are pulled back from the tree, and the pitch
 * readout is rebuilt with makePitchText.
 */
#include "editor/QuorvellaEditorContent.h"

#include "core/PluginProcessor.h"
#include "editor/ParameterControls.h"

#include <cmath>

namespace
{
// Each tick keeps 82% of the shown level unless a higher peak arrives; a full-scale peak falls to
// about 0.14 after 10 ticks, about a third of a second.
constexpr float meterDecay = 0.82f;
constexpr float lowConfidence = 0.4f;
// Frequencies are clamped to this before the logarithm, so 0 Hz names note 15 instead of taking
// log2 of zero.
constexpr float lowestNamedHz = 20.0f;

void followPeak (SegMeter& meter, const std::atomic<float>& peak)
{
    // Relaxed loads: the value is only displayed, and no other data is ordered against it.
    meter.level = juce::jmax (meter.level * meterDecay, peak.load (std::memory_order_relaxed));
    meter.repaint();
}
} // namespace

juce::String QuorvellaEditorContent::makePitchText (int pitchMode, float hz, float confidence)
{
    // One decimal place; for example mode 0, 440 Hz and confidence 0.3 give "TRACK  440.0 Hz  ~".
    const juce::String hzText = juce::String ((double) hz, 1) + " Hz";

    if (pitchMode == 0)
        return "TRACK  " + hzText + (confidence < lowConfidence ? "  ~" : "");

    if (pitchMode == 1)
    {
        const double h = (double) juce::jmax (hz, lowestNamedHz);
        // 440 Hz rounds to note 69, which with middle C in octave 3 is named A3, giving "MIDI  A3
        // 440.0 Hz".
        const auto note = (int) std::lround (12.0 * std::log2 (h / 440.0) + 69.0);
        // Middle C is octave 3; notes above 127 have no name.
        return "MIDI  " + juce::MidiMessage::getMidiNoteName (note, true, true, 3) + "  " + hzText;
    }

    // Mode 2 and any other index.
    return "FREE  " + hzText;
}

void QuorvellaEditorContent::timerCallback()
{
    followPeak (inMeter, processor.inputLevel);
    followPeak (outMeter, processor.outputLevel);

    // The displays read the processor themselves when they paint.
    transferDisplay.repaint();
    modScope.repaint();

    undoButton.setEnabled (processor.canUndoEdit());
    redoButton.setEnabled (processor.canRedoEdit());

    // Back from the parameters to the selectors, without writing anything back.
    oscWaveSelector.setIndex (getParameterStepIndex (apvts, "oscWave"));
    pitchModeSelector.setIndex (getParameterStepIndex (apvts, "pitchMode"));
    oversampleSelector.setIndex (getParameterStepIndex (apvts, "oversample"));

    // Section flags the host changed in the tree (a state restore), all read before acting.
    bool flagsChanged = false;
    for (int i = 0; i < numSections; ++i)
    {
        const bool collapsed = static_cast<bool> (processor.getUiProperty (getSectionKey (i), false));
        if (collapsed != sectionCollapsed[i])
        {
            sectionCollapsed[i] = collapsed;
            flagsChanged = true;
        }
    }

    if (flagsChanged)
    {
        applySectionVisibility();
        setBounds (getX(), getY(), getWidth(), computeHeight());
        repaint();
    }

    // Rebuilt each tick from the current mode, so the readout switches format as soon as the
    // parameter changes.
    pitchLabel.setText (makePitchText (getParameterStepIndex (apvts, "pitchMode"),
                                       processor.pitchHz.load (std::memory_order_relaxed),
                                       processor.pitchConfidence.load (std::memory_order_relaxed)),
                        juce::dontSendNotification);
}
