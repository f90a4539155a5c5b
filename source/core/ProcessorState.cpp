#include "core/PluginProcessor.h"

#include "core/StateDocument.h"

#include <algorithm>

// Threads, the parameter tree and the undo manager.
// - The tree (apvts.state) and the undo manager belong to the message thread: only it
//   changes or reads them (the tree state's flush timer, the editor, undo and redo, preset
//   loads, and the replacement of the tree after a restore). So the framework's attachments
//   may begin transactions without a lock of ours, and nothing frees the tree under a reader.
// - savedState is what saves write apart from the parameter values: the tree's type,
//   children and root properties as last restored or set. treeAccessLock guards it (and the
//   flag that the tree is behind it); it is held only to copy, replace or change that value,
//   never while calling anything that might call back, notify listeners or reach the host.
//   So it nests inside nothing of ours, and the host may hold its own locks around a save.
// - Parameter values travel through the parameters themselves (atomics; the framework
//   notifies listeners and the host on the calling thread). A save reads them and changes
//   nothing; a restore sets them on its own thread, then installs savedState and has the
//   message thread rebuild the tree from it (at once when it is the message thread; else
//   asynchronously, and before any undo step, UI read or write in the meantime).
// - The audio thread takes no lock; it reads parameters through their atomics.

namespace
{
const juce::Identifier paramType { "PARAM" }, idKey { "id" }, valueKey { "value" };

// The child whose "value" the tree state reads for a parameter: the last one whose "id"
// names it, whatever its type. Invalid when there is none.
juce::ValueTree findParameterChild (const juce::ValueTree& tree, const juce::String& parameterId)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).getProperty (idKey).toString() == parameterId)
            return tree.getChild (i);

    return {};
}

// JUCE 7 appends the child of a parameter the document lacks before giving it a value,
// which resets that parameter to its default. Appending the child with the current
// value, in the tree state's ascending ID order, keeps the value instead.
void appendMissingParameters (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& params,
                              const juce::AudioProcessorValueTreeState& apvts)
{
    juce::Array<juce::RangedAudioParameter*> missing;

    for (auto* p : params)
        if (auto* rp = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! findParameterChild (tree, rp->paramID).isValid())
                missing.add (rp);

    std::sort (missing.begin(), missing.end(), [] (auto* a, auto* b) { return a->paramID < b->paramID; });

    for (auto* rp : missing)
        tree.appendChild (juce::ValueTree (paramType, { { idKey, rp->paramID },
                                                        { valueKey, (double) apvts.getRawParameterValue (rp->paramID)->load() } }),
                          nullptr);
}

// Writes each parameter's current value into every child that names it, where the child
// has none or one that reads as another float: the rule of the tree state's own flush, so
// that a value restored as text and not changed since is saved as that text again. Every
// child, not only the one whose value counts: taking a tree over, the tree state sets the
// parameter from each of them in turn.
void takeCurrentValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : tree)
        if (const auto* current = apvts.getRawParameterValue (child.getProperty (idKey).toString()))
        {
            const auto value = current->load();
            const auto* stored = child.getPropertyPointer (valueKey);

            if (stored == nullptr || static_cast<float> (*stored) != value)
                child.setProperty (valueKey, (double) value, nullptr);
        }
}

// Whether two trees have the same type and the same children, property for property,
// "value" aside: then one can take the other's place by its root properties alone.
bool hasSameLayout (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.getType() != b.getType() || a.getNumChildren() != b.getNumChildren())
        return false;

    for (int i = 0; i < a.getNumChildren(); ++i)
    {
        const auto x = a.getChild (i), y = b.getChild (i);

        if (x.getType() != y.getType() || x.getNumProperties() != y.getNumProperties() || x.getNumChildren() != 0
            || y.getNumChildren() != 0)
            return false;

        for (int k = 0; k < x.getNumProperties(); ++k)
        {
            const auto name = x.getPropertyName (k);

            if (name != y.getPropertyName (k) || (name != valueKey && x[name] != y[name]))
                return false;
        }
    }

    return true;
}

// What the tree state reads back as a float parameter's value after the parameter was set
// to the normalised value n: set, stored, normalised again and denormalised.
float readBackValue (const juce::RangedAudioParameter& parameter, float n)
{
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (parameter.convertFrom0to1 (n)));
}

