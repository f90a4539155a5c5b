#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuorvellaAudioProcessor;

// Folding curve of the current drive, bias and shape, for the transfer display.
struct TransferCurve
{
    float drive = 1.0f;
    float bias = 0.0f;
    float shape = 0.0f;
    juce::Rectangle<float> plot;
};

// Curve settings from the parameters in their own units and the envelope level,
// for a display of size width × height.
TransferCurve makeTransferCurve (float folds, float envToFold, float shape, float symmetry,
                                 float env, float width, float height);

// Folded output for input x, before clamping.
float transferCurveOutput (const TransferCurve& curve, float x);

// Open path of steps + 1 points over the input range start..end; empty when steps < 0.
juce::Path buildTransferPath (const TransferCurve& curve, float start, float end, int steps);

// Drive readout text, e.g. "3.1x".
juce::String formatDriveReadout (float drive);

// Transfer curve of the main folder, with the input range the envelope reaches
// highlighted. Reads the processor's published values on every paint; no timer,
// no mouse input.
class TransferDisplay : public juce::Component
{
public:
    explicit TransferDisplay (QuorvellaAudioProcessor& processorToShow);

    void paint (juce::Graphics& g) override;

private:
    QuorvellaAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferDisplay)
};
