#pragma once

#include <juce_data_structures/juce_data_structures.h>

// One key of the per-user UI settings; isBool tells how the stored text is read back.
struct UiSettingKey
{
    juce::String key;
    bool isBool = false;
};

juce::Array<UiSettingKey> makeUiSettingKeys();

// The per-user settings file that remembers the editor's scale and section flags
// across instances and projects.
class GlobalUiSettings
{
public:
    GlobalUiSettings (const juce::String& applicationName, juce::Array<UiSettingKey> keyList);
    ~GlobalUiSettings();

    // Copies every stored value into the tree's root properties (no undo step).
    void applyToState (juce::ValueTree state);

    juce::Array<UiSettingKey> keys;
    std::unique_ptr<juce::PropertiesFile> file;

private:
    JUCE_DECLARE_NON_COPYABLE (GlobalUiSettings)
};
