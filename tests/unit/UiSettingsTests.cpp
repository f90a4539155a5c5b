// The per-user UI-settings store: where its file lives, how it is read into the
// parameter tree, and when it is written.
#include "StateTestSupport.h"

using namespace statetest;

namespace
{
using UiSettings = CleanSettingsFixture;

// Builds the text of a properties file in its XML form, with one VALUE element per pair in the
// order given. Names and values are pasted in as they are, so callers pass only text that needs no
// XML escaping.
juce::String propertiesXml (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::String xml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");
    for (const auto& [name, val] : values)
        xml << "  <VALUE name=\"" << name << "\" val=\"" << val << "\"/>\n";
    return xml + "</PROPERTIES>\n";
}

// Parses the settings file on disk and returns the val attribute of the first VALUE whose name
// matches exactly, case included. A missing file, text that is not XML and an absent key all give
// an empty string.
juce::String storedValue (const juce::String& key)
{
    if (const auto xml = juce::parseXML (settingsFile()))
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            if (e->getStringAttribute ("name") == key)
                return e->getStringAttribute ("val");
    return {};
}
} // namespace

// Pins the order and typing of the keys, where only uiScale is non-boolean, and the exact path the
// store's file is given.
TEST_F (UiSettings, KeyListAndFileLocation)
{
    const auto keys = makeUiSettingKeys();
    ASSERT_EQ (keys.size(), 4);
    const struct { const char* key; bool isBool; } expected[] = {
        { "uiScale", false }, { "displayCollapsed", true }, { "stagesCollapsed", true }, { "masterCollapsed", true },
    };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (keys[i].key, expected[i].key);
        EXPECT_EQ (keys[i].isBool, expected[i].isBool);
    }

    QuorvellaAudioProcessor p;
    ASSERT_NE (p.uiSettings.file, nullptr);

    // The per-user configuration folder of the test's own HOME, never JUCE's ~/KESTRO default.
    const auto configHome = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    // The /tmp/ prefix shows the fixture has pointed the configuration folder at a throwaway
    // directory, so a test run cannot touch a real user's settings file.
    ASSERT_TRUE (configHome.getFullPathName().startsWith ("/tmp/"));
    EXPECT_EQ (p.uiSettings.file->getFile(), configHome.getChildFile ("KESTRO/Quorvella.settings"));
}

TEST_F (UiSettings, NoFileGivesNoRootProperties)
{
    QuorvellaAudioProcessor p;
    // With no settings file the store adds nothing to the root tree, not even defaults for the
    // four keys.
    EXPECT_EQ (p.apvts.state.getNumProperties(), 0);
    EXPECT_FALSE (settingsFile().exists()) << "constructing must not write the file";
}

TEST_F (UiSettings, StoredValuesReachTheTreeWithTheirTypes)
{
    // Four entries go in and two come out. "UISCALE" differs from a known key only by case and
    // "someOtherKey" is not in the key list, so only exact, known names are copied.
    writeSettingsFile (propertiesXml ({ { "uiScale", "1.25" }, { "stagesCollapsed", "1" },
                                        { "UISCALE", "3" }, { "someOtherKey", "x" } }));

    QuorvellaAudioProcessor p;
    const auto& root = p.apvts.state;

    EXPECT_EQ (root.getNumProperties(), 2);
    // The scale arrives as a double and the boolean flag as an int, not as the strings stored in
    // the file.
    ASSERT_TRUE (root.getProperty ("uiScale").isDouble());
    EXPECT_EQ ((double) root.getProperty ("uiScale"), 1.25);
    ASSERT_TRUE (root.getProperty ("stagesCollapsed").isInt());
    EXPECT_EQ ((int) root.getProperty ("stagesCollapsed"), 1);
    EXPECT_FALSE (root.hasProperty ("displayCollapsed"));
    EXPECT_FALSE (root.hasProperty ("masterCollapsed"));
    EXPECT_FALSE (p.undoManager.canUndo()) << "copying the settings is no undo step";
}

