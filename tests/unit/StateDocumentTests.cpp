// The reader of saved parameter trees, shared by the state restore and the presets: what
// it refuses before JUCE's parser and tree reader see it, and the values it hands on.
#include "core/StateDocument.h"

#include "StateTestSupport.h"

#include <string>

using namespace statetest;

namespace
{
using StateDocument = CleanSettingsFixture;

// A small document whose root holds the given markup after one usable parameter.
std::string document (const std::string& inside, const std::string& rootAttributes = {})
{
    // The root's open tag is followed directly by rootAttributes, so a non-empty one must begin
    // with a space; the dryWet parameter is always child 0. For example, document("") gives
    // <QuorvellaParams><PARAM id="dryWet" value="0.25"/></QuorvellaParams>.
    return "<QuorvellaParams" + rootAttributes + "><PARAM id=\"dryWet\" value=\"0.25\"/>" + inside + "</QuorvellaParams>";
}

std::string element (const std::string& value)
{
    // The value is pasted in without escaping, so raw bytes and references reach the reader
    // exactly as each case writes them.
    return "<NOTE text=\"" + value + "\"/>";
}
} // namespace

// A refused document comes back as an invalid tree, so isValid alone tells acceptance from
// refusal.
TEST_F (StateDocument, AcceptsExactlyTheDocumentsTheParserReadsAsThisCheckDoes)
{
    QuorvellaAudioProcessor p;

    struct Case { const char* what; std::string text; bool accepted; };
    const Case cases[] = {
        { "plain document", document (""), true },
        { "declaration, comment and processing instruction before the root",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <!-- c --> <?pi?> " + document (""), true },

        // UTF-8 exactly as the standard has it, in a value and in a name.
        { "two-, three- and four-byte characters", document (element ("\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e")), true },
        { "the last characters before and after the surrogates", document (element ("\xed\x9f\xbf\xee\x80\x80")), true },
        { "U+10FFFF", document (element ("\xf4\x8f\xbf\xbf")), true },
        { "overlong '2' (C0 B2) in an element name", document ("<PAR\xc0\xb2 id=\"tone\" value=\"900\"/>"), false },
        { "overlong lead C1", document (element ("\xc1\xbf")), false },
        { "overlong three-byte form", document (element ("\xe0\x80\xaf")), false },
        { "overlong four-byte form", document (element ("\xf0\x8f\xbf\xbf")), false },
        { "a surrogate", document (element ("\xed\xa0\x80")), false },
        { "above U+10FFFF", document (element ("\xf4\x90\x80\x80")), false },
        { "lead byte F5", document (element ("\xf5\x80\x80\x80")), false },
        { "byte FF", document (element ("\xff")), false },
        { "a continuation byte alone", document (element ("\x80")), false },
        { "a three-byte sequence cut short", document (element ("\xe2\x82")), false },
        { "a four-byte sequence cut short", document (element ("\xf0\x9d\x84")), false },

        // Character references: Unicode scalar values other than NUL only.
        { "named and numeric references", document (element ("&amp;&lt;&gt;&quot;&apos;&#65;&#x41;&#x10FFFF;")), true },
        { "reference to NUL", document (element ("&#0;")), false },
        { "reference to a surrogate", document (element ("&#xD800;")), false },
        { "reference beyond Unicode", document (element ("&#x110000;")), false },
        { "reference wrapping a 32-bit value", document (element ("&#4294967361;")), false },
        { "reference without digits", document (element ("&#x;")), false },
        { "entity other than the five", document (element ("&nbsp;")), false },

        // Attributes the tree reader would decode as binary blocks.
        { "base64 value asking for SIZE_MAX bytes", document ("<PARAM id=\"tone\" base64:value=\"-1.AAAA\"/>"), false },
        { "base64 attribute on a nested element asking for gigabytes",
          document ("<NOTE><N base64:v=\"99999999999.AAAA\"/></NOTE>"), false },
        { "base64 attribute on the root", document ("", " base64:uiScale=\"4.AAAA\""), false },
        { "base64 attribute right after a quoted value", document ("<NOTE a=\"1\"base64:v=\"1.AA\"/>"), false },
        { "base64 as text in a value", document (element ("base64:1.AA")), true },

        // Number texts JUCE's reading would overflow on.
        { "exponent of nine digits", document (element ("1e999999999")), true },
        { "exponent of ten digits", document (element ("1e3009856941")), false },
        { "exponent of ten digits in a value", document ("<PARAM id=\"tone\" value=\"2E-1234567890\"/>"), false },
        { "leading zeros of an exponent do not count", document (element ("1e0000000000300")), true },

        { "attribute written twice", document ("<PARAM id=\"tone\" value=\"1\" value=\"2\"/>"), false },
        { "root of another type", "<Other/>", false },
        { "root in other letter case", "<QUORVELLAPARAMS/>", true },
    };

    // The case label is streamed into any failure, naming the row that disagrees.
    for (const auto& c : cases)
        EXPECT_EQ (readStateDocument (c.text, p.apvts).isValid(), c.accepted) << c.what;
}

TEST_F (StateDocument, ParameterValuesAreTheOnesTheParametersWillTake)
{
    QuorvellaAudioProcessor p;
    // Children come out in document order: 0 dryWet, 1 oversample, 2 tone, 3 freeHz, 4 stereo, 5
    // pmIndex, 6 envRel, 7 noSuch and 8 the OTHER element.
    const auto tree = readStateDocument (document ("<PARAM id=\"oversample\" value=\"1.4\"/>"
                                                   "<PARAM id=\"tone\" value=\"1e39\"/>"
                                                   "<PARAM id=\"freeHz\" value=\"nan\"/>"
                                                   "<PARAM id=\"stereo\" value=\"abc\"/>"
                                                   "<PARAM id=\"pmIndex\" value=\"0.3;junk\"/>"
                                                   "<PARAM id=\"envRel\"/>"
                                                   "<PARAM id=\"noSuch\" value=\"x\"/>"
                                                   "<OTHER id=\"glide\" value=\"-5\"/>"),
                                         p.apvts);
    ASSERT_TRUE (tree.isValid());

    // Each value is expected as the parameter will take it: oversample 1.4 comes back as 1.0, tone
    // 1e39 as 20000, freeHz nan as 20, and pmIndex "0.3;junk" as the float 0.3 widened to double;
    // noSuch keeps its text "x".
    const struct { int child; juce::var value; } expected[] = {
        { 0, 0.25 }, { 1, 1.0 }, { 2, 20000.0 }, { 3, 20.0 }, { 4, 0.0 }, { 5, (double) 0.3f },
        { 7, "x" }, { 8, 0.0 }, // a child of any type that names a parameter takes it over
    };

    for (const auto& e : expected)
        EXPECT_EQ (tree.getChild (e.child)["value"], e.value) << tree.getChild (e.child)["id"].toString();

    // A missing value reads as 0 for a preset and as the default for a restore.
    EXPECT_FALSE (tree.getChild (6).hasProperty ("value"));

    // The same missing value goes through the chunk path used by a state restore, where it must
    // read as the default.
    const auto chunk = chunkFromText (document ("<PARAM id=\"envRel\"/>"));
    const auto restored = readStateChunk (chunk.data(), (int) chunk.size(), p.apvts);
    const auto& envRel = param (p, "envRel");
    // Child 1 here, because dryWet takes child 0; the default is compared in the parameter's own
    // range, not normalised.
    EXPECT_EQ ((float) restored.getChild (1)["value"], envRel.convertFrom0to1 (envRel.getDefaultValue()));
}

TEST_F (StateDocument, ChunksAreReadOnlyWithTheirHeaderAndUpToTheirFirstZero)
{
    QuorvellaAudioProcessor p;
    const auto read = [&p] (const Bytes& chunk) { return readStateChunk (chunk.data(), (int) chunk.size(), p.apvts); };

    auto chunk = chunkFromText (document (""));
    EXPECT_TRUE (read (chunk).isValid());
    // A null pointer and a negative size are refused outright, whatever the sizes claim.
    EXPECT_FALSE (readStateChunk (nullptr, 100, p.apvts).isValid());
    EXPECT_FALSE (readStateChunk (chunk.data(), -1, p.apvts).isValid());

    auto cut = chunk;
    // A zero at byte 30 ends the text there, so the cut document is refused rather than read in
    // part.
    cut[30] = 0;
    EXPECT_FALSE (read (cut).isValid());

    auto wrongMagic = chunk;
    // Changing the first byte breaks the header check, so even an intact document behind it is
    // refused.
    wrongMagic[0] = 'W';
    EXPECT_FALSE (read (wrongMagic).isValid());
}
