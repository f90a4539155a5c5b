// Cost of the signal engine: whole blocks at each oversampling choice, the bare
// oversamplers for comparison, and the worst single short block.
#include "../tests/unit/ProcessorProbe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void setParam (QuorvellaAudioProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    p.apvts.getRawParameterValue (id)->store (value);
}

// Carrier, feedback and envelope modulation all up.
void makeHeavy (QuorvellaAudioProcessor& p)
{
    setParam (p, "carrier", 1.0f);
    setParam (p, "fbAmount", 0.9f);
    setParam (p, "fbFold", 0.8f);
    setParam (p, "envToIndex", 1.0f);
    setParam (p, "envToFold", 1.0f);
    setParam (p, "srcInput", 0.7f);
    setParam (p, "folds", 0.8f);
    setParam (p, "pmIndex", 0.9f);
}

juce::AudioBuffer<float> makeInput (int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    juce::Random random (1);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, 0.5f * std::sin (0.0287f * (float) i + (float) c) + 0.1f * (random.nextFloat() - 0.5f));

    return b;
}

std::unique_ptr<QuorvellaAudioProcessor> makeProcessor (int oversample, bool heavy, int maxBlock)
{
    auto p = std::make_unique<QuorvellaAudioProcessor>();
    setParam (*p, "oversample", (float) oversample);

    if (heavy)
        makeHeavy (*p);

    p->prepareToPlay (rate, maxBlock);
    return p;
}

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

void reportRates (benchmark::State& state, int factor)
{
    const auto audioSeconds = (double) state.iterations() * blockSize / rate;
    const auto oversampledSamples = (double) state.iterations() * blockSize * 2 * factor;
    state.counters["rt_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["s_per_os_sample"] = benchmark::Counter (oversampledSamples,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Stereo 48 kHz, 512-sample blocks; arguments: oversampling choice, heavy setting.
void BM_ProcessBlock (benchmark::State& state)
{
    const auto oversample = (int) state.range (0);
    auto p = makeProcessor (oversample, state.range (1) != 0, blockSize);
    const auto input = makeInput (blockSize * 64);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    const auto nextBlock = [&]
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, c, position, blockSize);

        position = (position + blockSize) % (blockSize * 64);
        p->processBlock (buffer, midi);
    };

    for (int i = 0; i < 32; ++i) // past the parameter ramps and the tracker's first fill
        nextBlock();

    for (auto _ : state)
    {
        nextBlock();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRates (state, 1 << oversample);
}

BENCHMARK (BM_ProcessBlock)
    ->ArgNames ({ "oversample", "heavy" })
    ->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 2, 0 })
    ->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 2, 1 })
    ->Unit (benchmark::kMicrosecond);

// The framework's oversampler alone: up and down, no processing in between.
void BM_OversamplerOnly (benchmark::State& state)
{
    const auto exponent = (size_t) state.range (0);
    juce::dsp::Oversampling<float> os (2, exponent, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                       true, false);
    os.initProcessing (blockSize);
    auto buffer = makeInput (blockSize);
    juce::dsp::AudioBlock<float> block (buffer);

    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        benchmark::DoNotOptimize (os.processSamplesUp (block).getChannelPointer (0));
        os.processSamplesDown (block);
    }

    reportRates (state, 1 << exponent);
}

