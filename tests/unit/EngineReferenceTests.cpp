// A flat, step-by-step model of one processed block, written independently of the
// engine's own structure, compared bit for bit with the processor. It pins the order
// of operations, the precision of every formula and the order in which the smoothers,
// the drift generator and the scope ring are advanced.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

// Holds a private copy of every piece of engine state the block touches, so that processing the
// same blocks in the same order yields identical floats. prepare must run before process, and
// update runs from process whenever the oversampling index changes.
struct ModelEngine
{
    explicit ModelEngine (QuorvellaAudioProcessor& p) : proc (p) {}

    // Used only to read parameter values through getParamValue; no processor state is written.
    QuorvellaAudioProcessor& proc;
    // Both oversamplers are always built. The oversample index picks which one is used, and at
    // index 0 neither is run.
    std::unique_ptr<juce::dsp::Oversampling<float>> os2x, os4x;
    std::array<ChannelState, 2> channels;
    PitchDetector tracker;
    EnvelopeFollower envelope;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> dryDelay;
    // dry keeps each channel's gained input for the dry path. envPerSample keeps the envelope once
    // per host sample, which the oversampled loop then reads back.
    std::vector<float> dry[2], envPerSample;
    double sampleRate = 44100.0, osRate = 44100.0;
    // lastIndex starts at -1, so the first processed block always runs update.
    int numChannels = 2, lastIndex = -1;
    float dryDelaySamples = 0.0f, midiHz = 110.0f, glidedHz = 110.0f;
    // The five most recent confident pitch detections. Pitch mode 0 uses their median.
    std::array<float, 5> history { 110.0f, 110.0f, 110.0f, 110.0f, 110.0f };
    int historyPos = 0;
    float outFollower = 0.0f, outAttack = 0.01f, outRelease = 0.001f;
    // Drift LFO phase in cycles, and its rate in cycles per second. A phase wrap draws a new rate.
    double driftPhase = 0.0, driftRate = 0.2;
    float driftA = 0.0f, driftB = 0.0f, targetA = 0.0f, targetB = 0.0f;
    juce::Random random;
    double oscPhase = 0.0, carrierPhase = 0.0;
    Smoother inGain, outGain, dryWet;
    Smoother srcOsc, srcInput, fbAmount, modFold, pmIndex, envToIndex, carrier, stereo, folds,
             envToFold, shape, symmetry, fbFold;
    float pitchHz = 0.0f, confidence = 0.0f, envLevel = 0.0f, inLevel = 0.0f, outLevel = 0.0f;
    // scopePos counts every write without wrapping; only the write index is masked to the 512-slot
    // ring.
    std::array<float, 512> scope {};
    juce::uint32 scopePos = 0;

    float param (const char* id) const { return proc.getParamValue (id); }

    // The thirteen smoothers that tick at the oversampled rate. update re-times them whenever the
    // factor changes.
    std::array<Smoother*, 13> oversampled()
    {
        return { &srcOsc, &srcInput, &fbAmount, &modFold, &pmIndex, &envToIndex, &carrier,
                 &stereo, &folds, &envToFold, &shape, &symmetry, &fbFold };
    }

