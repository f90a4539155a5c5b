#pragma once

#include "editor/QuorvellaEditorContent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

class QuorvellaAudioProcessor;

// The plug-in window: shows the content's fixed 860-wide design scaled to the window's
// width, keeps the design's aspect ratio, and remembers the scale (width / 860) as
// "uiScale" in the parameter tree and the per-user settings file.
class QuorvellaAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      private juce::Timer
{
public:
    static constexpr int minWidth = 430, minHeight = 100;
    static constexpr int maxWidth = 1720, maxHeight = 6000;
    static constexpr float minScale = 0.5f, maxScale = 2.0f;
    static constexpr int resizerSize = 18;

    explicit QuorvellaAudioProcessorEditor (QuorvellaAudioProcessor& processorToUse);
    ~QuorvellaAudioProcessorEditor() override;

    void resized() override;

    QuorvellaEditorContent& getContent() noexcept { return content; }
    juce::ResizableCornerComponent& getResizer() noexcept { return resizer; }

private:
    void timerCallback() override;
    void updateScaleAndSize();

    QuorvellaAudioProcessor& processor;
    QuorvellaEditorContent content;
    juce::OpenGLContext openGLContext;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent resizer { this, &constrainer };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvellaAudioProcessorEditor)
};
