#include "core/UiSettings.h"

juce::Array<UiSettingKey> makeUiSettingKeys()
{
    juce::Array<UiSettingKey> keys;
    keys.add ({ "uiScale", false });
    keys.add ({ "displayCollapsed", true });
    keys.add ({ "stagesCollapsed", true });
    keys.add ({ "masterCollapsed", true });
    return keys;
}

GlobalUiSettings::GlobalUiSettings (const juce::String&, juce::Array<UiSettingKey> keyList)
    : keys (std::move (keyList))
{
}

GlobalUiSettings::~GlobalUiSettings()
{
    file.reset();
}

void GlobalUiSettings::applyToState (juce::ValueTree)
{
}
