// Preset files: folder, list, save, load, delete, the save dialog, and a load as one undo step.
#include "editor/Presets.h"

#include "editor/QuorvellaEditorContent.h"

#include "unit/EditorContentTestSupport.h"
#include "unit/EditorTestSupport.h"
#include "unit/StateTestSupport.h"
#include "unit/X11TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace statetest;
using editortest::expectValuesNear;
using editortest::Probe;

namespace
{
struct EditorPresets : CleanSettingsFixture
{
    void SetUp() override
    {
        CleanSettingsFixture::SetUp();

        // Never touch a real user's documents: the test main points HOME at a temporary folder.
        ASSERT_TRUE (getPresetDirectory().isAChildOf (juce::File (std::getenv ("HOME"))));
        getPresetDirectory().deleteRecursively();
    }

    void TearDown() override
    {
        getPresetDirectory().deleteRecursively();
        CleanSettingsFixture::TearDown();
    }

    static void writePreset (const juce::String& fileName, const juce::String& text)
    {
        getPresetDirectory().createDirectory();
        ASSERT_TRUE (getPresetDirectory().getChildFile (fileName).replaceWithText (text));
    }

    // Flushes pending parameter values into the tree, recording them for undo.
    void flush() { processor.apvts.copyState(); }

    QuorvellaAudioProcessor processor;
};

const juce::String declaration { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" };

// Text holding the bytes as they are, invalid UTF-8 included, as a file on disk might.
juce::String rawText (const char* bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
}
} // namespace

TEST_F (EditorPresets, FolderIsCreatedOnFirstSaveAndFileHasTheTreesMultiLineForm)
{
    EXPECT_EQ (getPresetDirectory(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                         .getChildFile ("Quorvella/Presets"));
    EXPECT_FALSE (getPresetDirectory().exists());
    EXPECT_TRUE (findPresetNames().isEmpty()); // a missing folder lists nothing

    processor.setUiProperty ("uiScale", 1.5);
    setParam (processor, "dryWet", 0.25f); // not flushed yet: the save flushes first
    savePresetFile (processor.apvts, "First");

    const auto file = getPresetDirectory().getChildFile ("First.xml");
    ASSERT_TRUE (file.existsAsFile());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<QuorvellaParams uiScale=\"1.5\">\r\n"))
        << text;
    EXPECT_TRUE (text.contains ("\r\n  <PARAM id=\"carrier\" value=\"0.5\"/>\r\n"));
    EXPECT_TRUE (text.contains ("<PARAM id=\"dryWet\" value=\"0.25\"/>"));
    EXPECT_TRUE (text.endsWith ("\r\n</QuorvellaParams>\r\n"));
    EXPECT_NE ((unsigned char) text[0], 0xef); // no byte-order mark
    EXPECT_EQ (text.removeCharacters ("\r").length() + 35, text.length()); // header, blank, root, 31 PARAM lines, end tag
}

TEST_F (EditorPresets, RoundTripRestoresEveryParameterButNoUiSetting)
{
    const std::pair<const char*, float> edits[] {
        { "dryWet", 0.8f }, { "oversample", 0.0f }, { "masterBypass", 1.0f }, { "freeHz", 440.0f },
        { "oscRatio", 3.0f }, { "envToIndex", 0.25f }, { "tone", 12345.0f }, { "inTrim", -6.5f },
    };

    for (const auto& [id, value] : edits)
        setParam (processor, id, value);

    processor.setUiProperty ("uiScale", 1.25);
    savePresetFile (processor.apvts, "Round");
    const auto saved = allValues (processor);

    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue());
    processor.setUiProperty ("uiScale", 2.0);
    ASSERT_NE (allValues (processor), saved);

    loadPresetFile (processor.apvts, "Round");
    expectValuesNear (allValues (processor), saved);
    EXPECT_EQ ((double) processor.apvts.state["uiScale"], 2.0); // presets never move the window
}

