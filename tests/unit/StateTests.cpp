// Saving and restoring the processor's state chunk.
#include "StateTestSupport.h"

using namespace statetest;

namespace
{
// The 31 parameter IDs in plain byte order, where uppercase sorts before lowercase. A fresh save
// is expected to list one PARAM child per ID in exactly this order, and several tests below walk
// this list.
const char* const sortedIds[] = {
    "carrier", "drift", "dryWet", "envAtk", "envRel", "envToFold", "envToIndex", "fbAmount",
    "fbFold", "fbTone", "folds", "freeHz", "glide", "inTrim", "masterBypass", "modFold",
    "oscDiv", "oscFine", "oscRatio", "oscSync", "oscWave", "outTrim", "oversample",
    "pitchMode", "pmIndex", "shape", "srcInput", "srcOsc", "stereo", "symmetry", "tone",
};

using StateChunk = CleanSettingsFixture;

// Gives the processor an undo history by changing a parameter and flushing it into the
// tree, as the tree state's timer does on the message thread (a save no longer flushes).
void makeUndoHistory (QuorvellaAudioProcessor& p)
{
    // A new transaction makes the change below its own undo step, so the history is non-empty
    // regardless of earlier edits.
    p.undoManager.beginNewTransaction();
    setParam (p, "shape", 0.9f);
    // copyState pulls the parameter's new value into the tree. Only that write reaches the undo
    // manager, so without it canUndo would stay false.
    p.apvts.copyState();
    ASSERT_TRUE (p.undoManager.canUndo());
}

// Matches the framework's output text for a parameter child: id before value, self-closing, no
// spaces.
juce::String paramElement (const char* id, const char* value)
{
    return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}
} // namespace

TEST_F (StateChunk, FreshProcessorSavesTheDefaultTreeOnOneLine)
{
    QuorvellaAudioProcessor p;
    const auto chunk = save (p);

    // At least the 8-byte header plus the terminator and one text byte, so chunkText below has
    // something to read.
    ASSERT_GT (chunk.size(), 9u);
    EXPECT_EQ (std::string (chunk.data(), 4), "VC2!");
    EXPECT_EQ (readLE32 (chunk, 0), 0x21324356u);
    // The length field counts only the text. For example, 100 bytes of XML give a 109-byte chunk:
    // 8 header bytes, the text, then one zero.
    EXPECT_EQ (readLE32 (chunk, 4), chunk.size() - 9);
    EXPECT_EQ (chunk.back(), 0);

    const auto text = chunkText (chunk);
    // The whole document must be one line, which is why the declaration and root below are joined
    // by a single space.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.containsChar (0));

    juce::String expected ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuorvellaParams>");
    for (auto* id : sortedIds)
    {
        // The default is stored normalised, so it is converted back to the parameter's own units.
        // It is then printed through juce::var, the same number formatting the save uses.
        const auto defaultValue = param (p, id).convertFrom0to1 (param (p, id).getDefaultValue());
        expected << paramElement (id, juce::var ((double) defaultValue).toString().toRawUTF8());
    }
    expected << "</QuorvellaParams>";
    EXPECT_EQ (text, expected);

    // The framework's number text, pinned for a few defaults.
    EXPECT_TRUE (text.contains (paramElement ("oversample", "2.0")));
    EXPECT_TRUE (text.contains (paramElement ("dryWet", "0.5")));
    EXPECT_TRUE (text.contains (paramElement ("inTrim", "0.0")));
    // The default is a float widened to double, so the text shows the float's full digits rather
    // than 0.35.
    EXPECT_TRUE (text.contains (paramElement ("srcOsc", "0.3499999940395355")));
    EXPECT_TRUE (text.contains (paramElement ("tone", "4000.0")));
    EXPECT_TRUE (text.contains (paramElement ("envToIndex", "-0.6399999856948853")));
}

