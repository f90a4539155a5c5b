#include "core/PluginProcessor.h"

#include "core/StateDocument.h"

#include <algorithm>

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
const juce::Identifier paramType { "PARAM" }, idKey { "id" }, valueKey { "value" };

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
    auto tree = readStateChunk (data, sizeInBytes, apvts);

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