TEST_F (EditorPresets, ListIsCodePointSortedAndFillsTheBoxWithPositionalIds)
{
    for (const auto* name : { "b.xml", "Alpha.xml", "a.b.xml", ".xml", "notes.txt", "Zeta.XML" })
        writePreset (name, "<QuorvellaParams/>");
    getPresetDirectory().getChildFile ("folder.xml").createDirectory(); // folders are not presets

    // *.xml matches letter case where file names are case-sensitive, as here.
    // JUCE's wildcard match ignores letter case, so Zeta.XML is listed as "Zeta" and, on a
    // case-sensitive file system, then looked for (in vain) as Zeta.xml.
    const juce::StringArray expected { ".xml", "Alpha", "Zeta", "a.b", "b" };
    EXPECT_EQ (findPresetNames(), expected) << findPresetNames().joinIntoString ("|");

    juce::ComboBox box;
    int changes = 0;
    box.onChange = [&] { ++changes; };
    box.addItem ("stale", 7);
    box.setSelectedId (7, juce::dontSendNotification);

    fillPresetBox (box);
    ASSERT_EQ (box.getNumItems(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (box.getItemText (i), expected[i]);
        EXPECT_EQ (box.getItemId (i), i + 1);
    }
    EXPECT_EQ (box.getSelectedId(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (changes, 0);

    writePreset ("a.b.xml", "<QuorvellaParams><PARAM id=\"drift\" value=\"0.5\"/></QuorvellaParams>");
    loadPresetFile (processor.apvts, "a.b");
    EXPECT_FLOAT_EQ (getParam (processor, "drift"), 0.5f);
}

// Each file is loaded over parameters set to 'before'; only 'changed' may move.
TEST_F (EditorPresets, BadFilesAndEntriesChangeNothingGoodEntriesStillApply)
{
    struct Case
    {
        const char* what;
        juce::String text;
        std::vector<std::pair<const char*, float>> changed;
    };

    const auto deep = juce::String::repeatedString ("<a>", 20000) + juce::String::repeatedString ("</a>", 20000);
    const Case cases[] {
        { "not XML", "this is no preset", {} },
        { "cut short", declaration + "<QuorvellaParams><PARAM id=\"dryWet\" value=\"0.9\"/>", {} },
        { "another root", "<Other><PARAM id=\"dryWet\" value=\"0.9\"/></Other>", {} },
        { "root PARAM", "<PARAM id=\"dryWet\" value=\"0.9\"/>", {} },
        { "empty file", "", {} },
        { "nesting too deep for the parser", "<QuorvellaParams>" + deep + "</QuorvellaParams>", {} },
        { "processing instruction inside", "<QuorvellaParams><?x y?>text<PARAM id=\"dryWet\" value=\"0.9\"/></QuorvellaParams>", {} },
        { "base64 value asking for SIZE_MAX bytes",
          "<QuorvellaParams><PARAM id=\"dryWet\" value=\"0.9\"/><PARAM id=\"tone\" base64:value=\"-1.AAAA\"/></QuorvellaParams>", {} },
        { "base64 attribute of a nested element asking for gigabytes",
          "<QuorvellaParams><PARAM id=\"dryWet\" value=\"0.9\"><x base64:v=\"99999999999.AAAA\"/></PARAM></QuorvellaParams>", {} },
        { "overlong UTF-8 (C0 B2) in an element name",
          rawText ("<QuorvellaParams><PARAM id=\"dryWet\" value=\"0.9\"/><PAR\xc0\xb2 id=\"tone\"/></QuorvellaParams>"), {} },
        { "exponent of ten digits", "<QuorvellaParams><PARAM id=\"dryWet\" value=\"9e-1234567890\"/></QuorvellaParams>", {} },
        { "root in other letter case",
          "<quorvellaPARAMS><PARAM id=\"dryWet\" value=\"0.9\"/></quorvellaPARAMS>", { { "dryWet", 0.9f } } },
        { "unknown, miscased and missing IDs, other child types",
          "<QuorvellaParams><PARAM id=\"noSuch\" value=\"1\"/><PARAM id=\"DryWet\" value=\"0.9\"/>"
          "<PARAM value=\"0.7\"/><param id=\"carrier\" value=\"0.1\"/><Other id=\"shape\" value=\"0.9\"/>"
          "<PARAM id=\"drift\" value=\"0.4\" extra=\"x\"/></QuorvellaParams>",
          { { "drift", 0.4f } } },
        { "values that are no number read as 0, then snapped",
          "<QuorvellaParams><PARAM id=\"freeHz\" value=\"nan\"/><PARAM id=\"tone\" value=\"abc\"/>"
          "<PARAM id=\"envRel\"/><PARAM id=\"glide\" value=\"-nan\"/></QuorvellaParams>",
          { { "freeHz", 20.0f }, { "tone", 500.0f }, { "envRel", 10.0f }, { "glide", 0.0f } } },
        { "out of range and between steps",
          "<QuorvellaParams><PARAM id=\"oversample\" value=\"7\"/><PARAM id=\"stereo\" value=\"-1e999\"/>"
          "<PARAM id=\"oscWave\" value=\"1.4\"/><PARAM id=\"masterBypass\" value=\"0.7\"/>"
          "<PARAM id=\"inTrim\" value=\"99\"/></QuorvellaParams>",
          { { "oversample", 2.0f }, { "stereo", 0.0f }, { "oscWave", 1.0f }, { "masterBypass", 1.0f }, { "inTrim", 24.0f } } },
        { "later entry for the same parameter wins",
          "<QuorvellaParams><PARAM id=\"shape\" value=\"0.1\"/><PARAM id=\"shape\" value=\"0.6\"/></QuorvellaParams>",
          { { "shape", 0.6f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (p->getDefaultValue());
        setParam (processor, "oversample", 1.0f); // so that 7 and the defaults differ
        setParam (processor, "glide", 100.0f);
        const auto before = allValues (processor);

        writePreset ("Case.xml", c.text);
        loadPresetFile (processor.apvts, "Case");

        auto expected = before;
        for (const auto& [id, value] : c.changed)
            for (size_t i = 0; i < expected.size(); ++i)
                if (dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[(int) i])->paramID == id)
                    expected[i] = value;

        expectValuesNear (allValues (processor), expected);
        expectParametersLegal (processor, c.what);
    }
}

TEST_F (EditorPresets, MissingFilesFoldersAndByteOrderMarks)
{
    const auto before = allValues (processor);
    loadPresetFile (processor.apvts, "Absent");
    getPresetDirectory().getChildFile ("Folder.xml").createDirectory();
    loadPresetFile (processor.apvts, "Folder");
    EXPECT_EQ (allValues (processor), before);

    // A file listed as ".xml" is looked for as ".xml.xml".
    writePreset (".xml", "<QuorvellaParams><PARAM id=\"drift\" value=\"0.5\"/></QuorvellaParams>");
    loadPresetFile (processor.apvts, ".xml");
    EXPECT_EQ (allValues (processor), before);

    // UTF-16 with a byte-order mark, as another editor might save it.
    getPresetDirectory().getChildFile ("Wide.xml")
        .replaceWithText ("<QuorvellaParams><PARAM id=\"drift\" value=\"0.5\"/></QuorvellaParams>", true, true, nullptr);
    loadPresetFile (processor.apvts, "Wide");
    EXPECT_FLOAT_EQ (getParam (processor, "drift"), 0.5f);
}

TEST_F (EditorPresets, SaveTrimsTheNameSelectsWithoutLoadingAndOverwrites)
{
    juce::ComboBox box;
    int loads = 0;
    box.onChange = [&] { ++loads; };
    fillPresetBox (box);

    saveTypedPreset (box, processor.apvts, 1, "   \t ");
    saveTypedPreset (box, processor.apvts, 0, "Cancelled");
    EXPECT_FALSE (getPresetDirectory().exists());
    EXPECT_EQ (box.getNumItems(), 0);

    setParam (processor, "drift", 0.3f);
    saveTypedPreset (box, processor.apvts, 1, "  Bright \n");
    EXPECT_TRUE (getPresetFile ("Bright").existsAsFile());
    ASSERT_EQ (box.getNumItems(), 1);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getText(), "Bright");

    setParam (processor, "drift", 0.6f);
    saveTypedPreset (box, processor.apvts, 1, "Bright");
    setParam (processor, "drift", 0.0f);
    loadPresetFile (processor.apvts, "Bright");
    EXPECT_FLOAT_EQ (getParam (processor, "drift"), 0.6f);

    // A refused name: nothing listed, and the box says it was not saved.
    saveTypedPreset (box, processor.apvts, 1, "no/such/folder/x");
    EXPECT_EQ (box.getNumItems(), 1);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "Not saved: no/such/folder/x");

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (loads, 0);
}

TEST_F (EditorPresets, NamesThatLeaveTheFolderReachNoFile)
{
    const auto outside = getPresetDirectory().getParentDirectory().getChildFile ("Escaped.xml");
    writePreset ("Kept.xml", "<QuorvellaParams/>");
    outside.replaceWithText ("<QuorvellaParams><PARAM id=\"drift\" value=\"0.7\"/></QuorvellaParams>");

    for (const auto* name : { "../Escaped", "sub/../../Escaped", "/tmp/Escaped" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (getPresetFile (name), juce::File());

        const auto before = outside.loadFileAsString();
        juce::ComboBox box;
        saveTypedPreset (box, processor.apvts, 1, name);
        EXPECT_EQ (outside.loadFileAsString(), before);

        loadPresetFile (processor.apvts, name);
        EXPECT_FLOAT_EQ (getParam (processor, "drift"), 0.0f);
    }

    EXPECT_EQ (findPresetNames(), juce::StringArray { "Kept" });
    outside.deleteFile();
}

namespace
{
// Every file under the test's home folder but the settings folder, as paths relative to it.
juce::StringArray filesUnderHome()
{
    const juce::File home (std::getenv ("HOME"));
    juce::StringArray paths;

    for (const auto& file : home.findChildFiles (juce::File::findFiles, true, "*"))
        if (! file.isAChildOf (home.getChildFile (".config")))
            paths.add (file.getRelativePathFrom (home));

    paths.sort (false);
    return paths;
}
} // namespace

// A typed name is a file of that name in the preset folder unless it holds a separator or
// is "." or ".."; "~" is an ordinary character. A name refused here or by the file system
// (a file name has at most 255 bytes, and the framework first writes a temporary file
// named name + "_temp" + up to 8 hex digits + ".xml", so 238 bytes is the longest that
// saves) writes nothing anywhere, and the box says it was not saved.
TEST_F (EditorPresets, TypedNamesAreFilesInTheFolderOrVisiblyNotSaved)
{
    const auto longest = juce::String::repeatedString ("n", 238);
    const auto tooLong = juce::String::repeatedString ("n", 300);

    const struct { juce::String name; bool saves; } cases[] {
        { "~mine", true }, { "~", true }, { "a~b", true }, { ".hidden", true }, { "...", true },
        { juce::String::fromUTF8 ("Gr\xc3\xbcn ~ 2"), true }, { longest, true },
        { ".", false }, { "..", false }, { "a/b", false }, { "/x", false }, { "..\\x", false },
        { "a\\b", false }, { "~/x", false }, { tooLong, false },
    };

    juce::ComboBox box;
    float value = 0.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.substring (0, 40));
        EXPECT_EQ (isAllowedPresetName (c.name), c.saves || c.name == tooLong); // the file system refuses that one

        value += 0.05f;
        setParam (processor, "drift", value);
        const auto before = filesUnderHome();
        saveTypedPreset (box, processor.apvts, 1, c.name);
        auto added = filesUnderHome();

        for (const auto& path : before)
            added.removeString (path);

        if (! c.saves)
        {
            EXPECT_EQ (added.joinIntoString ("|"), "");
            EXPECT_FALSE (findPresetNames().contains (c.name));
            EXPECT_EQ (box.getSelectedId(), 0);
            EXPECT_EQ (box.getText(), "Not saved: " + c.name);
            continue;
        }

        const juce::File file (getPresetDirectory().getFullPathName() + "/" + c.name + ".xml");
        EXPECT_EQ (getPresetFile (c.name), file);
        EXPECT_EQ (added.joinIntoString ("|"), file.getRelativePathFrom (juce::File (std::getenv ("HOME"))));
        EXPECT_GT (box.getSelectedId(), 0);
        EXPECT_EQ (box.getText(), c.name);

        setParam (processor, "drift", 0.0f);
        loadChosenPreset (box, processor);
        EXPECT_FLOAT_EQ (getParam (processor, "drift"), value);

        deleteChosenPreset (box);
        EXPECT_FALSE (file.exists());
        EXPECT_FALSE (findPresetNames().contains (c.name));
    }
}

// Files put in the folder by hand whose names begin with "~" or hold a backslash (an
// ordinary character here) are listed, load and delete like any other.
TEST_F (EditorPresets, HandPlacedFilesWithTildeOrBackslashLoadAndDelete)
{
    ASSERT_TRUE (getPresetDirectory().createDirectory());
    const auto folder = getPresetDirectory().getFullPathName() + "/";
    ASSERT_TRUE (juce::File (folder + "~hand.xml").replaceWithText ("<QuorvellaParams><PARAM id=\"drift\" value=\"0.25\"/></QuorvellaParams>"));
    ASSERT_TRUE (juce::File (folder + "a\\b.xml").replaceWithText ("<QuorvellaParams><PARAM id=\"drift\" value=\"0.5\"/></QuorvellaParams>"));
    juce::ComboBox box;
    fillPresetBox (box);
    ASSERT_EQ (findPresetNames().joinIntoString ("|"), "a\\b|~hand");

    for (const auto& [id, drift] : { std::pair<int, float> { 2, 0.25f }, { 1, 0.5f } })
    {
        box.setSelectedId (id, juce::dontSendNotification);
        loadChosenPreset (box, processor);
        EXPECT_FLOAT_EQ (getParam (processor, "drift"), drift);
        deleteChosenPreset (box);
    }

    EXPECT_TRUE (findPresetNames().isEmpty());
}

TEST_F (EditorPresets, DeleteRemovesTheSelectedFileOnly)
{
    writePreset ("One.xml", "<QuorvellaParams/>");
    writePreset ("Two.xml", "<QuorvellaParams/>");
    juce::ComboBox box;
    fillPresetBox (box);

    deleteChosenPreset (box); // nothing selected
    EXPECT_EQ (findPresetNames().size(), 2);

    const auto before = allValues (processor);
    box.setSelectedId (2, juce::dontSendNotification);
    deleteChosenPreset (box);
    EXPECT_EQ (findPresetNames(), juce::StringArray { "One" });
    EXPECT_EQ (box.getNumItems(), 1);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (allValues (processor), before);
    flush();
    EXPECT_FALSE (processor.canUndoEdit());
}

TEST_F (EditorPresets, ChosenPresetLoadsAsOneUndoStep)
{
    writePreset ("Dark.xml", "<QuorvellaParams><PARAM id=\"tone\" value=\"900\"/><PARAM id=\"folds\" value=\"0.9\"/>"
                             "<PARAM id=\"oscWave\" value=\"0\"/></QuorvellaParams>");
    juce::ComboBox box;
    fillPresetBox (box);

    // An earlier edit of its own.
    processor.beginUndoTransaction ({});
    setParam (processor, "drift", 0.2f);
    flush();
    const auto before = allValues (processor);

    loadChosenPreset (box, processor); // nothing selected: nothing happens
    flush();
    EXPECT_EQ (allValues (processor), before);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "");

    box.setSelectedId (1, juce::dontSendNotification);
    loadChosenPreset (box, processor);
    flush();
    EXPECT_FLOAT_EQ (getParam (processor, "tone"), 900.0f);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Load Preset: Dark");
    const auto loaded = allValues (processor);

    EXPECT_TRUE (processor.undoEdit());
    EXPECT_EQ (allValues (processor), before);
    EXPECT_FLOAT_EQ (getParam (processor, "drift"), 0.2f); // the earlier edit is a step of its own
    EXPECT_TRUE (processor.redoEdit());
    expectValuesNear (allValues (processor), loaded);
}

TEST_F (EditorPresets, FailedLoadLeavesItsTransactionPendingForTheNextChange)
{
    writePreset ("Broken.xml", "<QuorvellaParams>");
    juce::ComboBox box;
    fillPresetBox (box);
    box.setSelectedId (1, juce::dontSendNotification);

    loadChosenPreset (box, processor);
    flush();
    EXPECT_FALSE (processor.canUndoEdit());

    setParam (processor, "drift", 0.5f);
    flush();
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Load Preset: Broken");
}

TEST_F (EditorPresets, SaveDialogSavesTheTrimmedNameAndLetsGoOfAClosedEditor)
{
    juce::Component content;
    content.setBounds (0, 0, 860, 678);
    auto box = std::make_unique<juce::ComboBox>();
    content.addAndMakeVisible (*box);

    // Opens the dialog, types name, ends it through 'finish', and waits until it is deleted.
    const auto runDialog = [&] (const juce::String& name, const std::function<void (juce::AlertWindow&)>& finish)
    {
        openSavePresetDialog (content, *box, processor.apvts);
        auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Save Preset");
        EXPECT_EQ (dialog->getNumButtons(), 2);
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), "");
        field->setText (name);

        juce::Component::SafePointer<juce::Component> alive (dialog);
        finish (*dialog);
        EXPECT_GE (pumpUntil ([&] { return alive == nullptr; }, 2000.0), 0.0) << "the dialog deletes itself";
    };

    runDialog ("  Warm  ", [] (juce::AlertWindow& d) { d.getTextEditor ("name")->onReturnKey(); }); // Return saves
    EXPECT_TRUE (getPresetFile ("Warm").existsAsFile());
    EXPECT_EQ (box->getText(), "Warm");

    runDialog ("Never", [] (juce::AlertWindow& d) { d.exitModalState (0); }); // Cancel or Escape
    EXPECT_FALSE (getPresetFile ("Never").exists());

    // The editor closes with the dialog open: the dialog goes at once and saves nothing.
    runDialog ("Orphan", [&] (juce::AlertWindow& d)
    {
        juce::Component::SafePointer<juce::Component> alive (&d);
        box.reset();
        EXPECT_EQ (alive, nullptr);
    });
    EXPECT_FALSE (getPresetFile ("Orphan").exists());
}