TEST_F (UiSettings, OddFileContents)
{
    // Each row gives file contents, the expected property count, and the expected value of one
    // key, where a void value means the key must be absent. The rows show that a flag keeps the
    // leading integer of its text: "yes" gives 0, and "  -3abc" skips the blanks, keeps the sign
    // and drops the rest to give -3. A non-numeric or empty scale is still added, as 0.0. Anything
    // that is not a PROPERTIES document yields no properties.
    const struct { const char* what; juce::String file; int numProperties; const char* key; juce::var expected; } cases[] = {
        { "scale under an upper-case key", propertiesXml ({ { "UISCALE", "1.5" } }), 0, "uiScale", {} },
        { "flag without digits", propertiesXml ({ { "displayCollapsed", "yes" } }), 1, "displayCollapsed", 0 },
        { "flag with blanks, sign and trailing text", propertiesXml ({ { "masterCollapsed", "  -3abc" } }), 1, "masterCollapsed", -3 },
        { "scale that is no number", propertiesXml ({ { "uiScale", "big" } }), 1, "uiScale", 0.0 },
        { "empty scale", propertiesXml ({ { "uiScale", "" } }), 1, "uiScale", 0.0 },
        { "not XML", "uiScale=2\nthis is no properties file", 0, "uiScale", {} },
        { "another XML document", "<settings><VALUE name=\"uiScale\" val=\"2\"/></settings>", 0, "uiScale", {} },
        { "empty file", "", 0, "uiScale", {} },
    };

    for (const auto& c : cases)
    {
        writeSettingsFile (c.file);
        QuorvellaAudioProcessor p;
        const auto& root = p.apvts.state;

        EXPECT_EQ (root.getNumProperties(), c.numProperties) << c.what;
        EXPECT_EQ (root.getProperty (c.key), c.expected) << c.what;
        // The type is compared only for keys that must exist, so a flag has to come back as an int
        // and a scale as a non-int, beyond the value matching.
        if (! c.expected.isVoid())
        {
            EXPECT_EQ (root.getProperty (c.key).isInt(), c.expected.isInt()) << c.what;
        }
    }
}

// Writes at t=0 and t=300 ms. If the second write did not restart the one-second save timer, the
// save would land about 700 ms after it, which the lower bound below rules out.
TEST_F (UiSettings, SavesOnceAboutOneSecondAfterTheLastWrite)
{
    QuorvellaAudioProcessor p;
    auto& file = *p.uiSettings.file;

    file.setValue ("uiScale", 1.3);
    pump (300);
    file.setValue ("uiScale", 1.4);
    const auto secondWrite = juce::Time::getMillisecondCounterHiRes();

    // A negative result from pumpUntil means the file did not appear within 3000 ms.
    ASSERT_GE (pumpUntil ([] { return settingsFile().exists(); }, 3000), 0.0) << "never saved";
    const auto delay = juce::Time::getMillisecondCounterHiRes() - secondWrite;
    // JUCE's timer thread may fire up to ~100 ms early; the first write's timer would
    // have fired about 700 ms after the second write.
    EXPECT_GE (delay, 850.0) << "saved before the timer of the second write ran out";
    EXPECT_LE (delay, 1500.0);
    EXPECT_EQ (storedValue ("uiScale"), "1.4");

    // No second write follows.
    const auto written = settingsFile().getLastModificationTime();
    // Waiting longer than one save delay means any second timer left running would have fired and
    // changed the modification time.
    pump (1300);
    EXPECT_EQ (settingsFile().getLastModificationTime(), written);
    EXPECT_FALSE (file.needsToBeSaved());

    // Writing the text already stored schedules nothing.
    file.setValue ("uiScale", 1.4);
    EXPECT_FALSE (file.needsToBeSaved());
}

TEST_F (UiSettings, PendingChangeIsWrittenWhenTheProcessorGoes)
{
    {
        QuorvellaAudioProcessor p;
        p.uiSettings.file->setValue ("stagesCollapsed", 1);
        p.uiSettings.file->setValue ("uiScale", 1.75);
        // 200 ms is well short of the save delay, so the file can exist after the block only if
        // destroying the processor writes the pending changes.
        pump (200);
        EXPECT_FALSE (settingsFile().exists());
    }

    ASSERT_TRUE (settingsFile().existsAsFile());
    EXPECT_EQ (storedValue ("stagesCollapsed"), "1");
    EXPECT_EQ (storedValue ("uiScale"), "1.75");

    // The next instance opens with those values.
    QuorvellaAudioProcessor next;
    EXPECT_EQ ((double) next.apvts.state.getProperty ("uiScale"), 1.75);
    EXPECT_EQ ((int) next.apvts.state.getProperty ("stagesCollapsed"), 1);
}

TEST_F (UiSettings, NullFileMakesTheStoreDoNothing)
{
    // A file with a valid uiScale exists, so an empty tree afterwards can only come from the store
    // having no file object.
    writeSettingsFile (propertiesXml ({ { "uiScale", "2" } }));
    GlobalUiSettings store ("Quorvella", makeUiSettingKeys());
    store.file.reset();

    juce::ValueTree tree ("QuorvellaParams");
    store.applyToState (tree);
    EXPECT_EQ (tree.getNumProperties(), 0);
}
