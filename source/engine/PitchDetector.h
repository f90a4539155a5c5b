#pragma once

#include <array>
#include <vector>

// YIN-style period detector on a low-passed, decimated mono sum of the input.
struct PitchDetector
{
    static constexpr int windowSize = 512;
    static constexpr int hopSize = 256;

    void prepare (double sampleRate);
    void feed (float v);
    void analyse();

    std::vector<float> ring;
    std::vector<float> diff;
    std::vector<float> normDiff;
    std::vector<float> unwrapped; // the analysis' copy of the ring, oldest sample first
    int decimation = 4;
    int ringSize = 0;
    int minLag = 2;
    int maxLag = 400;
    int writePos = 0;
    int decimCounter = 0;
    int hopCounter = 0;
    int filled = 0;
    double decimatedRate = 11025.0;
    float aaState = 0.0f;
    float aaCoef = 0.5f;
    float detectedHz = 0.0f;
    float confidence = 0.0f;
};

// The last few confident pitches; their median is the tracked base pitch.
using PitchHistory = std::array<float, 5>;

// Median of the history: the middle value of a sorted copy.
float pitchHistoryMedian (PitchHistory history);

// Stores the detector's pitch at historyPos and advances it, but only when the
// detector is confident (above 0.5); otherwise leaves both untouched.
void admitToHistory (PitchHistory& history, int& historyPos, const PitchDetector& detector);
