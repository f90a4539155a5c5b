#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "core/UiSettings.h"
#include "engine/EngineParameters.h"
#include "engine/FoldingChain.h"
#include "engine/PitchDetector.h"
#include "engine/Primitives.h"

#include <array>
#include <atomic>

class QuorvellaAudioProcessor : public juce::AudioProcessor
{
public:
    QuorvellaAudioProcessor();
    ~QuorvellaAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock; // single precision only; the double version stays the framework's
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Current value of a parameter in its own units; lock-free, safe on the audio thread.
    float getParamValue (const char* parameterId) const;

    // The tree a state save writes, built without touching anything shared: the structure
    // and root properties of the state last restored or set (copied under treeAccessLock),
    // with each parameter's "value" taken from the parameter's current value. Any thread.
    juce::ValueTree copyStateForSave();

    // The tree's root properties (the UI settings), for the editor on the message thread.
    // Reads see a restore made on another thread at once; writes reach the tree and what
    // later saves write.
    juce::var getUiProperty (const juce::Identifier& name, const juce::var& defaultValue);
    void setUiProperty (const juce::Identifier& name, const juce::var& value);

    // The editor's access to the undo history, on the message thread. A restore made on
    // another thread is applied to the tree (clearing the history) before any of these acts.
    void beginUndoTransaction (const juce::String& name);
    bool undoEdit();
    bool redoEdit();
    bool canUndoEdit();
    bool canRedoEdit();

    // Applies an oversampling choice (0 OFF, 1 2X, 2 4X): resets the chain and
    // reports the latency when its rounded value changes.
    void updateOversampling (int index);

    juce::UndoManager undoManager { 1000000, 99 };
    juce::AudioProcessorValueTreeState apvts;
    GlobalUiSettings uiSettings;

    // Values published for the editor once per processed block.
    std::atomic<float> pitchHz { 0.0f };
    std::atomic<float> pitchConfidence { 0.0f };
    std::atomic<float> envelopeLevel { 0.0f };
    std::atomic<float> inputLevel { 0.0f };
    std::atomic<float> outputLevel { 0.0f };

    // Modulator scope ring: the writer stores at scopeWritePos & 511, then increments.
    // Every access is a single relaxed load or store.
    static constexpr int scopeSize = 512;
    std::array<std::atomic<float>, scopeSize> scopeBuffer {};
    std::atomic<juce::uint32> scopeWritePos { 0 };

private:
    // Who may touch the tree, the undo manager and savedState: ProcessorState.cpp.
    juce::CriticalSection treeAccessLock;
    juce::ValueTree savedState;       // under treeAccessLock
    bool treeUpdatePending = false;   // under treeAccessLock: savedState is newer than the tree

    // Replaces the tree by savedState when a restore made on another thread left it pending.
    // Message thread only.
    void applyPendingState();

    struct PendingStateUpdater : juce::AsyncUpdater
    {
        explicit PendingStateUpdater (QuorvellaAudioProcessor& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.applyPendingState(); }
        QuorvellaAudioProcessor& owner;
    };
    PendingStateUpdater pendingStateUpdater { *this }; // goes before apvts on destruction

    std::array<ChannelState, 2> channels;
    PitchDetector pitchDetector;
    EnvelopeFollower envelope;
    std::unique_ptr<juce::dsp::Oversampling<float>> os2x;
    std::unique_ptr<juce::dsp::Oversampling<float>> os4x;
    DryDelay dryDelay;
    juce::AudioBuffer<float> dryBuffer;
    std::vector<float> envPerSample;
    double sampleRate = 44100.0;
    double osRate = 44100.0;
    int numChannels = 2;
    int lastOversampleIndex = -1;
    float dryDelaySamples = 0.0f;
    float midiHz = 110.0f;
    float glidedHz = 110.0f;
    std::array<float, 5> pitchHistory { 110.0f, 110.0f, 110.0f, 110.0f, 110.0f };
    int historyPos = 0;
    float outFollower = 0.0f;
    float outAttackCoef = 0.01f;
    float outReleaseCoef = 0.001f;
    double driftPhase = 0.0;
    double driftRateHz = 0.2;
    float driftA = 0.0f;
    float driftB = 0.0f;
    float driftTargetA = 0.0f;
    float driftTargetB = 0.0f;
    juce::Random driftRandom;
    double oscPhase = 0.0;
    double carrierPhase = 0.0;

    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    Smoother smoothInGain, smoothOutGain, smoothDryWet;
    Smoother smoothSrcOsc, smoothSrcInput, smoothFbAmount, smoothModFold, smoothPmIndex,
             smoothEnvToIndex, smoothCarrier, smoothStereo, smoothFolds, smoothEnvToFold,
             smoothShape, smoothSymmetry, smoothFbFold;

    EngineParameterRefs engineParams { apvts };
    int oversamplerBlockSize = 0; // samples per channel the oversamplers were prepared for

    // The stages of processBlock, in the order one block runs through them.
    void followMidiNotes (const juce::MidiBuffer& midi);
    void setHostRateTargets();
    void advanceDrift (int numSamples);
    void setOversampledTargets();
    ChainSettings makeChainSettings (int oversampleIndex);
    void runInputStage (float* const* io, int numSamples, int numCh);
    void runOversampledChain (float* const* io, int numSamples, int numCh, const ChainSettings& chain);
    void runOutputStage (float* const* io, int numSamples, int numCh);

    void runFoldingChain (const juce::dsp::AudioBlock<float>& block, int numCh,
                          const ChainSettings& settings, int envOffset, int hostSamples);
    bool anyChainSmootherRamping() const;
    ChainSmootherValues chainSmootherTargets() const;
    ChainSmootherValues nextChainSmootherValues();

    friend struct QuorvellaProcessorProbe; // tests read the engine state through this

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvellaAudioProcessor)
};
