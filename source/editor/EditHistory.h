#pragma once

class QuorvellaAudioProcessor;

// RESET: begins a transaction named "Reset", then sends every parameter its default, each
// in a gesture of its own (also those already there) so a host sees every parameter move.
// The change reaches the undo history at the tree's next flush, as one step.
void resetParametersToDefaults (QuorvellaAudioProcessor& processor);
