#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/ParameterLayout.h"

#include <string_view>

// Reading a saved parameter tree: the XML text of a state chunk, or of a preset file.
// JUCE's XML parser and tree reader accept documents that would harm the host or that
// would not save as themselves, so the text is checked before they see it and the tree
// after. A document comes back as a tree only when it is usable: its root has the
// parameter tree's type (letter case aside). Every "value" of a child whose "id" names
// one of the given parameters then holds the number that parameter will take (text that
// is no number, "nan" included, reads as 0; out of range or between steps, the nearest
// legal value). Anything else is refused with an invalid tree; nothing throws.

// Reads the tree from XML text in UTF-8.
juce::ValueTree readStateDocument (std::string_view xmlText, const juce::AudioProcessorValueTreeState& parameters);

// Reads the tree from a state chunk as copyXmlToBinary writes it ("VC2!", the text's
// length, the text, a zero byte): only the bytes present and up to the first zero byte.
// A child that names a parameter but has no "value" gets the parameter's default, which
// a restore gives it.
juce::ValueTree readStateChunk (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters);

// Reads the tree from a text file (a preset): UTF-8, or UTF-16 with a byte-order mark.
juce::ValueTree readStateFile (const juce::File& file, const juce::AudioProcessorValueTreeState& parameters);