// Sets a parameter to a value in its own units. The framework's trip through the
// normalised range can miss a legal value of a skewed range by a unit in the last place
// (and a save and restore of the result would miss again), so the tree state's value (the
// one the engine reads and saves write) is then made the value itself; but not when
// another thread has set the parameter in the meantime.
void setParameterExactly (juce::RangedAudioParameter& parameter, std::atomic<float>& current, float value)
{
    const auto normalised = parameter.convertTo0to1 (value);
    parameter.setValueNotifyingHost (normalised);

    auto reached = readBackValue (parameter, normalised);

    if (reached != value && parameter.getNormalisableRange().snapToLegalValue (value) == value)
        current.compare_exchange_strong (reached, value);
}

// Sets every parameter the tree names to its "value" (its default where the child has
// none), as the tree state would on taking the tree over, but exactly and once per
// parameter, in the tree's order. Listeners and the host hear of it on this thread.
void setParametersFrom (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    for (const auto& child : tree)
    {
        const auto id = child.getProperty (idKey).toString();
        auto* parameter = apvts.getParameter (id);

        if (parameter == nullptr || findParameterChild (tree, id) != child)
            continue;

        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        const auto value = static_cast<float> (child.getProperty (valueKey, defaultValue));

        auto& current = *apvts.getRawParameterValue (id);

        if (value != current.load())
            setParameterExactly (*parameter, current, value);
    }
}
} // namespace

juce::ValueTree QuorvellaAudioProcessor::copyStateForSave()
{
    juce::ValueTree copy;

    {
        const juce::ScopedLock sl (treeAccessLock);
        copy = savedState.createCopy();
    }

    takeCurrentValues (copy, apvts);
    return copy;
}

void QuorvellaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = copyStateForSave().createXml())
        copyXmlToBinary (*xml, destData);
}

void QuorvellaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = readStateChunk (data, sizeInBytes, apvts);

    if (! tree.isValid())
        return;

    // Parameters first, with no lock held: the framework may call into the host here.
    setParametersFrom (tree, apvts);
    appendMissingParameters (tree, getParameters(), apvts);

    {
        const juce::ScopedLock sl (treeAccessLock);
        savedState = tree;
        treeUpdatePending = true;
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPendingState();
    else
        pendingStateUpdater.triggerAsyncUpdate();
}

void QuorvellaAudioProcessor::applyPendingState()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::ValueTree next;

    {
        const juce::ScopedLock sl (treeAccessLock);

        if (! treeUpdatePending)
            return;

        treeUpdatePending = false;
        next = savedState.createCopy();
    }

    if (hasSameLayout (apvts.state, next))
    {
        // The tree stays, so the tree state sets no parameter again (which would set back a
        // value another thread set since the restore). Flushing first puts the restored
        // values into the tree and the history, which is then cleared.
        apvts.copyState();
        apvts.state.copyPropertiesFrom (next, nullptr);
        undoManager.clearUndoHistory();
        return;
    }

    // Another type or other children: the tree state takes the new tree over. Its values
    // are the parameters' current ones, so it changes none that stay still meanwhile. It
    // clears the undo history.
    takeCurrentValues (next, apvts);
    apvts.replaceState (next);
}

juce::var QuorvellaAudioProcessor::getUiProperty (const juce::Identifier& name, const juce::var& defaultValue)
{
    applyPendingState();
    return apvts.state.getProperty (name, defaultValue);
}

void QuorvellaAudioProcessor::setUiProperty (const juce::Identifier& name, const juce::var& value)
{
    applyPendingState();

    {
        const juce::ScopedLock sl (treeAccessLock);
        savedState.setProperty (name, value, nullptr);
    }

    apvts.state.setProperty (name, value, nullptr);
}

void QuorvellaAudioProcessor::beginUndoTransaction (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    undoManager.beginNewTransaction (name);
}

bool QuorvellaAudioProcessor::undoEdit()    { applyPendingState(); return undoManager.undo(); }
bool QuorvellaAudioProcessor::redoEdit()    { applyPendingState(); return undoManager.redo(); }
bool QuorvellaAudioProcessor::canUndoEdit() { applyPendingState(); return undoManager.canUndo(); }
bool QuorvellaAudioProcessor::canRedoEdit() { applyPendingState(); return undoManager.canRedo(); }
