// The built bundle loaded through JUCE's VST3 hosting, as a JUCE-based DAW loads it:
// the host-visible parameters, layouts, tail, latency and the state round trip.
#include "HostTestSupport.h"

#include <cmath>
#include <cstring>

namespace
{

// Each test starts with a newly loaded instance; some tests load further instances through load().
class HostedPlugin : public ::testing::Test
{
protected:
    // load reports a failure with EXPECT, because ASSERT cannot be used in a function that returns
    // a value; each test therefore asserts that plugin is not null before using it.
    void SetUp() override { plugin = load(); }

    static std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        // Every instance is loaded at 48 kHz with 512-sample blocks; tests that need another rate
        // pass it to prepareToPlay.
        auto instance = qvhost::loadVst3Plugin (hosttest::bundlePath(), sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Converts text in the parameter's own units, found by ID or by name, to the normalised value.
    // A failed ASSERT here returns only from this helper, not from the test, though gtest still
    // marks the test as failed.
    static void set (juce::AudioPluginInstance& instance, const juce::String& id, const juce::String& value)
    {
        auto* parameter = qvhost::findParameter (instance, id);
        ASSERT_NE (parameter, nullptr) << id;
        float normalised = 0.0f;
        juce::String error;
        ASSERT_TRUE (qvhost::normalisedValueFor (*parameter, value, normalised, error)) << error;
        // The host side takes normalised 0..1 values, hence the conversion above.
        parameter->setValueNotifyingHost (normalised);
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

//==============================================================================
struct ExpectedParameter
{
    // The ID the plug-in uses for the parameter; qvhost derives the VST3 host ID from it.
    const char* id;
    const char* name;
    // Range limits in the parameter's own units; for a choice, the first and last index.
    float minimum, maximum;
    float centre;          // skew centre; 0 for a linear range
    float defaultValue;    // in the parameter's own units (a choice's index)
    int choices;           // number of choices (2 for a switch); 0 for a float
    const char* defaultText; // nullptr for floats, compared as numbers instead
};

// Listed in the order the host enumerates the parameters, so entry i is checked against
// parameters[i].
const ExpectedParameter expectedParameters[] = {
    { "inTrim",       "In Trim",    -24.0f,    24.0f,    0.0f,    0.0f,     0, nullptr },
    { "outTrim",      "Out Trim",   -24.0f,    24.0f,    0.0f,    0.0f,     0, nullptr },
    { "dryWet",       "Dry/Wet",      0.0f,     1.0f,    0.0f,    0.5f,     0, nullptr },
    { "oversample",   "Oversample",   0.0f,     2.0f,    0.0f,    2.0f,     3, "4X" },
    { "masterBypass", "Bypass",       0.0f,     1.0f,    0.0f,    0.0f,     2, "Off" },
    { "pitchMode",    "Pitch Mode",   0.0f,     2.0f,    0.0f,    0.0f,     3, "TRACK" },
    { "freeHz",       "Free Hz",     20.0f,  2000.0f,  200.0f,  110.0f,     0, nullptr },
    { "glide",        "Glide",        0.0f,   500.0f,   80.0f,    0.0f,     0, nullptr },
    { "oscWave",      "Osc Wave",     0.0f,     3.0f,    0.0f,    2.0f,     4, "SAW" },
    { "oscRatio",     "Osc Ratio",    0.0f,    11.0f,    0.0f,    6.0f,    12, "3" },
    { "oscFine",      "Osc Fine",  -100.0f,   100.0f,    0.0f,    1.0f,     0, nullptr },
    { "oscSync",      "Osc Sync",     0.0f,     1.0f,    0.0f,    0.0f,     2, "Off" },
    { "oscDiv",       "Osc Div",      0.0f,     7.0f,    0.0f,    2.0f,     8, "1/4" },
    { "srcOsc",       "Src Osc",      0.0f,     1.0f,    0.0f,    0.35f,    0, nullptr },
    { "srcInput",     "Src Input",    0.0f,     1.0f,    0.0f,    0.0f,     0, nullptr },
    { "modFold",      "Mod Fold",     0.0f,     1.0f,    0.0f,    0.5f,     0, nullptr },
    { "pmIndex",      "PM Index",     0.0f,     1.0f,    0.35f,   0.3f,     0, nullptr },
    { "carrier",      "Carrier",      0.0f,     1.0f,    0.0f,    0.5f,     0, nullptr },
    { "envToIndex",   "Env>Index",   -1.0f,     1.0f,    0.0f,   -0.64f,    0, nullptr },
    { "envAtk",       "Env Atk",      0.1f,   100.0f,   10.0f,    1.0f,     0, nullptr },
    { "envRel",       "Env Rel",     10.0f,  1000.0f,  200.0f,   60.0f,     0, nullptr },
    { "stereo",       "Stereo",       0.0f,   180.0f,    0.0f,   60.0f,     0, nullptr },
    { "folds",        "Folds",        0.0f,     1.0f,    0.35f,   0.125f,   0, nullptr },
    { "shape",        "Shape",        0.0f,     1.0f,    0.0f,    0.25f,    0, nullptr },
    { "symmetry",     "Symmetry",    -1.0f,     1.0f,    0.0f,    0.0f,     0, nullptr },
    { "envToFold",    "Env>Fold",    -1.0f,     1.0f,    0.0f,    0.0f,     0, nullptr },
    { "tone",         "Tone",       500.0f, 20000.0f, 4000.0f, 4000.0f,     0, nullptr },
    { "fbAmount",     "Feedback",     0.0f,     1.0f,    0.0f,    0.0f,     0, nullptr },
    { "fbTone",       "Fb Tone",    200.0f, 18000.0f, 2500.0f, 4000.0f,     0, nullptr },
    { "fbFold",       "Fb Fold",      0.0f,     1.0f,    0.0f,    0.0f,     0, nullptr },
    { "drift",        "Drift",        0.0f,     1.0f,    0.0f,    0.0f,     0, nullptr },
};

// A linear range maps the default by proportion alone. With a skew centre, the exponent is chosen
// so that the centre lands on 0.5. For tone (500 to 20000, centre 4000, default 4000): proportion
// = 3500 / 19500 ≈ 0.1795, skew = log 0.5 / log 0.1795 ≈ 0.404, and 0.1795^0.404 ≈ 0.5.
float expectedNormalisedDefault (const ExpectedParameter& p)
{
    const auto proportion = (p.defaultValue - p.minimum) / (p.maximum - p.minimum);

    if (p.centre == 0.0f)
        return proportion;

    // For a choice such as oversample (0 to 2, default 2) the centre is 0, so the result is simply
    // 2 / 2 = 1.
    const auto skew = std::log (0.5f) / std::log ((p.centre - p.minimum) / (p.maximum - p.minimum));
    return std::pow (proportion, skew);
}

TEST_F (HostedPlugin, ListsTheThirtyOneParametersThenTheHostBypass)
{
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    // At least 32 entries: the 31 plug-in parameters plus the host bypass at index 31.
    ASSERT_GE (parameters.size(), 32);

    for (int i = 0; i < 31; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);
        const auto& parameter = *parameters[i];

        EXPECT_EQ (parameter.getName (1024), expected.name);
        // The host ID must be the one qvhost derives from the string ID, since qvhost finds
        // parameters that way.
        EXPECT_EQ (qvhost::hostIdOf (parameter), qvhost::hostIdForParameterId (expected.id));
        EXPECT_TRUE (parameter.isAutomatable());
        EXPECT_NEAR (parameter.getDefaultValue(), expectedNormalisedDefault (expected), 1.0e-6f);
        // A parameter with choices must be discrete, and a float parameter must not be.
        EXPECT_EQ (parameter.isDiscrete(), expected.choices > 0);

        // A choice's default shows as its label; a float's default text is parsed as a number in
        // the else branch.
        const auto defaultText = parameter.getText (parameter.getDefaultValue(), 1024);

        if (expected.choices > 0)
        {
            EXPECT_EQ (parameter.getNumSteps(), expected.choices);
            EXPECT_EQ (defaultText, expected.defaultText);
        }
        else
        {
            // The tolerance grows with the range: for tone, 19500 × 1e-6 + 1e-6 ≈ 0.0195, which
            // allows for float rounding in the value shown.
            const auto tolerance = 1.0e-6 * (expected.maximum - expected.minimum) + 1.0e-6;
            EXPECT_NEAR (defaultText.getDoubleValue(), expected.defaultValue, tolerance) << defaultText;
        }
    }

    // The host bypass comes right after the plug-in's own parameters and is a separate parameter
    // from masterBypass.
    const auto& bypass = *parameters[31];
    EXPECT_EQ (bypass.getName (1024), "Bypass");
    EXPECT_EQ (qvhost::hostIdOf (bypass), 0x62797073u); // 'byps'
    EXPECT_EQ (plugin->getBypassParameter(), &bypass);
    EXPECT_EQ (bypass.getDefaultValue(), 0.0f);
    EXPECT_TRUE (bypass.isAutomatable());

    // Whatever follows is the framework's MIDI-controller emulation: hidden from automation.
    for (int i = 32; i < parameters.size(); ++i)
    {
        // Each of these must be hidden from automation and named "MIDI CC …".
        EXPECT_FALSE (parameters[i]->isAutomatable()) << i;
        EXPECT_TRUE (parameters[i]->getName (1024).startsWith ("MIDI CC ")) << i;
    }
}

TEST_F (HostedPlugin, AnswersNameMidiAndTail)
{
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Quorvella");
    EXPECT_EQ (plugin->getPluginDescription().manufacturerName, "KESTRO");
    EXPECT_EQ (plugin->getPluginDescription().version, "1.1.0");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    // The tail is read only after prepareToPlay.
    plugin->prepareToPlay (sampleRate, blockSize);
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 0.1);
    plugin->releaseResources();
}

TEST_F (HostedPlugin, TakesMonoOrStereoWithTheSameLayoutInAndOut)
{
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;

    // Each case gives an input set, an output set and whether that pair must be accepted.
    struct Case { Set in, out; bool supported; };
    const Case cases[] = {
        { Set::mono(),   Set::mono(),   true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(),   Set::stereo(), false },
        { Set::stereo(), Set::mono(),   false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (qvhost::supportsLayout (*plugin, c.in, c.out), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    // After switching the main bus to one channel, both the input and the output sides must report
    // one channel.
    ASSERT_TRUE (qvhost::setMainLayout (*plugin, 1));
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 1);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 1);

    // A mono instance processes mono blocks.
    plugin->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> block (1, blockSize);
    qvhost::fillTone (block, sampleRate, 110.0, 0.5f);
    const auto result = qvhost::processBuffer (*plugin, block, sampleRate, blockSize, {});
    // Only finiteness is checked: this shows that a mono block goes through without producing NaN
    // or infinity.
    EXPECT_TRUE (std::isfinite (result.rms));
    plugin->releaseResources();
}

TEST_F (HostedPlugin, ReportsFourMillisecondsPlusTheOversamplerDelay)
{
    // factorExponent is the power of two of the oversampling factor: 0 for OFF, 1 for 2X, 2 for
    // 4X.
    struct Case { const char* choice; double rate; int factorExponent; };
    const Case cases[] = {
        { "OFF", 48000.0, 0 },
        { "2X",  48000.0, 1 },
        { "4X",  48000.0, 2 },
        { "OFF", 44100.0, 0 },
    };

    // These pin expectedLatency to its worked values: 48000 × 0.004 = 192, and 44100 × 0.004 =
    // 176.4, which rounds to 176.
    EXPECT_EQ (hosttest::expectedLatency (48000.0, 0), 192);
    EXPECT_EQ (hosttest::expectedLatency (44100.0, 0), 176);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.choice) + " at " + juce::String (c.rate));
        // A new instance for each case, so the oversample choice or rate of one case does not
        // carry into the next.
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        set (*instance, "oversample", c.choice);