namespace
{
juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;

        if (auto* found = findButton (*child, text))
            return found;
    }

    return nullptr;
}
} // namespace

// The host closes the window and removes the instance while the save dialog is open, and
// no message loop turns afterwards (as when the module is unloaded next): the dialog goes
// with the editor, not through a callback the framework would drop at shutdown.
TEST_F (EditorPresets, SaveDialogIsDeletedWithTheEditorBeforeTheProcessorGoes)
{
    auto owner = std::make_unique<QuorvellaAudioProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (owner->createEditor());
    auto* save = findButton (*editor, "SAVE");
    ASSERT_NE (save, nullptr);
    ASSERT_TRUE (save->onClick != nullptr);
    save->onClick();

    juce::Component::SafePointer<juce::AlertWindow> dialog (
        dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()));
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Orphan");

    editor.reset();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    owner.reset();

    // Nothing is pumped here: run alone, a dialog left to the modal manager's callback
    // would still exist at exit, where the leak checkers report it.
    EXPECT_FALSE (getPresetFile ("Orphan").exists());
}

TEST_F (EditorPresets, ContentBoxLoadsTheChosenPresetAndDeleteButtonDeletesIt)
{
    writePreset ("Alpha.xml", "<QuorvellaParams><PARAM id=\"drift\" value=\"0.25\"/></QuorvellaParams>");
    writePreset ("Beta.xml", "<QuorvellaParams><PARAM id=\"drift\" value=\"0.75\"/></QuorvellaParams>");

    QuorvellaEditorContent content (processor);
    ASSERT_EQ (Probe::presetBox (content).getNumItems(), 2);
    EXPECT_EQ (Probe::presetBox (content).getSelectedId(), 0); // a new editor starts with nothing chosen

    Probe::presetBox (content).setSelectedId (2, juce::sendNotificationSync); // as a choice from the menu
    EXPECT_FLOAT_EQ (getParam (processor, "drift"), 0.75f);
    flush();
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Load Preset: Beta");

    Probe::deleteButton (content).triggerClick();
    pump (30);
    EXPECT_EQ (findPresetNames(), juce::StringArray { "Alpha" });
    EXPECT_EQ (Probe::presetBox (content).getNumItems(), 1);
    EXPECT_EQ (Probe::presetBox (content).getSelectedId(), 0);
    EXPECT_FLOAT_EQ (getParam (processor, "drift"), 0.75f);
}