    void prepare (double rate, int block, int outputs)
    {
        using OS = juce::dsp::Oversampling<float>;
        sampleRate = rate;
        numChannels = outputs;
        // One stage gives 2x and two stages give 4x.
        os2x = std::make_unique<OS> ((size_t) outputs, 1, OS::filterHalfBandPolyphaseIIR, true, false);
        os4x = std::make_unique<OS> ((size_t) outputs, 2, OS::filterHalfBandPolyphaseIIR, true, false);
        os2x->initProcessing ((size_t) block);
        os4x->initProcessing ((size_t) block);

        for (auto& s : channels)
        {
            // At 48 kHz: ceil(48000*4*0.004) = 768, times 2 plus 16 gives 1552 slots. The largest
            // 4x delay is 1.98*768 ≈ 1521 samples plus two look-ahead taps, which fits.
            s.delaySize = 2 * (int) std::ceil (rate * 4.0 * 0.004) + 16;
            s.pmDelay.assign ((size_t) s.delaySize, 0.0f);
            s.reset();
        }

        tracker.prepare (rate);
        envelope.sampleRate = rate;
        // Reapplies the current attack and release times so their coefficients follow the new
        // rate.
        envelope.setAttackRelease (envelope.attackMs, envelope.releaseMs);
        envelope.env = 0.0f;
        envPerSample.assign ((size_t) block, 0.0f);
        dry[0].assign ((size_t) block, 0.0f);
        dry[1].assign ((size_t) block, 0.0f);
        // Sized for a 4 ms delay plus the 4x oversampler latency, with 8 samples of margin.
        dryDelay.setMaximumDelayInSamples ((int) std::ceil (rate * (double) 0.004f
                                                            + (double) os4x->getLatencyInSamples()) + 8);
        dryDelay.prepare ({ rate, (juce::uint32) block, (juce::uint32) outputs });
        inGain.reset (rate, 0.02);
        outGain.reset (rate, 0.02);
        dryWet.reset (rate, 0.02);
        const auto rate32 = (float) rate;
        outFollower = 0.0f;
        // One-pole coefficients for 10 ms attack and 200 ms release at the host rate.
        outAttack = 1.0f - expf (-1.0f / (rate32 * 0.01f));
        outRelease = 1.0f - expf (-1.0f / (rate32 * 0.2f));
        lastIndex = -1;
        glidedHz = 110.0f;
        oscPhase = carrierPhase = 0.0;
    }

    // Runs when the oversample index changes. It clears the oversamplers and the per-channel
    // filters, then re-derives every rate-dependent value for the new rate.
    void update (int index)
    {
        lastIndex = index;
        const auto factor = index == 2 ? 4 : index == 1 ? 2 : 1;
        osRate = factor * sampleRate;
        os2x->reset();
        os4x->reset();

        for (auto& s : channels)
        {
            s.reset();
            // DC-blocker pole 1 - 2π·10/osRate. At 48 kHz this is about 0.99869.
            s.dc.r = s.fbDc.r = 1.0f - (float) (62.83185307179586 / osRate);
        }

        // 20 ms ramps counted in oversampled samples: 960 at 48 kHz and 1x, 3840 at 4x.
        for (auto* sm : oversampled())
            sm->reset (osRate, 0.02);

        const auto latency = index == 2 ? os4x->getLatencyInSamples()
                           : index == 1 ? os2x->getLatencyInSamples() : 0.0f;
        // The dry path waits 4 ms, the centre of the modulated delay, plus the oversampling
        // latency, so it lines up with the wet path.
        dryDelaySamples = (float) sampleRate * 0.004f + latency;
        dryDelay.reset();
    }