        instance->prepareToPlay (c.rate, blockSize);
        // One block of silence after prepareToPlay lets the plug-in apply the new choice and
        // report the latency that goes with it.
        hosttest::processSilence (*instance, c.rate, blockSize);

        const auto expected = hosttest::expectedLatency (c.rate, c.factorExponent);
        // This queries the plug-in's own reported value; the host's cached copy is checked next.
        EXPECT_EQ (qvhost::queryLatencySamples (*instance), expected);

        // The host's own copy follows once the plug-in's restart request has been handled.
        for (int i = 0; i < 100 && instance->getLatencySamples() != expected; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        // The loop above waits up to 100 × 20 ms = 2 s for the host's copy to catch up before this
        // check.
        EXPECT_EQ (instance->getLatencySamples(), expected);
        instance->releaseResources();
    }
}

TEST_F (HostedPlugin, ValuesInTheParametersOwnUnitsMapToNormalisedValues)
{
    ASSERT_NE (plugin, nullptr);

    struct Case { const char* id; const char* text; bool accepted; float normalised; };
    // oscRatio has a choice labelled "3" at index 6, so the text gives 6/11, not the 3/11 the
    // index 3 would give. Under the skew, tone 4000 maps to 0.5.
    const Case cases[] = {
        { "oversample",   "2X",       true,  0.5f },
        { "oversample",   "2",        true,  1.0f },          // a choice's index
        { "oscRatio",     "3",        true,  6.0f / 11.0f },  // a choice text wins over the index
        { "masterBypass", "On",       true,  1.0f },
        { "masterBypass", "1",        true,  1.0f },
        { "inTrim",       "-24",      true,  0.0f },
        { "inTrim",       "24.0",     true,  1.0f },
        { "tone",         "4000",     true,  0.5f },
        { "dryWet",       "0.25",     true,  0.25f },
        { "Dry/Wet",      "0.75",     true,  0.75f },         // found by name
        { "inTrim",       "-24.5",    false, 0.0f },
        { "tone",         "20001",    false, 0.0f },
        { "oversample",   "3",        false, 0.0f },
        { "oversample",   "1.5",      false, 0.0f },
        { "oscWave",      "SAWTOOTH", false, 0.0f },
        { "dryWet",       "half",     false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + c.text);
        auto* parameter = qvhost::findParameter (*plugin, c.id);
        ASSERT_NE (parameter, nullptr);

        // Starts at -1, so a mapped value of 0 is set by the call and not left over.
        float normalised = -1.0f;
        juce::String error;
        EXPECT_EQ (qvhost::normalisedValueFor (*parameter, c.text, normalised, error), c.accepted) << error;

        if (c.accepted)
            EXPECT_NEAR (normalised, c.normalised, 1.0e-6f);
        else
            EXPECT_TRUE (error.isNotEmpty());
    }

    // An unknown ID gives null instead of some other parameter.
    EXPECT_EQ (qvhost::findParameter (*plugin, "noSuchId"), nullptr);
    // findParameter also takes the host ID written as decimal text; 1652125811 is 0x62797073.
    EXPECT_EQ (qvhost::findParameter (*plugin, "1652125811"), plugin->getBypassParameter()); // 'byps'
}

// Octaves are numbered so that C4 = 60 and C-1 = 0, which makes the note number 12 × (octave + 1)
// + pitch class. For example, A2 = 12 × 3 + 9 = 45 and Eb4 = 12 × 5 + 3 = 63. Lowercase letters
// are accepted.
TEST (NoteNames, ParseAsMidiNumbers)
{
    const std::pair<const char*, int> valid[] = {
        { "A2", 45 }, { "C4", 60 }, { "c#3", 49 }, { "Eb4", 63 }, { "C-1", 0 }, { "G9", 127 }, { "127", 127 }, { "0", 0 },
    };

    for (const auto& [text, expected] : valid)
    {
        int note = -1;
        EXPECT_TRUE (qvhost::parseNoteNumber (text, note)) << text;
        EXPECT_EQ (note, expected) << text;
    }

    // Rejected inputs include G#9, which would be 128, one above the highest note; values out of
    // range as plain numbers; and names with a missing octave, a bad letter or trailing text.
    for (auto* text : { "", "128", "H2", "A", "G#9", "C100", "A2x", "-3" })
    {
        int note = -1;
        EXPECT_FALSE (qvhost::parseNoteNumber (text, note)) << text;
    }
}

//==============================================================================
// The component's part of a hosted VST3 state: the bytes JUCE's host stores under
// "IComponent" in its own XML wrapping.
juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
{
    // Stays empty if the state is not JUCE's XML wrapping or has no IComponent element, so a bad
    // state fails the size checks that follow.
    juce::MemoryBlock component;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());

