// libFuzzer entry: restores state from arbitrary bytes into one instance. When the
// restore accepts them, every parameter must hold a legal value, and what that instance
// saves must load into a second instance with every parameter value equal bit for bit,
// and save there as the very same chunk.
//
//   QUORVELLA_FUZZ_SEED=corpus ./quorvella_state_fuzzer -dict=state.dict -rss_limit_mb=2048 corpus
//
// With QUORVELLA_FUZZ_SEED set, a few valid chunks are written into that folder first.
// QUORVELLA_FUZZ_ULPS=n lets parameter values (and the "value" texts of the two saves)
// differ by up to n units in the last place of a float; 0 when unset.
#include "core/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Both instances live for the whole run: a restore replaces the whole tree, so nothing
// of one input's state but the parameter values survives into the next, and those are
// what any host leaves behind between two restores too.
QuorvellaAudioProcessor* first = nullptr;
QuorvellaAudioProcessor* second = nullptr;
long long toleranceUlps = 0;

// The XML text of a chunk, for messages.
juce::String textOf (const juce::MemoryBlock& chunk)
{
    return chunk.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 9)
                               : juce::String();
}

[[noreturn]] void fail (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "state fuzzer: %s (%s)\n", what, detail.toRawUTF8());
    std::abort();
}

// A float's position on the number line in steps of one ulp (-0 and +0 both at 0).
long long orderedBits (float value)
{
    std::int32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits >= 0 ? (long long) bits : (long long) INT32_MIN - bits;
}

bool withinTolerance (float a, float b)
{
    if (toleranceUlps == 0)
        return std::memcmp (&a, &b, sizeof (float)) == 0;

    return std::llabs (orderedBits (a) - orderedBits (b)) <= toleranceUlps;
}

// The two saves, compared element by element where a tolerance is set: everything equal
// but "value" attributes, whose numbers may differ by the tolerance.
bool sameDocument (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.getTagName() != b.getTagName() || a.getText() != b.getText()
        || a.getNumAttributes() != b.getNumAttributes() || a.getNumChildElements() != b.getNumChildElements())
        return false;

    for (int i = 0; i < a.getNumAttributes(); ++i)
    {
        const auto name = a.getAttributeName (i);
        const auto valueA = a.getAttributeValue (i), valueB = b.getAttributeValue (i);

        if (name != b.getAttributeName (i))
            return false;

        if (valueA != valueB
            && ! (name == "value" && withinTolerance ((float) valueA.getDoubleValue(), (float) valueB.getDoubleValue())))
            return false;
    }

    for (int i = 0; i < a.getNumChildElements(); ++i)
        if (! sameDocument (*a.getChildElement (i), *b.getChildElement (i)))
            return false;

    return true;
}

bool sameSave (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    if (a == b)
        return true;

    if (toleranceUlps == 0)
        return false;

    const auto xmlA = juce::AudioProcessor::getXmlFromBinary (a.getData(), (int) a.getSize());
    const auto xmlB = juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
    return xmlA != nullptr && xmlB != nullptr && sameDocument (*xmlA, *xmlB);
}

void checkLegal (QuorvellaAudioProcessor& p)
{
    for (auto* ap : p.getParameters())
    {
        auto* rp = dynamic_cast<juce::RangedAudioParameter*> (ap);
        const auto& range = rp->getNormalisableRange();
        const auto v = p.getParamValue (rp->paramID.toRawUTF8());

        if (! std::isfinite (v) || v < range.start || v > range.end)
            fail ("parameter out of range", rp->paramID);
    }
}

// Restores into p; true when the restore took the data. A restore that takes it replaces
// the tree state's tree object, one that refuses it leaves the old one in place.
bool restore (QuorvellaAudioProcessor& p, const void* data, size_t size)
{
    const auto before = p.apvts.state;
    p.setStateInformation (data, (int) size);
    return p.apvts.state != before;
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    QuorvellaAudioProcessor p;
    juce::MemoryBlock chunk;

    p.getStateInformation (chunk);
    folder.getChildFile ("default").replaceWithData (chunk.getData(), chunk.getSize());

    for (auto* ap : p.getParameters())
        ap->setValueNotifyingHost (0.8f);
    p.setUiProperty ("uiScale", 1.5);
    p.setUiProperty ("stagesCollapsed", 1);
    p.getStateInformation (chunk);
    folder.getChildFile ("changed").replaceWithData (chunk.getData(), chunk.getSize());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Keep the settings file away from the real user's.
    static char home[] = "/tmp/quorvella-fuzz-home-XXXXXX";
    if (mkdtemp (home) == nullptr)
        std::abort();
    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);

    if (const auto* ulps = std::getenv ("QUORVELLA_FUZZ_ULPS"))
        toleranceUlps = std::atoll (ulps);

    // Never shut down: the processors live until the process ends.
    juce::initialiseJuce_GUI();
    first = new QuorvellaAudioProcessor();
    second = new QuorvellaAudioProcessor();

    if (const auto* seedFolder = std::getenv ("QUORVELLA_FUZZ_SEED"))
        writeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (seedFolder));

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! restore (*first, data, size))
        return 0;

    checkLegal (*first);

    juce::MemoryBlock firstSave;
    first->getStateInformation (firstSave);

    if (! restore (*second, firstSave.getData(), firstSave.getSize()))
        fail ("a save after an accepted restore is refused", textOf (firstSave));

    for (auto* ap : first->getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter*> (ap)->paramID;
        const auto a = first->getParamValue (id.toRawUTF8()), b = second->getParamValue (id.toRawUTF8());

        if (! withinTolerance (a, b))
            fail ("a save restores other values", id + " " + juce::String (a, 9) + " -> " + juce::String (b, 9));
    }

    juce::MemoryBlock secondSave;
    second->getStateInformation (secondSave);

    if (! sameSave (firstSave, secondSave))
        fail ("the restored save saves differently", textOf (firstSave) + "\n -> " + textOf (secondSave));

    return 0;
}