    void process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi)
    {
        const int n = buffer.getNumSamples();
        const int numCh = std::min (buffer.getNumChannels(), numChannels);

        // Only note-ons with nonzero velocity change the pitch, and the last one in the buffer
        // wins. Note 69 gives 440 Hz and note 57 gives 220 Hz.
        for (const auto event : midi)
        {
            const auto* d = event.data;
            if ((d[0] >> 4) == 0x9 && d[2] != 0)
                midiHz = (float) (440.0 * std::pow (2.0, (d[1] - 69) / 12.0));
        }

        // Bypass only reports the block magnitude. Smoothers, drift and envelope do not advance,
        // but MIDI pitch was already taken above.
        if (param ("masterBypass") > 0.5f)
        {
            inLevel = outLevel = buffer.getMagnitude (0, n);
            return;
        }

        const auto index = (int) param ("oversample");
        if (index != lastIndex)
            update (index);

        const auto factor = index == 2 ? 4 : index == 1 ? 2 : 1;
        const auto stages = index == 2 ? 2 : index == 1 ? 1 : 0;

        // Anything at or below -100 dB is silence. For example, 3 dB gives 10^0.15 ≈ 1.413.
        auto dbToGain = [] (float db) { return db > -100.0f ? powf (10.0f, db * 0.05f) : 0.0f; };
        inGain.setTargetValue (dbToGain (param ("inTrim")));
        outGain.setTargetValue (dbToGain (param ("outTrim")));
        dryWet.setTargetValue (param ("dryWet"));
        envelope.setAttackRelease (param ("envAtk"), param ("envRel"));

        // The phase steps once per block by block length times rate. At 40 Hz, a 256-sample block
        // at 48 kHz adds 0.213. On a wrap, the rate, targets A and B are drawn in that order, and
        // the generator must draw in the same order.
        driftPhase += (n / sampleRate) * driftRate;
        if (driftPhase >= 1.0)
        {
            driftPhase -= std::floor (driftPhase);
            driftRate = random.nextDouble() * 0.45 + 0.05;
            targetA = random.nextFloat() * 2.0f - 1.0f;
            targetB = random.nextFloat() * 2.0f - 1.0f;
        }
        // Each block, whatever its length, moves the drift 5% of the way toward its targets.
        driftA += (targetA - driftA) * 0.05f;
        driftB += (targetB - driftB) * 0.05f;

        const auto drift = param ("drift");
        srcOsc.setTargetValue (param ("srcOsc"));
        srcInput.setTargetValue (param ("srcInput"));
        modFold.setTargetValue (param ("modFold"));
        pmIndex.setTargetValue (param ("pmIndex"));
        envToIndex.setTargetValue (param ("envToIndex"));
        carrier.setTargetValue (param ("carrier"));
        stereo.setTargetValue (param ("stereo") / 360.0f);
        folds.setTargetValue (param ("folds"));
        envToFold.setTargetValue (param ("envToFold"));
        shape.setTargetValue (param ("shape"));
        // The target is 20% drift-scaled driftB plus 80% of the symmetry setting.
        symmetry.setTargetValue (drift * 0.2f * driftB + param ("symmetry") * 0.8f);
        fbFold.setTargetValue (param ("fbFold"));
        const auto fb = param ("fbAmount");
        // fb 0.6, drift 0.9 and driftA 0.5 give 0.36 * 1.135 = 0.4086. The drift factor is clamped
        // to 0..1.3 and the result to 0..1.
        fbAmount.setTargetValue (juce::jlimit (0.0f, 1.0f, fb * fb * juce::jlimit (0.0f, 1.3f, drift * 0.3f * driftA + 1.0f)));

        const auto tone = param ("tone");
        // A one-pole coefficient 1 - exp(-2πf/osRate). At 19500 Hz or above it becomes 1, which
        // passes the input through unchanged. At 6000 Hz and 48 kHz it is about 0.544.
        const auto toneCoef = tone >= 19500.0f ? 1.0f : 1.0f - expf ((float) (tone * -6.283185307179586 / osRate));
        const auto fbToneCoef = 1.0f - expf ((float) (param ("fbTone") * -6.283185307179586 / osRate));

        // Mode 1 follows MIDI, mode 0 the median of history, and any other mode freeHz. The result
        // is clamped to 20..4000 Hz.
        const auto mode = (int) param ("pitchMode");
        auto base = param ("freeHz");
        if (mode == 1)
            base = midiHz;
        else if (mode == 0)
        {
            auto sorted = history;
            std::sort (sorted.begin(), sorted.end());
            base = sorted[2];
        }
        base = base < 20.0f ? 20.0f : std::min (base, 4000.0f);

        const auto glide = param ("glide");
        // Glide in milliseconds becomes a per-oversampled-sample one-pole coefficient. At 0.01 ms
        // or less the pitch jumps at once.
        const auto glideCoef = glide <= 0.01f ? 1.0f : 1.0f - expf ((float) (-1.0 / (glide * 0.001 * osRate)));
        const float ratios[] = { 0.25f, 0.5f, 0.75f, 1, 1.5f, 2, 3, 4, 5, 6, 7, 8 };
        // oscRatio 4 with oscFine 13 cents gives 1.5 * 2^(13/1200) ≈ 1.511.
        const auto ratio = powf (2.0f, param ("oscFine") / 1200.0f) * ratios[(int) param ("oscRatio")];
        const auto sync = param ("oscSync") > 0.5f;
        const float beats[] = { 4.0f, 2.0f, 1.0f, 0.6667f, 0.5f, 0.3333f, 0.25f, 0.1667f };
        // Tempo is fixed at 120 BPM, which is 2 beats per second. oscDiv 5 (0.3333 beats) gives
        // about 6 Hz.
        const auto syncRate = (float) (120.0 / 60.0) / beats[(int) param ("oscDiv")];

        // Host-rate input stage. The gain is written back into buffer before upsampling, and the
        // same gained samples are kept for the dry path.
        auto peakIn = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const auto g = inGain.getNextValue();
            auto peak = 0.0f, sum = 0.0f;
            for (int c = 0; c < numCh; ++c)
            {
                const auto x = g * buffer.getSample (c, i);
                buffer.setSample (c, i, x);
                dry[c][(size_t) i] = x;
                peak = std::max (peak, std::abs (x));
                sum += x;
            }
            peakIn = std::max (peakIn, peak);
            // The tracker receives the channel average, while the envelope follows the loudest
            // channel.
            tracker.feed (sum / numCh);
            // The term grouping fixes the float rounding that the bit-exact comparison depends on.
            envelope.env = (peak - envelope.env) * (peak > envelope.env ? envelope.attackCoef : envelope.releaseCoef) + envelope.env;
            envPerSample[(size_t) i] = envelope.env;
        }

        inLevel = peakIn;
        envLevel = envelope.env;
        // At most one detection per block enters history: the last one, and only if confidence is
        // above 0.5.
        if (tracker.confidence > 0.5f)
        {
            history[(size_t) historyPos] = tracker.detectedHz;
            historyPos = (historyPos + 1) % 5;
        }
        confidence = tracker.confidence;

        juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), (size_t) numCh, (size_t) n);
        auto& os = index == 2 ? *os4x : *os2x;
        // At 1x, block aliases buffer, so wet samples are written straight into it.
        auto block = factor == 1 ? hostBlock : os.processSamplesUp (hostBlock);

        const auto waveform = (int) param ("oscWave");
        // The centre of the modulated delay, 4 ms in oversampled samples: 192 at 48 kHz 1x, 768 at
        // 4x.
        const auto d0 = (float) osRate * 0.004f;
        const auto invRate = (float) (1.0 / osRate);

        // Glide, both phases and every smoother advance once per oversampled sample, shared by all
        // channels, before the channel loop. Their order is fixed.
        for (int j = 0; j < factor * n; ++j)
        {
            glidedHz = (base - glidedHz) * glideCoef + glidedHz;
            const auto dt = (sync ? syncRate : glidedHz * ratio) * invRate;
            oscPhase += dt;
            if (oscPhase >= 1.0) oscPhase -= 1.0;
            carrierPhase += glidedHz * invRate;
            if (carrierPhase >= 1.0) carrierPhase -= 1.0;
            const auto p0 = (float) oscPhase, cph = (float) carrierPhase;
            // j >> stages maps an oversampled index to its host sample. At 4x, j = 7 reads entry
            // 1. The min guards the last sample.
            const auto e = envPerSample[(size_t) std::min (j >> stages, n - 1)];

            const auto vSrcOsc = srcOsc.getNextValue();
            const auto vSrcInput = srcInput.getNextValue();
            const auto fbAmt = fbAmount.getNextValue();
            const auto modDrive = modFold.getNextValue() * 15.0f + 1.0f;
            const auto vPm = pmIndex.getNextValue();
            const auto idx = juce::jlimit (0.0f, 1.0f, envToIndex.getNextValue() * e + vPm);
            const auto vCarrier = carrier.getNextValue();
            const auto vStereo = stereo.getNextValue();
            const auto vEnvToFold = envToFold.getNextValue();
            const auto foldDrive = juce::jlimit (0.0f, 1.0f, vEnvToFold * e + folds.getNextValue()) * 15.0f + 1.0f;
            const auto vShape = shape.getNextValue();
            const auto vSym = symmetry.getNextValue();
            const auto fbDrive = fbFold.getNextValue() * 15.0f + 1.0f;
            // The carrier follows the envelope at 1.2x, capped at 1.
            const auto carrierLevel = std::min (e * 1.2f, 1.0f);
            const auto carrierArg0 = cph * 6.2831855f;
            const auto idx4Pi = idx * 12.566371f;

            for (int c = 0; c < numCh; ++c)
            {
                auto& s = channels[(size_t) c];
                const auto x = block.getSample (c, j);
                // Stereo is stored as a fraction of a cycle. 90 degrees shifts channel 1 by 0.25.
                auto p = c * vStereo + p0;
                if (p >= 1.0f) p -= 1.0f;

                float osc;
                // Waveforms: 0 is sine, 1 is triangle, 2 is a saw with a polyBlep correction, and
                // anything else is a square built from corrections at p and p + 0.5.
                if (waveform == 0) osc = sinf (p * 6.2831855f);
                else if (waveform == 1) osc = 1.0f - std::abs (p - 0.5f) * 4.0f;
                else if (waveform == 2) osc = (p * 2.0f - 1.0f) - polyBlep (p, dt);
                else
                {
                    auto p2 = p + 0.5f;
                    if (p2 >= 1.0f) p2 -= 1.0f;
                    osc = (polyBlep (p, dt) + (p < 0.5f ? 1.0f : -1.0f)) - polyBlep (p2, dt);
                }

                // The modulator mixes input, oscillator and this channel's feedback from the
                // previous sample, driven by 1..16.
                const auto m = s.modAdaa.processTriangle (((x * vSrcInput + osc * vSrcOsc) + fbAmt * s.fb) * modDrive);
                s.modOut = m;
                // Written before the read, so the delay is measured from the current sample.
                s.pmDelay[(size_t) s.writePos] = x;
                // The delay spans (1 ± 0.98·idx)·d0. At idx 1 and 1x that is 3.84 to 380.16
                // samples around the 192-sample centre.
                const auto dly = ((idx * 0.98f) * juce::jlimit (-1.0f, 1.0f, m) + 1.0f) * d0;
                const int N = s.delaySize;
                auto r = (float) s.writePos - dly;
                while (r < 0.0f) r += (float) N;
                const auto i0 = (int) r;
                const auto t = r - (float) i0;
                // Wraps any index, including negative remainders, into the ring.
                auto tap = [&] (int k) { auto q = k % N; return s.pmDelay[(size_t) (q < 0 ? q + N : q)]; };
                const auto ym1 = tap (i0 - 1), y0 = tap (i0), y1 = tap (i0 + 1), y2 = tap (i0 + 2);
                // Four-point cubic Hermite interpolation between y0 and y1 at fraction t. At t = 0
                // it returns y0 exactly.
                const auto c3 = ((y0 * 1.5f - ym1 * 0.5f) - y1 * 1.5f) + y2 * 0.5f;
                const auto c2 = ((ym1 - y0 * 2.5f) + y1 * 2.0f) - y2 * 0.5f;
                const auto c1 = y1 * 0.5f - ym1 * 0.5f;
                auto y = ((c3 * t + c2) * t + c1) * t + y0;
                s.writePos = s.writePos + 1 == N ? 0 : s.writePos + 1;

                // Crossfades toward a sine carrier phase-modulated by m·idx·4π. The blend is
                // skipped when the carrier amount is below 1e-4.
                if (vCarrier > 1e-4f)
                    y = (sinf (m * idx4Pi + carrierArg0) * carrierLevel - y) * vCarrier + y;

                const auto folded = s.foldAdaa.processTriangleSine (y * foldDrive + vSym);
                // shape blends the folder's triangle output (at 0) toward its sine output (at 1).
                const auto z = (folded.sine - folded.tri) * vShape + folded.tri;
                // DC blocker: y = r·y1 + x − x1.
                const auto dcOut = s.dc.r * s.dc.y1 + (z - s.dc.x1);
                s.dc.x1 = z;
                s.dc.y1 = dcOut;
                s.toneLp = (dcOut - s.toneLp) * toneCoef + s.toneLp;
                // Feedback path: fold, lowpass, DC-block, then tanh. The next sample's modulator
                // consumes s.fb.
                const auto f = s.fbAdaa.processTriangle (s.toneLp * fbDrive);
                s.fbToneLp = (f - s.fbToneLp) * fbToneCoef + s.fbToneLp;
                const auto g = s.fbDc.r * s.fbDc.y1 + (s.fbToneLp - s.fbDc.x1);
                s.fbDc.x1 = s.fbToneLp;
                s.fbDc.y1 = g;
                s.fb = tanhf (g);
                block.setSample (c, j, s.toneLp);
            }

            // factor is a power of two, so this fires once per host sample and writes channel 0's
            // modulator output.
            if ((j & (factor - 1)) == 0)
                scope[scopePos++ & 511] = channels[0].modOut;
        }

        // Downsampling writes the wet signal back into buffer through hostBlock.
        if (factor > 1)
            os.processSamplesDown (hostBlock);

        // Reports the glided carrier frequency at the end of the block.
        pitchHz = glidedHz;

        auto peakOut = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const auto mix = dryWet.getNextValue();
            const auto og = outGain.getNextValue();
            auto wet = 0.0f;
            for (int c = 0; c < numCh; ++c)
                wet = std::max (wet, std::abs (buffer.getSample (c, i)));
            // The follower tracks the loudest wet channel and drives the ducking of the dry path.
            outFollower = (wet - outFollower) * (wet > outFollower ? outAttack : outRelease) + outFollower;
            // Equal-power crossfade with k = sin(mix·π), which peaks at mix 0.5. At mix 0.5 with a
            // follower of 0.4, duck = 1 − 0.8·0.6 = 0.52.
            const auto gd = cosf (mix * 1.5707964f), gw = sinf (mix * 1.5707964f);
            const auto k = (gd * 2.0f) * gw;
            const auto duck = 1.0f - ((k * 0.8f) * k) * std::min (outFollower * 1.5f, 1.0f);
            for (int c = 0; c < numCh; ++c)
            {
                // Pushing before popping makes the delay count from the current sample.
                dryDelay.pushSample (c, dry[c][(size_t) i]);
                const auto d = dryDelay.popSample (c, dryDelaySamples);
                const auto out = ((d * gd) * duck + gw * buffer.getSample (c, i)) * og;
                buffer.setSample (c, i, out);
                peakOut = std::max (peakOut, std::abs (out));
            }
        }
        outLevel = peakOut;
    }
};

