#include "core/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>

// Who changes the parameter tree, and what keeps them apart. Every change notifies the
// root's listeners, whose list may be walked by one thread at a time, so no two changes
// may overlap:
// - the tree state's flush timer: message thread, under the tree state's own lock;
// - save and restore (the save flushes): any host thread, under treeAccessLock and then
//   the tree state's lock (taken inside copyState and replaceState);
// - setUiProperty: message thread, under treeAccessLock.
// The message thread keeps the timer and setUiProperty apart, treeAccessLock keeps
// setUiProperty from save and restore, the tree state's lock keeps those from the timer.
// Lock order: treeAccessLock, then the tree state's lock, never the other way round, so
// setUiProperty must not be called from a listener that the flush timer notifies. The
// audio thread takes neither lock.

namespace
{
const juce::String stateTreeType { "QuorvellaParams" };
const juce::Identifier paramType { "PARAM" }, idKey { "id" }, valueKey { "value" };

// The text getXmlFromBinary reads from a chunk: from byte 8 on, no more than the
// length field gives and the data holds, up to a zero byte. Empty without a usable header.
std::string_view chunkText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto available = juce::jmin (sizeInBytes - 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));

    if (available <= 0)
        return {};

    return { bytes + 8, strnlen (bytes + 8, (size_t) available) };
}

// Checks made before the framework's parser sees the text. The parser accepts a
// document that stops inside its root's start or end tag, so a truncated chunk would
// load as an empty tree: a complete document ends with '>'. Its decoder reads invalid
// UTF-8 as other characters, and the names it reads go into the process-wide identifier
// pool, where they can stand in for the same-looking names of later documents (a save
// then writes bytes that no longer read back): the text must be valid UTF-8. And it
// loops forever on a processing instruction followed by text inside an element: only
// the declaration at the very start may be one (a save never writes another).
bool isCompleteUtf8Document (std::string_view text)
{
    if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size())
        || text.find ("<?", 1) != std::string_view::npos)
        return false;

    while (! text.empty() && juce::CharacterFunctions::isWhitespace (text.back()))
        text.remove_suffix (1);

    return ! text.empty() && text.back() == '>';
}

// JUCE's parser keeps an attribute written twice in one element (which is not
// well-formed XML); the tree then reads the first value while a save writes the last,
// so the restored state would not save as itself. Such a document is refused.
bool hasRepeatedProperties (const juce::ValueTree& node)
{
    std::set<juce::String> names;

    for (int i = 0; i < node.getNumProperties(); ++i)
        if (! names.insert (node.getPropertyName (i).toString()).second)
            return true;

    for (const auto& child : node)
        if (hasRepeatedProperties (child))
            return true;

    return false;
}

// JUCE reads the text "nan" as a NaN, which would pass the range clamp untouched and
// reach the engine; read it as 0 instead, like any other text that is no number, so
// that the restore snaps it into the parameter's range.
void replaceNaNValues (juce::ValueTree& tree)
{
    for (auto child : tree)
        if (const auto* value = child.getPropertyPointer (valueKey))
            if (std::isnan (static_cast<float> (*value)))
                child.setProperty (valueKey, 0.0, nullptr);
}

// JUCE 7 appends the child of a parameter the document lacks before giving it a value,
// which resets that parameter to its default. Appending the child with the current
// value, in the tree state's ascending ID order, keeps the value instead.
void appendMissingParameters (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& params,
                              const juce::AudioProcessorValueTreeState& apvts)
{
    juce::StringArray missing;

    for (auto* p : params)
        if (auto* rp = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! tree.getChildWithProperty (idKey, rp->paramID).isValid())
                missing.add (rp->paramID);

    std::sort (missing.begin(), missing.end());

    for (const auto& id : missing)
        tree.appendChild (juce::ValueTree (paramType, { { idKey, id },
                                                        { valueKey, (double) apvts.getRawParameterValue (id)->load() } }),
                          nullptr);
}
} // namespace

void QuorvellaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree copy;

    {
        const juce::ScopedLock sl (treeAccessLock);
        copy = apvts.copyState();
    }

    if (const auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuorvellaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isCompleteUtf8Document (chunkText (data, sizeInBytes)))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (stateTreeType))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (hasRepeatedProperties (tree))
        return;

    replaceNaNValues (tree);

    // replaceState reconnects the parameters and clears the undo history itself.
    const juce::ScopedLock sl (treeAccessLock);
    appendMissingParameters (tree, getParameters(), apvts);
    apvts.replaceState (tree);
}

void QuorvellaAudioProcessor::setUiProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock sl (treeAccessLock);
    apvts.state.setProperty (name, value, nullptr);
}
