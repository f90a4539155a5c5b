#include "core/PluginProcessor.h"

#include <algorithm>
#include <cctype>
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
// - setUiProperty, and the editor's undo and redo: message thread, under treeAccessLock
//   (so is its beginUndoTransaction, as a save's flush records into the same undo manager).
// The message thread keeps the timer and these apart, treeAccessLock keeps them from
// save and restore, the tree state's lock keeps those from the timer.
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
    constexpr juce::uint32 chunkMagic = 0x21324356; // "VC2!", copyXmlToBinary's header

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != chunkMagic)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto available = juce::jmin (sizeInBytes - 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));

    if (available <= 0)
        return {};

    return { bytes + 8, strnlen (bytes + 8, (size_t) available) };
}

// Checks on the chunk's text before JUCE's parser sees it; a save never writes anything
// they refuse.

// JUCE's parser reads a document cut inside its root's start or end tag as complete.
bool endsWithTag (std::string_view text)
{
    while (! text.empty() && juce::CharacterFunctions::isWhitespace (text.back()))
        text.remove_suffix (1);

    return ! text.empty() && text.back() == '>';
}

// JUCE keeps invalid UTF-8 bytes but pools names by their decoded characters, so such a
// name could come back from a save as the bytes of another.
bool isValidUtf8 (std::string_view text)
{
    return juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size());
}

// Length of the character reference at the start of text ("&amp;", "&#10;", "&#xA0;"),
// 0 for anything else: JUCE reads other entities up to any ';', past quotes and tags.
size_t referenceLength (std::string_view text)
{
    for (const std::string_view named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (text.substr (0, named.size()) == named)
            return named.size();

    const auto isHex = text.substr (0, 3) == "&#x";

    if (! isHex && text.substr (0, 2) != "&#")
        return 0;

    const auto first = isHex ? 3u : 2u, maxDigits = isHex ? 8u : 12u;
    auto end = first;

    while (end < text.size() && end - first < maxDigits
           && (isHex ? std::isxdigit ((unsigned char) text[end]) : std::isdigit ((unsigned char) text[end])))
        ++end;

    return end > first && end < text.size() && text[end] == ';' ? end + 1 : 0;
}

// Quoted or plain text that the parser reads exactly as this check does: no '<', and
// every '&' starting a character reference.
bool isPlainText (std::string_view text)
{
    for (auto at = text.find_first_of ("<&"); at != std::string_view::npos; at = text.find_first_of ("<&", at))
    {
        const auto length = text[at] == '&' ? referenceLength (text.substr (at)) : 0;

        if (length == 0)
            return false;

        at += length;
    }

    return true;
}

// Where a comment, CDATA section or processing instruction starting at 'open' ends:
// past its closing text; npos when unclosed; 0 when none starts there.
size_t endOfSkippedSpan (std::string_view text, size_t open)
{
    const std::pair<std::string_view, std::string_view> spans[] = {
        { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" },
    };

    for (const auto& [opener, closer] : spans)
        if (text.substr (open, opener.size()) == opener)
        {
            const auto end = text.find (closer, open + opener.size());
            return end == std::string_view::npos ? end : end + closer.size();
        }

    return 0;
}

// Walks the markup as JUCE's parser will and refuses what would harm it: nesting deeper
// than maxDepth (its recursion overflows the stack), a processing instruction inside an
// element (it never returns when text follows) and a DOCTYPE (whose entities expand into
// elements this walk does not see). As the parser keeps reading after an error, anything
// it might read differently from this walk is refused too: '<' inside a tag, entities
// other than character references, anything unclosed.
bool isSafeMarkup (std::string_view text, int maxDepth)
{
    int depth = 0;
    size_t at = 0;

    for (auto open = text.find ('<'); open != std::string_view::npos; open = text.find ('<', at))
    {
        if (! isPlainText (text.substr (at, open - at)))
            return false;

        if (const auto end = endOfSkippedSpan (text, open); end != 0)
        {
            if (end == std::string_view::npos || (depth > 0 && text[open + 1] == '?'))
                return false;

            at = end;
            continue;
        }

        if (text.substr (open, 2) == "<!")
            return false;

        // A tag: up to its '>', skipping quoted attribute values.
        auto end = open + 1;

        for (; end < text.size() && text[end] != '>'; ++end)
        {
            if (text[end] == '"' || text[end] == '\'')
            {
                const auto quote = text.find (text[end], end + 1);

                if (quote == std::string_view::npos || ! isPlainText (text.substr (end + 1, quote - end - 1)))
                    return false;

                end = quote;
            }
            else if (text[end] == '<' || text[end] == '&')
            {
                return false;
            }
        }

        if (end == text.size())
            return false;

        if (text[open + 1] == '/')
            depth = std::max (0, depth - 1);
        else if (text[end - 1] != '/' && ++depth > maxDepth)
            return false;

        at = end + 1;
    }

    return isPlainText (text.substr (at));
}

bool isParseableDocument (std::string_view text)
{
    constexpr int maxNesting = 64; // our own documents are two levels deep

    return endsWithTag (text) && isValidUtf8 (text) && isSafeMarkup (text, maxNesting);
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

juce::ValueTree QuorvellaAudioProcessor::readParameterTree (std::string_view xmlText)
{
    if (! isParseableDocument (xmlText))
        return {};

    const auto xml = juce::parseXML (juce::String::fromUTF8 (xmlText.data(), (int) xmlText.size()));

    if (xml == nullptr || ! xml->hasTagName (stateTreeType))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);

    if (hasRepeatedProperties (tree))
        return {};

    replaceNaNValues (tree);
    return tree;
}

void QuorvellaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = readParameterTree (chunkText (data, sizeInBytes));

    if (! tree.isValid())
        return;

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

namespace
{
template <typename Operation>
auto underLock (juce::CriticalSection& lock, Operation&& operation)
{
    const juce::ScopedLock sl (lock);
    return operation();
}
} // namespace

void QuorvellaAudioProcessor::beginUndoTransaction (const juce::String& name)
{
    underLock (treeAccessLock, [&] { undoManager.beginNewTransaction (name); });
}

bool QuorvellaAudioProcessor::undoEdit()    { return underLock (treeAccessLock, [this] { return undoManager.undo(); }); }
bool QuorvellaAudioProcessor::redoEdit()    { return underLock (treeAccessLock, [this] { return undoManager.redo(); }); }
bool QuorvellaAudioProcessor::canUndoEdit() { return underLock (treeAccessLock, [this] { return undoManager.canUndo(); }); }
bool QuorvellaAudioProcessor::canRedoEdit() { return underLock (treeAccessLock, [this] { return undoManager.canRedo(); }); }
