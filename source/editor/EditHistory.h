#pragma once

class QuorvellaAudioProcessor;

// The editor's undo, redo and RESET. The history is the processor's undoManager;
// the editor only chooses where transactions begin, through the processor's wrappers,
// which first bring the tree up to a restore made on a host thread:
//   undoButton.onClick             -> processor.undoEdit();
//   redoButton.onClick             -> processor.redoEdit();
//   UndoGestureListener::mouseDown -> owner.processor.beginUndoTransaction ({});
//   timer: undoButton.setEnabled (processor.canUndoEdit()), likewise redo;
//   resetAllParameters()           -> resetParametersToDefaults (processor);

// Begins a transaction named "Reset", then sends every parameter of the processor's
// list its default value, each in a change gesture of its own (also those already at
// their default). The change reaches the history at the tree's next flush as one step.
void resetParametersToDefaults (QuorvellaAudioProcessor& processor);