// One run: an oversample index, a channel count and parameter values applied in order.
struct Scenario
{
    const char* name;
    int oversample;
    int channels;
    std::vector<std::pair<const char*, float>> settings;
};
} // namespace

TEST (EngineReference, ProcessorMatchesTheStepByStepModelBitForBit)
{
    // The scenarios cover every oversampling index, mono and stereo, MIDI pitch and oscillator
    // sync.
    const std::vector<Scenario> scenarios = {
        { "defaults at OFF", 0, 2, {} },
        { "busy stereo at OFF", 0, 2,
          { { "oscWave", 3 }, { "srcOsc", 0.7f }, { "srcInput", 0.4f }, { "modFold", 0.6f },
            { "pmIndex", 0.5f }, { "envToIndex", 0.8f }, { "carrier", 0.35f }, { "stereo", 90 },
            { "folds", 0.4f }, { "envToFold", 0.5f }, { "shape", 0.3f }, { "symmetry", 0.2f },
            { "tone", 6000 }, { "fbAmount", 0.6f }, { "fbTone", 3000 }, { "fbFold", 0.5f },
            { "dryWet", 0.5f }, { "glide", 30 }, { "freeHz", 220 }, { "oscRatio", 4 }, { "oscFine", 13 },
            { "inTrim", 3 }, { "outTrim", -2 }, { "envAtk", 2 }, { "envRel", 80 }, { "drift", 0.9f } } },
        { "saw, synced, at 2X", 1, 2,
          { { "oscWave", 2 }, { "oscSync", 1 }, { "oscDiv", 5 }, { "srcOsc", 0.9f }, { "pmIndex", 0.9f },
            { "carrier", 0.8f }, { "folds", 0.7f }, { "shape", 0.8f }, { "fbAmount", 0.3f },
            { "dryWet", 0.7f }, { "drift", 0.5f } } },
        { "mono triangle, MIDI pitch, at 4X", 2, 1,
          { { "pitchMode", 1 }, { "oscWave", 1 }, { "srcOsc", 0.5f }, { "srcInput", 0.5f },
            { "pmIndex", 0.3f }, { "envToFold", 0.6f }, { "fbAmount", 0.8f }, { "fbFold", 0.9f },
            { "tone", 19500 }, { "dryWet", 0.3f } } },
    };

    for (const auto& scenario : scenarios)
    {
        EngineRig rig (scenario.channels);
        // Set before the scenario settings, so pitch comes from freeHz unless a scenario overrides
        // it.
        rig.set ("pitchMode", 2.0f);
        rig.set ("oversample", (float) scenario.oversample);

        for (const auto& [id, value] : scenario.settings)
            rig.set (id, value);

        ModelEngine model (*rig.proc);
        // Both generators start from the same seed and must draw in the same order.
        rig.probe.driftRandom().setSeed (1234);
        model.random.setSeed (1234);
        // A fast drift so that its phase wraps, and new targets are drawn, within the test.
        rig.probe.driftRateHz() = model.driftRate = 40.0;

        constexpr int maxBlock = 256;
        // 256 is the largest entry in sizes.
        rig.prepare (48000.0, maxBlock);
        model.prepare (48000.0, maxBlock, scenario.channels);

        // 12000 samples (a quarter second) of noise at ±0.8 from seed 77.
        const auto input = makeNoise (scenario.channels, 48000 / 4, 77, 0.8f);
        // Uneven sizes, including 1 and 37, test that per-block steps such as drift and history
        // behave identically at any block length. One cycle covers 714 samples, and the final
        // block is cut short.
        const int sizes[] = { 256, 1, 100, 37, 256, 64 };

        for (int start = 0, b = 0; start < input.getNumSamples(); ++b)
        {
            const auto len = std::min (sizes[b % 6], input.getNumSamples() - start);
            juce::AudioBuffer<float> real (scenario.channels, len), expected (scenario.channels, len);

            for (int c = 0; c < scenario.channels; ++c)
            {
                real.copyFrom (c, 0, input, c, start, len);
                expected.copyFrom (c, 0, input, c, start, len);
            }

            juce::MidiBuffer midi;
            // Blocks 3, 10, 17 and so on get a note-on at sample 0, with channel and note varying
            // by block.
            if (b % 7 == 3)
                midi.addEvent (juce::MidiMessage::noteOn (1 + b % 16, 40 + b % 30, (juce::uint8) 100), 0);

            rig.process (real, midi);
            model.process (expected, midi);

            // Stops at the first mismatch, since all later state would differ anyway.
            if (! buffersEqual (real, expected))
            {
                ADD_FAILURE() << scenario.name << ": output differs in block " << b;
                break;
            }

            EXPECT_EQ (rig.proc->pitchHz.load(), model.pitchHz) << scenario.name;
            EXPECT_EQ (rig.proc->pitchConfidence.load(), model.confidence) << scenario.name;
            EXPECT_EQ (rig.proc->envelopeLevel.load(), model.envLevel) << scenario.name;
            EXPECT_EQ (rig.proc->inputLevel.load(), model.inLevel) << scenario.name;
            EXPECT_EQ (rig.proc->outputLevel.load(), model.outLevel) << scenario.name;
            EXPECT_EQ (rig.probe.midiHz(), model.midiHz) << scenario.name;
            start += len;
        }

        // After all blocks, the scope counter and every ring slot must match.
        EXPECT_EQ (rig.proc->scopeWritePos.load(), model.scopePos) << scenario.name;

        for (size_t i = 0; i < 512; ++i)
            ASSERT_EQ (rig.proc->scopeBuffer[i].load(), model.scope[i]) << scenario.name << " slot " << i;

        EXPECT_GT (model.driftRate, 0.0);
        // A wrap draws a rate in 0.05..0.5, so a value still at 40 means no wrap occurred.
        EXPECT_NE (model.driftRate, 40.0) << scenario.name << ": the drift never drew new targets";
    }
}
