#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class QuorvellaAudioProcessor;

// User presets: one XML file per preset in Documents/Quorvella/Presets, holding the
// parameter tree as a state save writes it. Message thread only.

juce::File getPresetDirectory();

// Whether a typed name may be saved: not empty, not "." or "..", and free of '/' and '\\'
// (a separator here or on another system). Anything else, "~mine" included, is a name.
bool isAllowedPresetName (const juce::String& name);

// The file name + ".xml" in the preset folder, built by appending to the folder's path
// (never resolved: no "~", "." or ".." handling). A name holding a separator has no file
// (juce::File()), so nothing outside the folder is ever read, written or deleted.
juce::File getPresetFile (const juce::String& name);

// Names of the *.xml files in the preset folder, without the last extension, in code
// point order. Empty when the folder is missing.
juce::StringArray findPresetNames();

// Writes the current parameter tree (flushed first) to the named preset, creating the
// folder and replacing an existing file. name must be trimmed and not empty. Returns
// whether the file was written.
bool savePresetFile (juce::AudioProcessorValueTreeState& apvts, const juce::String& name);

// Sets each parameter named in the preset, one change gesture per entry. A file the state
// restore would refuse changes nothing; entries naming no parameter are skipped.
void loadPresetFile (juce::AudioProcessorValueTreeState& apvts, const juce::String& name);

// Replaces the box's items with the preset names (item ID = position + 1) without
// notification, so the selection goes and nothing loads.
void fillPresetBox (juce::ComboBox& presetBox);

// Loads the selected preset as one undo step named "Load Preset: <name>". Does nothing
// while nothing is selected.
void loadChosenPreset (juce::ComboBox& presetBox, QuorvellaAudioProcessor& processor);

// Deletes the selected preset's file, refills the box and selects nothing. Does nothing
// while nothing is selected; parameters and undo history stay as they are.
void deleteChosenPreset (juce::ComboBox& presetBox);

// The save dialog's completion: with result 1 and a name that is not blank after trimming,
// saves the preset, refills the box and shows the name (selected without loading). A name
// that isAllowedPresetName refuses, or that the file system refuses, writes nothing and
// the box shows "Not saved: " and the name, with nothing selected.
void saveTypedPreset (juce::ComboBox& presetBox, juce::AudioProcessorValueTreeState& apvts,
                      int result, const juce::String& typedName);

// Opens the modal "Save Preset" dialog centred on content and returns at once; its
// completion calls saveTypedPreset and deletes the dialog. If presetBox (and so the
// content) is destroyed while the dialog is open, the dialog is deleted at once and saves
// nothing.
void openSavePresetDialog (juce::Component& content, juce::ComboBox& presetBox,
                           juce::AudioProcessorValueTreeState& apvts);
