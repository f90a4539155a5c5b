#pragma once

// Helpers shared by the editor window and editor content tests.
#include "StateTestSupport.h"

#include "editor/QuorvellaAudioProcessorEditor.h"
#include "editor/QuorvellaEditorContent.h"

namespace editortest
{
using statetest::pump;
using statetest::settingsFile;

// A press at p (content coordinates) as the framework delivers it to the content.
inline juce::MouseEvent pressAt (juce::Component& target, juce::Point<int> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &target, &target, now, p.toFloat(), now, 1, false };
}

// Every test starts without a settings file, so nothing one test stores reaches the next.
struct EditorFixture : statetest::CleanSettingsFixture
{
    void TearDown() override
    {
        processor.reset();
        statetest::CleanSettingsFixture::TearDown();
    }

    QuorvellaAudioProcessor& makeProcessor()
    {
        processor = std::make_unique<QuorvellaAudioProcessor>();
        return *processor;
    }

    std::unique_ptr<QuorvellaAudioProcessor> processor;
};
} // namespace editortest