    return component;
}

TEST_F (HostedPlugin, StateRestoresEveryParameterAndTheHostBypassInAFreshInstance)
{
    ASSERT_NE (plugin, nullptr);

    // oscRatio "1.5" is matched as a choice label, and the host bypass is set apart from
    // masterBypass below.
    const std::pair<const char*, const char*> changes[] = {
        { "inTrim", "-6.5" }, { "dryWet", "0.25" }, { "oversample", "2X" }, { "masterBypass", "On" },
        { "pitchMode", "MIDI" }, { "freeHz", "440" }, { "oscWave", "SQUARE" }, { "oscRatio", "1.5" },
        { "oscSync", "On" }, { "stereo", "90" }, { "tone", "1000" }, { "fbAmount", "0.4" },
        { "envToIndex", "0.3" },
    };

    for (const auto& [id, value] : changes)
        set (*plugin, id, value);

    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);

    // One processed block applies the changed values before the state is captured.
    plugin->prepareToPlay (sampleRate, blockSize);
    hosttest::processSilence (*plugin, sampleRate, blockSize);
    plugin->releaseResources();

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    // The fresh instance starts from defaults, so a value equal to the saved one can only have
    // come from the state.
    fresh->setStateInformation (state.getData(), (int) state.getSize());

    const auto& saved = plugin->getParameters();
    const auto& restored = fresh->getParameters();
    ASSERT_EQ (restored.size(), saved.size());

    // Only the 31 plug-in parameters are compared here; the host bypass is checked separately at
    // the end of the test.
    for (int i = 0; i < 31; ++i)
        EXPECT_NEAR (restored[i]->getValue(), saved[i]->getValue(), 1.0e-6f)
            << saved[i]->getName (1024) << ": " << restored[i]->getText (restored[i]->getValue(), 1024)
            << " instead of " << saved[i]->getText (saved[i]->getValue(), 1024);

    // The saved values are the ones that were set, not the defaults.
    EXPECT_EQ (qvhost::findParameter (*fresh, "oversample")->getCurrentValueAsText(), "2X");
    EXPECT_NEAR (qvhost::findParameter (*fresh, "dryWet")->getValue(), 0.25f, 1.0e-6f);

    ASSERT_NE (fresh->getBypassParameter(), nullptr);
    EXPECT_EQ (fresh->getBypassParameter()->getValue(), 1.0f);
}