TEST_F (StateChunk, SaveReplacesTheWholeBlock)
{
    QuorvellaAudioProcessor p;
    const auto expected = save (p);

    // The block is pre-filled with 100000 bytes of 0x55. Matching size and bytes afterwards show
    // that the save replaces the block's contents instead of appending to them or writing into
    // them.
    juce::MemoryBlock block (100000, true);
    block.fillWith (0x55);
    p.getStateInformation (block);

    ASSERT_EQ (block.getSize(), expected.size());
    EXPECT_EQ (std::memcmp (block.getData(), expected.data(), expected.size()), 0);
}

TEST_F (StateChunk, RoundTripReproducesEveryValueAndClearsUndo)
{
    QuorvellaAudioProcessor source;
    // Covers a choice (oversample), a switch (masterBypass), negative and large ranges, and values
    // off the defaults, so equality cannot come from defaults alone.
    const struct { const char* id; float value; } changes[] = {
        { "inTrim", -6.3f }, { "dryWet", 0.83f }, { "oversample", 0.0f }, { "masterBypass", 1.0f },
        { "freeHz", 440.0f }, { "oscRatio", 9.0f }, { "tone", 1234.5f }, { "envToIndex", 0.4f },
        { "stereo", 97.0f }, { "fbTone", 250.0f },
    };
    for (const auto& c : changes)
        setParam (source, c.id, c.value);
    // UI flags travel as attributes of the tree's root and must survive the round trip beside the
    // parameters.
    source.setUiProperty ("uiScale", 1.5);
    source.setUiProperty ("stagesCollapsed", 1);

    const auto chunk = save (source);

    QuorvellaAudioProcessor target;
    // The target gets an undo step first, so the restore has a history to clear.
    makeUndoHistory (target);
    restore (target, chunk);

    EXPECT_EQ (allValues (target), allValues (source));
    for (const auto& c : changes)
        EXPECT_EQ (getParam (target, c.id), getParam (source, c.id)) << c.id;
    EXPECT_FALSE (target.undoManager.canUndo());
    EXPECT_FALSE (target.undoManager.canRedo());
    // Compared as text because restored root attributes come back as strings, not numbers.
    EXPECT_EQ (target.apvts.state.getProperty ("uiScale").toString(), "1.5");
    EXPECT_EQ (target.apvts.state.getProperty ("stagesCollapsed").toString(), "1");

    // The restored instance saves the very same chunk.
    EXPECT_EQ (save (target), chunk);
}