BENCHMARK (BM_OversamplerOnly)->ArgName ("exponent")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// The engine's cost as a multiple of the bare oversampler at the same factor, so that the
// figure does not depend on the machine's speed: each iteration times one block through
// the processor and one through a bare oversampler, alternately, in thread CPU time.
// Arguments: oversampling choice (1 = 2X, 2 = 4X), heavy setting.
void BM_CostOverBareOversampler (benchmark::State& state)
{
    const auto oversample = (int) state.range (0);
    auto p = makeProcessor (oversample, state.range (1) != 0, blockSize);
    juce::dsp::Oversampling<float> bare (2, (size_t) oversample,
                                         juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    bare.initProcessing (blockSize);
    const auto input = makeInput (blockSize * 64);
    juce::AudioBuffer<float> buffer (2, blockSize), bareBuffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    std::vector<double> engineSeconds, bareSeconds;

    const auto nextBlock = [&]
    {
        for (int c = 0; c < 2; ++c)
        {
            buffer.copyFrom (c, 0, input, c, position, blockSize);
            bareBuffer.copyFrom (c, 0, input, c, position, blockSize);
        }

        position = (position + blockSize) % (blockSize * 64);

        auto start = threadCpuSeconds();
        p->processBlock (buffer, midi);
        engineSeconds.push_back (threadCpuSeconds() - start);

        start = threadCpuSeconds();
        {
            juce::ScopedNoDenormals noDenormals;
            juce::dsp::AudioBlock<float> block (bareBuffer);
            benchmark::DoNotOptimize (bare.processSamplesUp (block).getChannelPointer (0));
            bare.processSamplesDown (block);
        }
        bareSeconds.push_back (threadCpuSeconds() - start);
    };

    for (int i = 0; i < 32; ++i) // past the parameter ramps and the tracker's first fill
        nextBlock();

    engineSeconds.clear();
    bareSeconds.clear();

    for (auto _ : state)
    {
        nextBlock();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Mean block time without the blocks a busy machine interrupted (over 1.5 times the
    // median); blocks with a pitch analysis stay in.
    const auto typicalMean = [] (std::vector<double> v)
    {
        std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) (v.size() / 2), v.end());
        const auto limit = 1.5 * v[v.size() / 2];
        auto sum = 0.0;
        int count = 0;

        for (const auto t : v)
            if (t <= limit)
            {
                sum += t;
                ++count;
            }

        return sum / count;
    };

    const auto engineMean = typicalMean (engineSeconds), bareMean = typicalMean (bareSeconds);
    state.counters["x_bare"] = engineMean / bareMean;
    state.counters["engine_us"] = engineMean * 1e6;
    state.counters["bare_us"] = bareMean * 1e6;
}

BENCHMARK (BM_CostOverBareOversampler)
    ->ArgNames ({ "oversample", "heavy" })
    ->Args ({ 1, 0 })->Args ({ 2, 0 })->Args ({ 1, 1 })->Args ({ 2, 1 })
    ->Unit (benchmark::kMicrosecond);

// The most expensive 64-sample block over four seconds of audio at 4X, and the most
// expensive one among the blocks in which the pitch tracker ran an analysis. Reported
// in microseconds of thread CPU time and as a fraction of the block's real-time budget;
// on a busy machine a single block can absorb a scheduler hiccup, so the 99.9th
// percentile is reported beside the maximum.
void BM_WorstBlock64 (benchmark::State& state)
{
    constexpr int shortBlock = 64;
    constexpr int blocks = (int) (4 * rate) / shortBlock;
    const auto budget = shortBlock / rate;
    auto worst = 0.0, worstAnalysis = 0.0, total = 0.0;
    int analyses = 0;
    std::vector<double> costs;
    costs.reserve ((size_t) blocks);

    for (auto _ : state)
    {
        auto p = makeProcessor (2, state.range (0) != 0, shortBlock);
        QuorvellaProcessorProbe probe (*p);
        const auto input = makeInput (shortBlock * 256);
        juce::AudioBuffer<float> buffer (2, shortBlock);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input, c, (b % 256) * shortBlock, shortBlock);

            const auto start = threadCpuSeconds();
            p->processBlock (buffer, midi);
            const auto elapsed = threadCpuSeconds() - start;
            total += elapsed;
            worst = std::max (worst, elapsed);
            costs.push_back (elapsed);

            // The tracker restarts its hop count when it analyses.
            const auto& tracker = probe.pitchDetector();
            const auto decimatedInBlock = shortBlock / std::max (1, tracker.decimation);

            if (tracker.filled >= tracker.ringSize && tracker.ringSize > 0
                && tracker.hopCounter < decimatedInBlock)
            {
                ++analyses;
                worstAnalysis = std::max (worstAnalysis, elapsed);
            }
        }
    }

    std::sort (costs.begin(), costs.end());
    const auto p999 = costs[(size_t) ((double) (costs.size() - 1) * 0.999)];

    state.counters["worst_block_us"] = worst * 1e6;
    state.counters["p999_block_us"] = p999 * 1e6;
    state.counters["p999_block_budget"] = p999 / budget;
    state.counters["worst_block_budget"] = worst / budget;
    state.counters["worst_analysis_block_us"] = worstAnalysis * 1e6;
    state.counters["worst_analysis_budget"] = worstAnalysis / budget;
    state.counters["analysis_blocks"] = analyses;
    state.counters["mean_block_budget"] = total / ((double) blocks * (double) state.iterations()) / budget;
}

BENCHMARK (BM_WorstBlock64)->ArgName ("heavy")->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace

// The processor's parameter tree needs JUCE's message manager, alive for the whole run.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