TEST_F (HostedPlugin, ComponentStateIsTheChunkFollowedByTheFrameworkTrailer)
{
    ASSERT_NE (plugin, nullptr);
    // Two known changes, so the check of the XML and the Bypass property in the trailer both have
    // set values to find.
    set (*plugin, "dryWet", "0.25");
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);

    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    const auto component = componentState (hostState);
    const auto* bytes = static_cast<const unsigned char*> (component.getData());
    const auto size = component.getSize();

    // The framework's trailer: 8 zero bytes, its private tree, that tree's size, the marker.
    const juce::String marker ("JUCEPrivateData");
    // The marker has 15 characters and no terminator in the data; it is compared byte by byte.
    const auto markerSize = (size_t) marker.length();
    // There must be room for the marker and the 8-byte size before the size can be read.
    ASSERT_GT (size, markerSize + 8);
    ASSERT_EQ (std::memcmp (bytes + size - markerSize, marker.toRawUTF8(), markerSize), 0);

    // The private tree's size is a little-endian 64-bit integer just before the marker.
    const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + size - markerSize - 8);
    // The 16 bytes are the 8 size bytes plus the 8 zero bytes of the separator. For example, with
    // size 200 and privateSize 40, the tree starts at 200 - 15 - 8 - 40 = 137, the separator fills
    // bytes 129 to 136, and the chunk is 129 bytes.
    ASSERT_LE (privateSize + markerSize + 16, size);
    const auto privateStart = size - markerSize - 8 - privateSize;

    const auto privateTree = juce::ValueTree::readFromData (bytes + privateStart, privateSize);
    EXPECT_TRUE (privateTree.hasType ("JUCEPrivateData"));
    // The tree stores the host bypass, which was set to 1 above.
    EXPECT_TRUE ((bool) privateTree.getProperty ("Bypass"));

    // The 8 bytes just before the private tree must all be zero.
    for (size_t i = privateStart - 8; i < privateStart; ++i)
        EXPECT_EQ (bytes[i], 0) << "byte " << i << " of the separator";

    // Before the trailer: the plug-in's own chunk, "VC2!", the XML length, the XML, a zero.
    const auto chunkSize = privateStart - 8;
    // More than 9 bytes: the 4-byte tag, the 4-byte length and the closing zero, plus at least one
    // byte of XML.
    ASSERT_GT (chunkSize, 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    const auto xmlLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    // The stored XML length leaves exactly those 9 bytes of framing.
    EXPECT_EQ (xmlLength, chunkSize - 9);
    EXPECT_EQ (bytes[chunkSize - 1], 0);

    // The read is capped at the bytes after the 8-byte header, so a wrong stored length cannot
    // read past the chunk.
    const juce::String xml (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)),
                            juce::jmin (xmlLength, chunkSize - 8));
    EXPECT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuorvellaParams")) << xml;
    // Only the prefix "0.25" is matched, so any further digits in the stored value still pass.
    EXPECT_TRUE (xml.contains ("<PARAM id=\"dryWet\" value=\"0.25")) << xml;
}

} // namespace