TEST_F (StateChunk, RootTagIsComparedWithoutCase)
{
    QuorvellaAudioProcessor p;
    makeUndoHistory (p);

    // Lowercase root tag. The tree keeps the document's spelling and writes it back unchanged, as
    // the last check shows.
    restore (p, chunkFromText ("<quorvellaparams><PARAM id=\"dryWet\" value=\"0.25\"/></quorvellaparams>"));

    EXPECT_FLOAT_EQ (getParam (p, "dryWet"), 0.25f);
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_EQ (p.apvts.state.getType().toString(), "quorvellaparams");
    EXPECT_TRUE (chunkText (save (p)).startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <quorvellaparams>"));
}

TEST_F (StateChunk, UnusableInputChangesNothing)
{
    QuorvellaAudioProcessor p;
    setParam (p, "dryWet", 0.7f);
    makeUndoHistory (p);
    p.setUiProperty ("uiScale", 1.25);

    // The reference for every case: a refused input must leave the saved bytes and the undo list
    // length exactly as they are here.
    const auto before = save (p);
    const auto numUndoable = p.undoManager.getUndoDescriptions().size();
    const auto valid = chunkFromText ("<QuorvellaParams><PARAM id=\"dryWet\" value=\"0.1\"/></QuorvellaParams>");

    // withLength rewrites only the length field; withByte overwrites one byte. Both copy the valid
    // chunk first, so each case carries a single flaw.
    const auto withLength = [&] (juce::uint32 length) { auto c = valid; writeLE32 (c, 4, length); return c; };
    const auto withByte = [&] (size_t offset, char byte) { auto c = valid; c[offset] = byte; return c; };

    struct Case { std::string what; Bytes data; };
    std::vector<Case> cases;

    // n runs from 0 to 8. This covers an empty input, a partial magic, a magic with part of the
    // length, and a full header with no text.
    for (size_t n = 0; n <= 8; ++n)
        cases.push_back ({ "first " + std::to_string (n) + " bytes", Bytes (valid.begin(), valid.begin() + (long) n) });

    // Byte 3 is the last byte of the magic, so the header no longer matches.
    cases.push_back ({ "wrong magic", withByte (3, 0x22) });
    cases.push_back ({ "zero length", withLength (0) });
    // Read as a signed 32-bit value, 0xffffffff is -1 and 0x80000000 is the most negative int.
    cases.push_back ({ "negative length", withLength (0xffffffffu) });
    cases.push_back ({ "most negative length", withLength (0x80000000u) });
    cases.push_back ({ "empty text", chunkFromText ({}) });
    cases.push_back ({ "zero byte first", withByte (8, 0) });
    // Text offset 22 is the M of the first PARAM. The zero cuts the text to
    // "<QuorvellaParams><PARA", which is unclosed.
    cases.push_back ({ "zero byte inside the document", withByte (30, 0) });
    // Only the first 20 text bytes are read, "<QuorvellaParams><PA", which does not parse.
    cases.push_back ({ "length shorter than the document", withLength (20) });
    cases.push_back ({ "no XML", chunkFromText ("just some words") });
    cases.push_back ({ "unclosed element", chunkFromText ("<QuorvellaParams><PARAM id=\"dryWet\" value=\"0.1\"") });
    cases.push_back ({ "cut inside the root's start tag", chunkFromText ("<QuorvellaParams uiScale=\"2.0\"") });
    cases.push_back ({ "cut inside the root's end tag", chunkFromText ("<QuorvellaParams><PARAM id=\"dryWet\" value=\"0.1\"/></Quorvella") });
    cases.push_back ({ "attribute written twice", chunkFromText ("<QuorvellaParams><PARAM id=\"dryWet\" value=\"0.1\" value=\"0.2\"/></QuorvellaParams>") });
    cases.push_back ({ "root attribute written twice", chunkFromText ("<QuorvellaParams uiScale=\"2\" uiScale=\"3\"/>") });
    cases.push_back ({ "invalid UTF-8", chunkFromText ("<QuorvellaParams><PARAM id=\"dryWet\" value=\"0.?5\"/></QuorvellaParams>") });
    // Text offset 45 is the '?' inside the value. It becomes the lead byte 0xcd of a two-byte
    // UTF-8 sequence, and the following '5' is not a valid continuation byte.
    cases.back().data[8 + 45] = (char) 0xcd;
    cases.push_back ({ "processing instruction inside the root", chunkFromText ("<QuorvellaParams><?x?>text<PARAM id=\"dryWet\" value=\"0.1\"/></QuorvellaParams>") });
    cases.push_back ({ "unmatched quotes", chunkFromText ("<QuorvellaParams uiScale=\"2><PARAM id=\"dryWet\" value=\"0.1\"/></QuorvellaParams>") });
    cases.push_back ({ "PARAM as root", chunkFromText ("<PARAM id=\"dryWet\" value=\"0.1\"/>") });
    cases.push_back ({ "other root", chunkFromText ("<OtherPlugin><PARAM id=\"dryWet\" value=\"0.1\"/></OtherPlugin>") });
    cases.push_back ({ "root with a prefix", chunkFromText ("<x:QuorvellaParams><PARAM id=\"dryWet\" value=\"0.1\"/></x:QuorvellaParams>") });
    cases.push_back ({ "the framework's private data only", chunkFromText ("<JUCEPrivateData Bypass=\"1\"/>") });

    // A whole saved state of another instance, with one flaw each.
    QuorvellaAudioProcessor other;
    setParam (other, "dryWet", 0.2f);
    // A complete, valid state from another instance. Each flawed copy differs from it in one
    // replaced span, so a rejection can only come from that span.
    const auto otherText = chunkText (save (other)).toStdString();
    const auto flawed = [&otherText] (const std::string& from, const std::string& to)
    {
        auto text = otherText;
        const auto at = text.find (from);
        // Guards against a pattern that does not occur, which would leave the case with no flaw to
        // test.
        EXPECT_NE (at, std::string::npos) << from;
        return chunkFromBytes (text.replace (at, from.size(), to));
    };

    cases.push_back ({ "overlong UTF-8 (C0 B2) in an element name", flawed ("<PARAM id=\"carrier\"", "<PAR\xc0\xb2 id=\"carrier\"") });
    cases.push_back ({ "base64 value asking for SIZE_MAX bytes",
                       flawed ("<PARAM id=\"tone\" value", "<PARAM id=\"tone\" base64:value=\"-1.AAAA\" v") });
    cases.push_back ({ "base64 attribute of a nested element asking for gigabytes",
                       flawed ("<PARAM id=\"tone\" value=\"4000.0\"/>", "<PARAM id=\"tone\" value=\"4000.0\"><x base64:v=\"99999999999.AAAA\"/></PARAM>") });
    cases.push_back ({ "exponent of ten digits", flawed ("4000.0", "4e1234567890") });
    cases.push_back ({ "reference to NUL", flawed ("<PARAM id=\"tone\"", "<PARAM x=\"&#0;\" id=\"tone\"") });

    // Each case goes straight through setStateInformation. Besides the unchanged save, the undo
    // list must keep its length, because a successful restore would clear it.
    for (const auto& c : cases)
    {
        p.setStateInformation (c.data.data(), (int) c.data.size());
        EXPECT_EQ (save (p), before) << c.what;
        EXPECT_EQ (p.undoManager.getUndoDescriptions().size(), numUndoable) << c.what;
    }

    // A null pointer and a negative size must both be refused without touching the state, as the
    // unchanged save and the dryWet of 0.7 confirm.
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (valid.data(), -1);
    EXPECT_EQ (save (p), before) << "null data or a negative size";
    EXPECT_FLOAT_EQ (getParam (p, "dryWet"), 0.7f);

    // The other instance's state without a flaw loads.
    restore (p, chunkFromBytes (otherText));
    EXPECT_FLOAT_EQ (getParam (p, "dryWet"), 0.2f);
}

TEST_F (StateChunk, ReadsOnlyTheBytesThatArePresent)
{
    const auto document = juce::String ("<QuorvellaParams><PARAM id=\"dryWet\" value=\"0.25\"/></QuorvellaParams>");

    struct Case { std::string what; Bytes data; };
    std::vector<Case> cases;

    auto longLength = chunkFromText (document);
    // A length field far beyond the data. The reader must stop at the bytes actually passed in.
    writeLE32 (longLength, 4, 0x7fffffffu);
    cases.push_back ({ "length field larger than the data", longLength });

    // Also drops the final zero, so the text reaches the very end of the data.
    const Bytes noTerminator (longLength.begin(), longLength.end() - 1);
    cases.push_back ({ "no terminating zero", noTerminator });

    auto trailing = chunkFromText (document + "?<garbage");
    // Overwrites the '?' right after the document with a zero. The length field still counts the
    // garbage, but the text ends at the zero.
    trailing[8 + (size_t) document.getNumBytesAsUTF8()] = 0;
    cases.push_back ({ "zero byte ends the text before trailing bytes", trailing });

    cases.push_back ({ "no declaration", chunkFromText (document) });

    for (const auto& c : cases)
    {
        // A fresh processor per case, holding the default dryWet, so 0.25 can only come from the
        // restore.
        QuorvellaAudioProcessor p;
        restore (p, c.data);
        EXPECT_FLOAT_EQ (getParam (p, "dryWet"), 0.25f) << c.what;
    }
}

TEST_F (StateChunk, MissingParametersKeepTheirValuesAndGainAChild)
{
    QuorvellaAudioProcessor p;
    setParam (p, "dryWet", 0.8f);
    setParam (p, "carrier", 0.1f);

    // Names every parameter except dryWet. Carrier gets 0.9 and the rest 0.0, so the omitted
    // parameter's value is the one under test.
    juce::String document ("<QuorvellaParams>");
    for (auto* id : sortedIds)
        if (juce::String (id) != "dryWet")
            document << paramElement (id, juce::String (id) == "carrier" ? "0.9" : "0.0");
    document << "</QuorvellaParams>";

    restore (p, chunkFromText (document));

    EXPECT_FLOAT_EQ (getParam (p, "dryWet"), 0.8f);
    EXPECT_FLOAT_EQ (getParam (p, "carrier"), 0.9f);

    const auto& tree = p.apvts.state;
    // 30 children from the document plus one added for dryWet, appended as the last child and
    // holding the kept 0.8.
    ASSERT_EQ (tree.getNumChildren(), 31);
    const auto last = tree.getChild (30);
    EXPECT_EQ (last.getType().toString(), "PARAM");
    EXPECT_EQ (last.getProperty ("id").toString(), "dryWet");
    EXPECT_FLOAT_EQ ((float) last.getProperty ("value"), 0.8f);

    // The others keep the document's order.
    EXPECT_EQ (tree.getChild (0).getProperty ("id").toString(), "carrier");
    EXPECT_EQ (tree.getChild (1).getProperty ("id").toString(), "drift");
    EXPECT_EQ (tree.getChild (2).getProperty ("id").toString(), "envAtk");
}

TEST_F (StateChunk, OutOfRangeAndNonNumericValuesAreSnapped)
{
    const struct { const char* id; const char* text; float expected; } cases[] = {
        { "oversample", "7", 2.0f },
        { "oversample", "1.4", 1.0f },
        { "oversample", "-3", 0.0f },
        { "oscRatio", "1e9", 11.0f },
        { "masterBypass", "0.7", 1.0f },
        { "dryWet", "5", 1.0f },
        { "dryWet", "abc", 0.0f },
        { "inTrim", "-1000", -24.0f },
        { "inTrim", "3.333", 3.3f },
        { "tone", "0", 500.0f },
        { "tone", "inf", 20000.0f },
        { "freeHz", "-inf", 20.0f },
        { "freeHz", "nan", 20.0f },
        { "stereo", "-nan", 0.0f },
        { "envToIndex", "  nan  ", 0.0f },
    };

    for (const auto& c : cases)
    {
        QuorvellaAudioProcessor p;
        // Starts the parameter away from the expected result (0.5 when 0 is expected, otherwise
        // 0), so a restore that ignored the element would fail the check.
        setParam (p, c.id, c.expected == 0.0f ? 0.5f : 0.0f);
        restore (p, chunkFromText (juce::String ("<QuorvellaParams>") + paramElement (c.id, c.text) + "</QuorvellaParams>"));

        EXPECT_NEAR (getParam (p, c.id), c.expected, 1.0e-5f) << c.id << " = " << c.text;
        // Beyond the one parameter, the odd text must leave every parameter finite, in range and,
        // for choices and switches, on a whole step.
        expectParametersLegal (p, std::string (c.id) + " = " + c.text);
    }
}

// The tree state writes a restored value back into its child only when the parameter
// changes, so a text that reads as another value than its parameter takes once went into
// the next save or not, depending on what the instance held before.
TEST_F (StateChunk, SaveAfterARestoreDoesNotDependOnWhatTheInstanceHeld)
{
    // Each row has two starting values: one already equal to the snapped result, one different.
    // The two saves after the restore must be identical.
    const struct
    {
        const char* what;
        const char* element;
        const char* id;
        float heldBefore[2];
        float restored;
    } cases[] = {
        { "a value between steps", "<PARAM id=\"srcOsc\" value=\"0.3499;9\"/>", "srcOsc", { 0.35f, 0.8f }, 0.35f },
        { "a value out of range", "<PARAM id=\"dryWet\" value=\"5\"/>", "dryWet", { 1.0f, 0.2f }, 1.0f },
        { "a value that is no number", "<PARAM id=\"stereo\" value=\"abc\"/>", "stereo", { 0.0f, 90.0f }, 0.0f },
        { "no value", "<PARAM id=\"shape\"/>", "shape", { 0.25f, 0.9f }, 0.25f },
    };

    for (const auto& c : cases)
    {
        const auto chunk = chunkFromText (juce::String ("<QuorvellaParams>") + c.element + "</QuorvellaParams>");
        std::vector<Bytes> saves;

        for (const auto held : c.heldBefore)
        {
            QuorvellaAudioProcessor p;
            setParam (p, c.id, held);
            // A save whose result is discarded, so each instance has saved once before the
            // restore.
            save (p);
            restore (p, chunk);
            EXPECT_FLOAT_EQ (getParam (p, c.id), c.restored) << c.what;
            saves.push_back (save (p));
        }

        EXPECT_EQ (saves[0], saves[1]) << c.what;
        // The saved child carries the snapped value in the framework's number text, not the
        // document's original text.
        EXPECT_TRUE (chunkText (saves[0]).contains (paramElement (c.id, juce::var ((double) c.restored).toString().toRawUTF8())))
            << c.what;
    }
}

TEST_F (StateChunk, LaterChildWinsAndForeignChildrenStay)
{
    QuorvellaAudioProcessor p;
    // Two dryWet elements, a foreign NOTE element and an unknown ID. The later dryWet wins, and
    // the foreign and unknown children stay in place.
    restore (p, chunkFromText ("<QuorvellaParams>"
                               "<PARAM id=\"dryWet\" value=\"0.2\"/>"
                               "<NOTE text=\"kept\"/>"
                               "<PARAM id=\"dryWet\" value=\"0.6\"/>"
                               "<PARAM id=\"noSuchParam\" value=\"1\"/>"
                               "</QuorvellaParams>"));

    EXPECT_FLOAT_EQ (getParam (p, "dryWet"), 0.6f);
    const auto& tree = p.apvts.state;
    EXPECT_EQ (tree.getChild (1).getType().toString(), "NOTE");
    EXPECT_EQ (tree.getChild (3).getProperty ("id").toString(), "noSuchParam");
    // The document's 4 children stay, and 30 are added for the parameters it did not name. Only
    // dryWet was named, so 31 minus 1 are added.
    EXPECT_EQ (tree.getNumChildren(), 4 + 30);
}

// A parameter named by two children (found by the state fuzzer): the tree state sets the
// parameter from each child in turn when it takes a tree over, so a save after the restore
// must carry the restored value in both, or another instance ends a unit in the last place
// away (or at the first child's value).
TEST_F (StateChunk, ParameterNamedTwiceSavesAndRestoresAsItself)
{
    QuorvellaAudioProcessor first, second;
    // pmIndex is named twice with different values, and tone has a long fraction. The second
    // instance restoring the first's save must hold the same values and save the same bytes.
    restore (first, chunkFromText ("<QuorvellaParams uiScale=\"1.5\">"
                                   "<PARAM id=\"pmIndex\" value=\"0.7132186889648438\"/>"
                                   "<PARAM id=\"pmIndex\" value=\"0.2999999999523162842\"/>"
                                   "<PARAM id=\"tone\" value=\"11717.2666015625\"/>"
                                   "</QuorvellaParams>"));
    const auto saved = save (first);

    restore (second, saved);

    EXPECT_EQ (allValues (second), allValues (first));

    EXPECT_EQ (save (second), saved);
}

TEST_F (StateChunk, RestoredUiScaleIsTextAndLeavesTheSettingsFileAlone)
{
    // The settings file holds a different uiScale (1.1). Its text and modification time are
    // compared afterwards to show that a restore never writes it.
    writeSettingsFile ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<PROPERTIES><VALUE name=\"uiScale\" val=\"1.1\"/></PROPERTIES>\n");
    const auto fileBefore = settingsFile().loadFileAsString();
    const auto modifiedBefore = settingsFile().getLastModificationTime();

    Bytes chunk;
    {
        QuorvellaAudioProcessor source;
        source.setUiProperty ("uiScale", 1.5);
        chunk = save (source);
    }
    EXPECT_TRUE (chunkText (chunk).contains ("<QuorvellaParams uiScale=\"1.5\">"));

    {
        QuorvellaAudioProcessor target;
        // Before any restore, the instance's uiScale is a number. After the restore it becomes the
        // document's text.
        EXPECT_TRUE (target.apvts.state.getProperty ("uiScale").isDouble());

        restore (target, chunk);

        const auto restored = target.apvts.state.getProperty ("uiScale");
        EXPECT_TRUE (restored.isString());
        EXPECT_EQ (restored.toString(), "1.5");
        EXPECT_FALSE (target.uiSettings.file->needsToBeSaved());
        EXPECT_EQ (target.uiSettings.file->getValue ("uiScale"), "1.1");
        // Runs the message loop long enough for any timer-driven settings save to fire before the
        // instance is destroyed.
        pump (1200);
    }

    EXPECT_EQ (settingsFile().loadFileAsString(), fileBefore);
    EXPECT_EQ (settingsFile().getLastModificationTime(), modifiedBefore);
}

