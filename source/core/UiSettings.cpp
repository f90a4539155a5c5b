/*
 * Builds the list of per-user UI settings keys and opens the per-user XML settings file that holds
 * them, then copies the stored values into a state tree. The constructor turns the application
 * name into file options and a path, and creates the file from both. applyToState reads the file
 * only for keys it actually contains.
 */
#include "core/UiSettings.h"

// Four keys: uiScale is read back as a number, the three section flags as booleans.
juce::Array<UiSettingKey> makeUiSettingKeys()
{
    juce::Array<UiSettingKey> keys;
    keys.add ({ "uiScale", false });
    keys.add ({ "displayCollapsed", true });
    keys.add ({ "stagesCollapsed", true });
    keys.add ({ "masterCollapsed", true });
    return keys;
}

namespace
{
juce::PropertiesFile::Options makeSettingsOptions (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "settings";
    options.folderName = "KESTRO";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // A change is written one second after it is made, by the file's own timer, rather than at
    // once.
    options.millisecondsBeforeSaving = 1000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

// JUCE's own default for these options on Linux is ~/KESTRO/..., so the per-user
// configuration folder is named explicitly.
juce::File settingsFileFor (const juce::PropertiesFile::Options& options)
{
    // The path is the user application data folder, then "KESTRO", then the name with the
    // "settings" suffix; for an application name "Name" that gives KESTRO/Name.settings.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (options.folderName)
        .getChildFile (options.applicationName + "." + options.filenameSuffix);
}
} // namespace

GlobalUiSettings::GlobalUiSettings (const juce::String& applicationName, juce::Array<UiSettingKey> keyList)
    : keys (std::move (keyList))
{
    const auto options = makeSettingsOptions (applicationName);
    file = std::make_unique<juce::PropertiesFile> (settingsFileFor (options), options);
}

GlobalUiSettings::~GlobalUiSettings()
{
    // The file goes first: deleting it writes a change still waiting for the save timer.
    file.reset();
}

void GlobalUiSettings::applyToState (juce::ValueTree state)
{
    if (file == nullptr)
        return;

    for (const auto& k : keys)
    {
        // A key absent from the file leaves the tree's property as it was, so the tree's own
        // default stands.
        if (! file->containsKey (k.key))
            continue;

        // Booleans come back as an int var (0 or 1), not a bool var; stored text that is no number
        // reads as 0 either way.
        const auto value = k.isBool ? juce::var (file->getIntValue (k.key, 0))
                                    : juce::var (file->getDoubleValue (k.key, 0.0));
        state.setProperty (k.key, value, nullptr);
    }
}
