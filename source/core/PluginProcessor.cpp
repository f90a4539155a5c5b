/*
 * Sets the processor's fixed facts: stereo buses by default, a single unnamed program, a 0.1 s
 * tail, MIDI accepted but not produced, and its editor. The constructor builds the parameter tree
 * on the shared undo manager, and getParamValue gives lock-free reads of current values.
 */
#include "core/PluginProcessor.h"

#include "core/ParameterLayout.h"
#include "editor/QuorvellaAudioProcessorEditor.h"

QuorvellaAudioProcessor::QuorvellaAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, parameterTreeType, createParameterLayout()),
      uiSettings ("Quorvella", makeUiSettingKeys())
{
    // UI settings are written into the tree before savedState is copied from it, so the first save
    // already carries them.
    uiSettings.applyToState (apvts.state);
    savedState = apvts.state.createCopy();
}

QuorvellaAudioProcessor::~QuorvellaAudioProcessor() = default;

const juce::String QuorvellaAudioProcessor::getName() const { return "Quorvella"; }

void QuorvellaAudioProcessor::releaseResources() {}

double QuorvellaAudioProcessor::getTailLengthSeconds() const { return 0.1; }

bool QuorvellaAudioProcessor::acceptsMidi() const { return true; }

bool QuorvellaAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* QuorvellaAudioProcessor::createEditor()
{
    return new QuorvellaAudioProcessorEditor (*this);
}

bool QuorvellaAudioProcessor::hasEditor() const { return true; }

int QuorvellaAudioProcessor::getNumPrograms() { return 1; }

int QuorvellaAudioProcessor::getCurrentProgram() { return 0; }

void QuorvellaAudioProcessor::setCurrentProgram (int) {}

const juce::String QuorvellaAudioProcessor::getProgramName (int) { return {}; }

void QuorvellaAudioProcessor::changeProgramName (int, const juce::String&) {}

bool QuorvellaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Input and output must be the same set and be mono or stereo, so a layout with either bus
    // disabled is rejected.
    const auto in = layouts.getMainInputChannelSet();

    if (in != layouts.getMainOutputChannelSet())
        return false;

    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

float QuorvellaAudioProcessor::getParamValue (const char* parameterId) const
{
    // Returns the tree state's atomic value in the parameter's own units, not normalised.
    return apvts.getRawParameterValue (parameterId)->load();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorvellaAudioProcessor();
}