TEST_F (StateChunk, DeepOrDisguisedNestingIsRefusedBeforeParsing)
{
    const auto repeat = [] (const juce::String& s, int n) { return juce::String::repeatedString (s, n); };
    // Builds the root, a dryWet element at 0.25, then `levels` copies of the opening text,
    // followed by the same number of closings.
    const auto nested = [&] (int levels, const juce::String& open = "<n>")
    {
        return "<QuorvellaParams>" + paramElement ("dryWet", "0.25") + repeat (open, levels)
             + repeat ("</n>", levels) + "</QuorvellaParams>";
    };

    struct Case { const char* what; juce::String document; bool loads; };
    // With the root counted, 64 levels in total are accepted and 65 are refused.
    const Case cases[] = {
        // The root counts as the first level.
        { "63 levels of foreign children", nested (63), true },
        { "64 levels of foreign children", nested (64), false },
        { "100000 levels, deep enough to overflow the parser's stack", nested (100000), false },
        { "nesting inside comments, CDATA and quoted text does not count",
          "<?xml version=\"1.0\"?><!-- " + repeat ("<n>", 100) + " --><QuorvellaParams note=\"a/> &gt; &#10;&#x41;\">"
              + paramElement ("dryWet", "0.25") + "<n><![CDATA[" + repeat ("<n>", 100) + "]]></n>"
              + "<n t='\"/>'/></QuorvellaParams>", true },
        { "levels that an entity hides behind '/>'", nested (100000, "<n x=\"&\"/>;\">"), false },
        { "levels that an entity hides in text", nested (100000, "<n>&</x>;"), false },
        { "levels inside a tag the parser gives up on", "<QuorvellaParams><n \"" + nested (1000) + "\"/></QuorvellaParams>", false },
        { "a DOCTYPE whose entity expands into elements",
          "<!DOCTYPE r [<!ENTITY e \"<PARAM id='dryWet' value='0.9'/>\">]><QuorvellaParams>&e;</QuorvellaParams>", false },
        { "processing instruction before the root", " <?xml version=\"1.0\"?> <?x?> " + nested (3), true },
    };

    // Every case starts from a fresh processor with an undo step. A load must set dryWet and clear
    // the history; a refusal must keep both the saved bytes and the history.
    for (const auto& c : cases)
    {
        QuorvellaAudioProcessor p;
        makeUndoHistory (p);
        const auto before = save (p);

        restore (p, chunkFromText (c.document));

        if (c.loads)
        {
            EXPECT_FLOAT_EQ (getParam (p, "dryWet"), 0.25f) << c.what;
            EXPECT_FALSE (p.undoManager.canUndo()) << c.what;
        }
        else
        {
            EXPECT_EQ (save (p), before) << c.what;
            EXPECT_TRUE (p.undoManager.canUndo()) << c.what;
        }
    }
}
