#include "editor/QuorvellaAudioProcessorEditor.h"

#include "core/PluginProcessor.h"

#include <cmath>

namespace
{
const juce::Identifier uiScaleKey { "uiScale" };
constexpr int nudgeDelayMs = 60;
} // namespace

QuorvellaAudioProcessorEditor::QuorvellaAudioProcessorEditor (QuorvellaAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      processor (processorToUse),
      content (processorToUse)
{
    setOpaque (true);
    openGLContext.attachTo (*this);

    addAndMakeVisible (content);
    addAndMakeVisible (resizer);
    resizer.setAlwaysOnTop (true);

    content.onLayoutChanged = [this] { updateScaleAndSize(); };

    constrainer.setMinimumSize (minWidth, minHeight);
    constrainer.setMaximumSize (maxWidth, maxHeight);
    setResizable (true, false);
    setConstrainer (&constrainer);

    // A restored state or the settings file may hold the text "nan", which JUCE reads as
    // a NaN that no clamp catches and that would open a window of no size: read it as absent.
    const auto storedScale = (float) (double) processor.getUiProperty (uiScaleKey, 1.0);
    const float scale = std::isnan (storedScale) ? 1.0f : juce::jlimit (minScale, maxScale, storedScale);

    const int height = (int) std::roundf ((float) content.getHeight() * scale);
    const int width = (int) std::roundf ((float) QuorvellaEditorContent::designWidth * scale);
    setSize (width, height);

    startTimer (nudgeDelayMs);
}

QuorvellaAudioProcessorEditor::~QuorvellaAudioProcessorEditor()
{
    stopTimer();
    openGLContext.detach();
    setLookAndFeel (nullptr);
}

void QuorvellaAudioProcessorEditor::resized()
{
    updateScaleAndSize();
}

void QuorvellaAudioProcessorEditor::updateScaleAndSize()
{
    const int designHeight = juce::jmax (1, content.getHeight());
    constrainer.setFixedAspectRatio ((double) QuorvellaEditorContent::designWidth / (double) designHeight);

    const int width = getWidth();
    const float scale = (float) width / (float) QuorvellaEditorContent::designWidth;
    const int expectedHeight = (int) std::roundf ((float) designHeight * scale);

    if (getHeight() != expectedHeight)
    {
        // Runs this again; the second pass finds the height matching the width.
        setBounds (getX(), getY(), width, expectedHeight);
        return;
    }

    content.setTransform (juce::AffineTransform::scale (scale));
    content.setBounds (0, 0, QuorvellaEditorContent::designWidth, designHeight);
    resizer.setBounds (width - resizerSize, getHeight() - resizerSize, resizerSize, resizerSize);

    processor.setUiProperty (uiScaleKey, (double) scale);

    if (auto* file = processor.uiSettings.file.get())
        file->setValue (uiScaleKey.toString(), (double) scale);
}

void QuorvellaAudioProcessorEditor::timerCallback()
{
    // One nudge after opening: some hosts only settle the window's first size after
    // the editor returned, so a resize there and back makes the layout run again.
    stopTimer();
    const auto bounds = getBounds();
    setBounds (bounds.getX(), bounds.getY(), bounds.getWidth() + 1, bounds.getHeight());
    setBounds (getX(), getY(), bounds.getWidth(), bounds.getHeight());
}
