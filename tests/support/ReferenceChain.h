// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plain, sample-by-sample models of the inflator and the character chain, written
// straight from their description with no shortcuts. The real classes take shortcuts
// (settled ramps read once, skipped work when a stage is dry); tests compare the two.

#include "common/Common.h"
#include "common/ParameterTable.h"
#include "dsp/BlockRamps.h"
#include "dsp/FastMath.h"
#include "dsp/Oversampler.h"
#include "dsp/PortableMath.h"
#include "JuceHalfBands.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <vector>

namespace torka::test
{
using Smoothed = hoa::dsp::Ramp;

// The elementary functions the models use: the C library's, or the chain's own fast
// ones (then a model and the chain must agree to the bit).
struct MathFunctions
{
    // Each function takes and returns a single float, so a model's intermediate results are
    // rounded to the same width whichever set is plugged in.
    float (*atan) (float);
    float (*tanh) (float);
    float (*log10) (float);
};

// Lambdas without captures convert to plain function pointers, and calling through them with a
// float argument picks the float overload of each overloaded std function.
inline const MathFunctions libraryMath { [] (float x) { return std::atan (x); },
                                         [] (float x) { return std::tanh (x); },
                                         [] (float x) { return std::log10 (x); } };

inline const MathFunctions fastMath { [] (float x) { return hoa::dsp::fast::atan (x); },
                                      [] (float x) { return hoa::dsp::fast::tanh (x); },
                                      [] (float x) { return hoa::dsp::fast::log10 (x); } };

// A level-dependent gain followed by a second-order high shelf, both in place. Call prepare()
// before process(): it sizes the per-channel states. The ramp arrays hold two entries, so a block
// may have at most two channels.
struct ReferenceInflator
{
    MathFunctions math = libraryMath;
    double sampleRate = 44100.0;
    std::vector<float> meanSquare;
    float rmsWindowMs = 20.0f, rmsCoefficient = 0.0f;
    float lowerThresholdDb = -40.0f, upperThresholdDb = -6.0f, curveScale = 1.0f;
    // One ramp per channel, because process() finishes one channel before it starts the next: each
    // channel must travel the same curve from the start of the block.
    std::array<Smoothed, 2> mainAmount, shelfGainDb;

    // process() sets q, cutoff and gainDb itself for each sample (0.01, 4000 and the clamped ramp
    // value), so these starting values do not reach the sound.
    float shelfSampleRate = 44100.0f, q = 0.1f, cutoff = 1000.0f, gainDb = 0.0f;
    Smoothed linearGain { 0.0f };
    double g = 0.0, R = 0.0, R2 = 0.0, h = 1.0;
    std::vector<double> s1, s2;
    double twoFs = 0.0, halfT = 0.0, wd = 6280.0, wa = 0.0;

    // The clamp to 0..100 lets callers pass out-of-range amounts, as ReferenceChain::setParameters
    // does. The ramp's target is the blend factor itself: 50 gives 0.75 and 100 gives 1.5, so
    // above about 66.7 the blend in process() goes past fully wet.
    void set_main (float amount)
    {
        amount = amount < 0.0f ? 0.0f : (amount > 100.0f ? 100.0f : amount);
        for (auto& r : mainAmount)
            r.setTargetValue (amount * 0.015f);
    }

    void setShelfDb (float db)
    {
        for (auto& r : shelfGainDb)
            r.setTargetValue (db);
    }

    void prepare (double fs, int numChannels)
    {
        sampleRate = fs;
        meanSquare.assign ((size_t) numChannels, 0.0f);
        rmsWindowMs = juce::jlimit (1.0f, 100.0f, rmsWindowMs);
        // One-pole smoothing coefficient for the mean square: at 44100 Hz, 20 ms are 882 samples,
        // so it is exp(-1/882), about 0.99887, and each sample contributes about 0.11 %. The lower
        // bound on the time keeps the divisor from becoming zero.
        rmsCoefficient = hoa::dsp::portable::exp (-1.0f / ((float) fs * juce::jmax (0.000001f, 0.001f * rmsWindowMs)));
        for (auto* ramps : { &mainAmount, &shelfGainDb })
            for (auto& r : *ramps)
                r.reset (fs, 0.02);
        shelfSampleRate = (float) fs;
        twoFs = 2.0 * (double) shelfSampleRate;
        halfT = 0.5 / (double) shelfSampleRate;
        s1.assign ((size_t) numChannels, 0.0);
        s2.assign ((size_t) numChannels, 0.0);
        linearGain.reset (fs, 0.1);
    }

    void process (juce::dsp::AudioBlock<float>& block)
    {
        const auto C = block.getNumChannels(), N = block.getNumSamples();
        if (C == 0 || N == 0)
            return;

        // First pass: the level-dependent gain for all channels. It has to finish before the
        // shelf's coefficients are worked out, since they use the cutoff and q set in this loop.
        for (size_t c = 0; c < C; ++c)
        {
            auto* x = block.getChannelPointer (c);
            for (size_t i = 0; i < N; ++i)
            {
                const auto a = mainAmount[c].getNextValue();
                const auto d = shelfGainDb[c].getNextValue();
                cutoff = 4000.0f;
                q = 0.01f;
                R = 1.0 - (double) q;
                gainDb = juce::jlimit (-100.0f, 100.0f, d);
                // The shelf output is the input plus this gain times the highpass, hence the minus
                // one: 0 dB gives 0 and leaves the input alone, 2 dB gives about 0.259. The ramp
                // does not advance here; the second pass starts from the last target set, that of
                // the last channel's last sample.
                linearGain.setTargetValue ((float) (hoa::dsp::portable::exp10 (0.05 * (double) gainDb) - 1.0));

                const auto m = meanSquare[c];
                const auto ms = m + (1.0f - rmsCoefficient) * (x[i] * x[i] - m);
                meanSquare[c] = ms;
                // The two floors keep the logarithm away from zero: silence reads as about -180 dB
                // instead of minus infinity.
                const auto level = 20.0f * math.log10 (juce::jmax (std::sqrt (ms + 1.0e-20f), 1.0e-9f));
                const auto n = (level - lowerThresholdDb) / (upperThresholdDb - lowerThresholdDb);
                // Full lift at or below the lower threshold, none at or above the upper, linear in
                // dB between: -40 dB gives 1, -23 dB gives 0.5 and -6 dB gives 0.
                const auto t = n < 0.0f ? 1.0f : 1.0f - juce::jmin (1.0f, n);
                const auto wet = x[i] * (0.6f * t * a * curveScale + 1.0f);
                // With a above 1 the dry share turns negative and the blend extrapolates. For a
                // quiet sample (t = 1) and a = 1.5, wet is 1.9 x, and 1.5 * 1.9 - 0.5 gives 2.35
                // x.
                x[i] = a * wet + (1.0f - a) * x[i];
            }
        }

        wd = 2.0 * 3.14 * (double) cutoff;
        wa = twoFs * hoa::dsp::portable::tan (wd * halfT);
        // halfT and twoFs cancel, so g is in effect the tangent of wd * halfT. The factor 3.14
        // above is part of the arithmetic: a more exact pi would move the cutoff and change the
        // output bits.
        g = halfT * wa;
        R2 = 2.0 * R;
        h = 1.0 / (1.0 + R2 * g + g * g);

        for (size_t c = 0; c < C; ++c)
        {
            auto* x = block.getChannelPointer (c);
            for (size_t i = 0; i < N; ++i)
            {
                const auto in = (double) x[i];
                // State-variable step: h solves the loop that has no delay in it, so the highpass
                // comes straight from the input and the two old states. The order matters below:
                // bp needs s1 before its update, and lp needs s2 before its own.
                const auto hp = h * (in - (g + R2) * s1[c] - s2[c]);
                const auto bp = g * hp + s1[c];
                s1[c] = g * hp + bp;
                const auto lp = g * bp + s2[c];
                s2[c] = g * bp + lp;
                linearGain.getNextValue();
                linearGain.getNextValue();
                // Of three ramp steps per sample the third is used, so the gain moves three steps
                // at a time. The ramp is shared by the channels: the second channel carries on
                // where the first left it.
                const auto k = linearGain.getNextValue();
                x[i] = (float) (in + (double) k * hp);
            }
        }
        // Tiny states snap to zero after each block, so a decay ends in true silence: the
        // shelf's below 1e-8, the mean square below 1e-16.
        for (auto* s : { &s1, &s2 })
            for (auto& v : *s)
                if (! (v < -1.0e-8 || v > 1.0e-8))
                    v = 0.0;
        // Mean squares are powers, so 1e-16 here corresponds to an amplitude of 1e-8. The negated
        // comparison is also true for NaN, which therefore becomes zero as well.
        for (auto& v : meanSquare)
            if (! (v < -1.0e-16f || v > 1.0e-16f))
                v = 0.0f;
    }
};

// JUCE snaps its filters' tiny states to zero on x86 only (JUCE_SNAP_TO_ZERO).
#if JUCE_INTEL
inline constexpr bool juceSnapsFilterStates = true;
#else
inline constexpr bool juceSnapsFilterStates = false;
#endif

// juce::dsp::LinkwitzRileyFilter<float>'s arithmetic written out, sample by sample, with
// two differences that keep the model's output the same on every processor: the
// coefficient comes from the portable tangent (JUCE's from the C library's), and the
// states snap to zero as JUCE snaps them on x86 (elsewhere JUCE leaves them).
struct ReferenceLinkwitzRiley
{
    double sampleRate = 44100.0;
    float cutoff = 2000.0f, g = 0.0f, R2 = 0.0f, h = 0.0f;
    std::vector<float> s1, s2, s3, s4;

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        update();
        // Clears the states for the new channel count; the cutoff set earlier is kept, and
        // update() has just recalculated its coefficients for the new rate.
        for (auto* s : { &s1, &s2, &s3, &s4 })
            s->assign (spec.numChannels, 0.0f);
    }

    void setCutoffFrequency (float frequency)
    {
        cutoff = frequency;
        update();
    }

    // Must run whenever the rate or the cutoff changes. The cutoff has to stay below half the
    // rate, where the tangent grows without bound. For 8000 Hz at 192000 Hz, g is about 0.132 and
    // h about 0.831.
    void update()
    {
        g = (float) hoa::dsp::portable::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
        R2 = (float) std::sqrt (2.0);
        h = (float) (1.0 / (1.0 + R2 * g + g * g));
    }

    // Two second-order lowpasses in series give low; high is the first section's allpass output
    // minus low. So low + high is the input with its phase turned but its level unchanged at every
    // frequency. States are not snapped here: whoever calls this directly does that after the
    // block.
    void processSample (int channel, float x, float& low, float& high)
    {
        const auto c = (size_t) channel;
        const auto yH = (x - (R2 + g) * s1[c] - s2[c]) * h;
        const auto yB = g * yH + s1[c];
        s1[c] = g * yH + yB;
        const auto yL = g * yB + s2[c];
        s2[c] = g * yB + yL;

        const auto yH2 = (yL - (R2 + g) * s3[c] - s4[c]) * h;
        const auto yB2 = g * yH2 + s3[c];
        s3[c] = g * yH2 + yB2;
        const auto yL2 = g * yB2 + s4[c];
        s4[c] = g * yB2 + yL2;

        low = yL2;
        high = yL - R2 * yB + yH - yL2;
    }

    // The lowpass output over a whole block, then the snap, as JUCE's process() does.
    void processLowpass (juce::dsp::AudioBlock<float>& block)
    {
        for (size_t c = 0; c < block.getNumChannels(); ++c)
            for (size_t i = 0; i < block.getNumSamples(); ++i)
            {
                float low, high;
                processSample ((int) c, block.getSample ((int) c, (int) i), low, high);
                block.setSample ((int) c, (int) i, low);
            }
        snapToZero();
    }

    void snapToZero()
    {
        for (auto* s : { &s1, &s2, &s3, &s4 })
            for (auto& v : *s)
                if (! (v < -1.0e-8f || v > 1.0e-8f))
                    v = 0.0f;
    }
};

// The character chain at the raised rate: weight, two inflators, heat, air, a hard clip, then
// punch. Call prepare() first and setParameters() after it, since prepare() puts the air ramps and
// the crossover cutoffs back to fixed values. At most two channels, as the ramp and crossover
// arrays have two entries.
struct ReferenceChain
{
    using LR = ReferenceLinkwitzRiley;
    static constexpr float pi = 3.1415927f;

    MathFunctions math = libraryMath;
    // JUCE's oversampler, where it computes what it does on x86 with the product's table:
    // elsewhere JUCE neither snaps its filter states to zero nor need its C library give
    // the table's designs, and the model takes the product's oversampler, which the tests
    // hold to JUCE's (Chain.OversamplerIsJucesToTheBit), so its output stays the same on
    // every processor.
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::unique_ptr<hoa::dsp::Oversampler> tableOversampler;
    ReferenceInflator inflator1, inflator2;

    // Each inflator keeps its own copy of the functions, so all three must change together or the
    // model would mix two kinds of arithmetic.
    void useMath (const MathFunctions& m)
    {
        math = inflator1.math = inflator2.math = m;
    }
    std::vector<float> punchLow, punchFast, punchSlow;
    std::array<Smoothed, 2> punchAmount, airDrive, airMix, weightDrive, weightMix, heatDrive, heatMix;
    float lowCoefficient = 0.0f, fastCoefficient = 0.0f, slowCoefficient = 0.0f;
    std::array<LR, 2> airCrossover, weightCrossover;
    LR heatLowpass;
    double fs = 44100.0;

    static void setBoth (std::array<Smoothed, 2>& r, float v)
    {
        for (auto& x : r)
            x.setTargetValue (v);
    }

    void prepare (double sampleRate, unsigned int maximumBlockSize, unsigned int numChannels, int order)
    {
        // Both are dropped first so that a repeated prepare() leaves exactly one; process() tells
        // which by testing oversampler for null.
        oversampler.reset();
        tableOversampler.reset();
        if (juceSnapsFilterStates && jucesHalfBandDesignsAreTheTable())
        {
            oversampler = std::make_unique<juce::dsp::Oversampling<float>> (numChannels, (size_t) order,
                                                                             juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
            oversampler->initProcessing (maximumBlockSize);
        }
        else
        {
            tableOversampler = std::make_unique<hoa::dsp::Oversampler> (numChannels, (size_t) order);
            tableOversampler->initProcessing (maximumBlockSize);
        }
        // Order 2 gives F = 4: 48000 Hz becomes 192000 Hz and blocks become four times as long.
        // Everything between up- and downsampling takes its coefficients and ramp lengths from
        // this raised rate.
        const auto F = 1u << (unsigned int) order;
        fs = F * sampleRate;
        const juce::dsp::ProcessSpec spec { fs, maximumBlockSize * F, numChannels };
        inflator1.prepare (fs, (int) numChannels);
        inflator2.prepare (fs, (int) numChannels);
        punchLow.assign (numChannels, 0.0f);
        punchFast.assign (numChannels, 0.0f);
        punchSlow.assign (numChannels, 0.0f);
        for (auto& r : punchAmount)
            r.reset (fs, 0.02);
        // Exponential smoothing with time constants of 1/754 s (about 1.3 ms) for the low band, 2
        // ms for the fast energy and 80 ms for the slow one.
        lowCoefficient = hoa::dsp::portable::exp (-753.98224f / (float) fs);
        fastCoefficient = hoa::dsp::portable::exp (-1.0f / (0.002f * (float) fs));
        slowCoefficient = hoa::dsp::portable::exp (-1.0f / (0.08f * (float) fs));
        for (auto& r : airDrive)
        {
            r.reset (fs, 0.02);
            r.setCurrentAndTargetValue (1.0f);
        }
        for (auto& r : airMix)
        {
            r.reset (fs, 0.02);
            r.setCurrentAndTargetValue (0.0f);
        }
        for (auto& f : airCrossover)
        {
            f.prepare (spec);
            f.setCutoffFrequency (8000.0f);
        }
        heatLowpass.prepare (spec);
        heatLowpass.setCutoffFrequency (20000.0f);
        for (auto& f : weightCrossover)
        {
            f.prepare (spec);
            f.setCutoffFrequency (500.0f);
        }
        for (auto* r : { &weightDrive, &weightMix, &heatDrive, &heatMix })
            for (auto& x : *r)
                x.reset (fs, 0.01);
    }

    void setParameters (float w, float i, float u, float a, float h)
    {
        setBoth (weightDrive, hoa::dsp::portable::decibelsToGain (0.4f * w * 0.05f));
        setBoth (weightMix, 0.4f * w * 0.01f);
        // The first inflator takes the lower half of the range and the second the upper, through
        // the clamp in set_main: i = 25 gives 50 and 0, i = 50 gives 100 and 0, i = 75 gives 100
        // and 50.
        inflator1.set_main (2.0f * i);
        inflator1.setShelfDb (2.0f * i * 0.01f);
        inflator2.set_main ((i - 50.0f) * 100.0f / 50.0f);
        setBoth (punchAmount, juce::jlimit (0.0f, 1.0f, u));
        setBoth (airDrive, hoa::dsp::portable::decibelsToGain (0.8f * a));
        // A switch, not a blend: any positive air amount moves the mix to 1 and the ramp smooths
        // the change. The amount itself acts through the drive.
        setBoth (airMix, 0.8f * a > 0.0f ? 1.0f : 0.0f);
        setBoth (heatDrive, hoa::dsp::portable::decibelsToGain (h));
        setBoth (heatMix, h / 30.0f);
        // The cutoff falls in a straight line from 20000 Hz at h = 0 to 16000 Hz at h = 30, and
        // takes effect at once, without a ramp.
        heatLowpass.setCutoffFrequency (h * (-4000.0f) / 30.0f + 20000.0f);
    }

    void process (juce::dsp::AudioBlock<float>& block)
    {
        juce::ScopedNoDenormals noDenormals;
        auto up = oversampler != nullptr ? oversampler->processSamplesUp (block) : tableOversampler->processSamplesUp (block);
        // The oversampler may have been prepared for more channels than this block has; the stages
        // must touch just those given.
        up = up.getSubsetChannelBlock (0, block.getNumChannels());

        if (up.getNumSamples() > 0)
        {
            forEach (up, [&] (size_t c, float& x)
            {
                const auto d = weightDrive[c].getNextValue();
                const auto m = weightMix[c].getNextValue();
                float low, high;
                weightCrossover[c].processSample ((int) c, x, low, high);
                // With m = 0 the sample stays as it was, though the crossover still runs and keeps
                // its state current. At w = 100 the drive is about 1.259 and m is 0.4, so a small,
                // very low-frequency signal gains about 1.18 times itself.
                x = x + m * (pi * math.atan (d * low) - low);
            });
            // After the whole block rather than per sample: the moment of snapping affects the
            // last bits, and so the comparison with the chain.
            for (auto& f : weightCrossover)
                f.snapToZero();
            inflator1.process (up);
            inflator2.process (up);
            forEach (up, [&] (size_t c, float& x)
            {
                const auto d = heatDrive[c].getNextValue();
                // Dividing by the drive keeps the wet path's gain for small signals at pi / 2
                // whatever the drive, while its ceiling falls: about 20.6 at 0 dB and 0.65 at 30
                // dB. The drive must not be zero.
                const auto k = (1.0f / (d * 0.12f)) * 0.5f;
                const auto m = heatMix[c].getNextValue();
                const auto v = 0.96f * x;
                x = (1.0f - m) * v + m * k * pi * math.atan (0.12f * d * v);
            });
            heatLowpass.processLowpass (up);
            heatLowpass.snapToZero();
            forEach (up, [&] (size_t c, float& x)
            {
                const auto d = airDrive[c].getNextValue();
                const auto m = airMix[c].getNextValue();
                float low, high;
                airCrossover[c].processSample ((int) c, x, low, high);
                x = (1.0f - m) * x + m * 0.92f * (low + 1.2f * math.tanh (d * high));
            });
            for (auto& f : airCrossover)
                f.snapToZero();
            // Clips before punch, so punch can lift peaks above 0.96 again.
            forEach (up, [] (size_t, float& x) { x = juce::jlimit (-0.96f, 0.96f, x); });
            forEach (up, [&] (size_t c, float& x)
            {
                const auto p = punchAmount[c].getNextValue();
                punchLow[c] = punchLow[c] + (1.0f - lowCoefficient) * (x - punchLow[c]);
                const auto e = (x - punchLow[c]) * (x - punchLow[c]);
                punchFast[c] = punchFast[c] + (1.0f - fastCoefficient) * (e - punchFast[c]);
                punchSlow[c] = punchSlow[c] + (1.0f - slowCoefficient) * (e - punchSlow[c]);
                const auto rf = std::sqrt (punchFast[c]), rs = std::sqrt (punchSlow[c]);
                // Positive while the fast level is above the slow one, as on an attack, and zero
                // on steady or falling sound. Levels of 0.4 and 0.1 give 0.75, which at p = 1
                // means a gain of 2.05.
                const auto t = rf > rs ? 1.0f - rs / juce::jmax (0.000001f, rf) : 0.0f;
                x = x * juce::jmin (4.0f, 1.0f + 1.4f * p * t);
            });
            // The detectors' tiny levels snap to zero after each block: the low band's below
            // 1e-8, the energies below 1e-16.
            const auto snap = [] (std::vector<float>& levels, float threshold)
            {
                for (auto& v : levels)
                    if (! (v < -threshold || v > threshold))
                        v = 0.0f;
            };
            snap (punchLow, 1.0e-8f);
            snap (punchFast, 1.0e-16f);
            snap (punchSlow, 1.0e-16f);
        }

        // Downsampling reads the oversampler's own buffer, which the stages changed in place
        // through up, and writes the result over the caller's block.
        if (oversampler != nullptr)
            oversampler->processSamplesDown (block);
        else
            tableOversampler->processSamplesDown (block);
    }

    template <typename Fn>
    static void forEach (juce::dsp::AudioBlock<float>& b, Fn&& fn)
    {
        for (size_t c = 0; c < b.getNumChannels(); ++c)
            for (size_t i = 0; i < b.getNumSamples(); ++i)
                fn (c, b.getChannelPointer (c)[i]);
    }
};

// Stand-alone parameter objects and the snapshot that points to them, for driving a
// chain without a whole plug-in.
struct ParameterSet
{
    // The id must be in the table, as the row is dereferenced unchecked. The braced return builds
    // the parameter directly in the member it initialises, so no copy is needed.
    static juce::AudioParameterFloat continuous (std::string_view id)
    {
        const auto& row = *hoa::parameters::find (id);
        return { juce::ParameterID { hoa::parameters::idOf (id), 1 }, hoa::parameters::nameOf (id),
                 juce::NormalisableRange<float> (row.minimum, row.maximum, row.step), row.defaultValue };
    }

    juce::AudioParameterFloat input = continuous (hoa::parameters::ids::input);
    juce::AudioParameterFloat weight = continuous (hoa::parameters::ids::weight);
    juce::AudioParameterFloat ignite = continuous (hoa::parameters::ids::ignite);
    juce::AudioParameterFloat punch = continuous (hoa::parameters::ids::punch);
    juce::AudioParameterFloat output = continuous (hoa::parameters::ids::output);
    juce::AudioParameterFloat air = continuous (hoa::parameters::ids::air);
    juce::AudioParameterFloat heat = continuous (hoa::parameters::ids::heat);
    juce::AudioParameterBool bypass { juce::ParameterID { hoa::parameters::bypassID, 1 }, hoa::parameters::bypassName, false };

    // Holds the addresses of the members above, so this object must stay in place and outlive
    // whatever reads the snapshot. The order here differs from the declarations: output comes
    // after heat.
    hoa::parameters::parameters snapshot { &input, &weight, &ignite, &punch, &air, &heat, &output, &bypass };

    // Takes the same order as ReferenceChain::setParameters, so one set of values can drive both.
    // Values are in each parameter's own units; input, output and bypass are left alone.
    void set (float w, float i, float u, float a, float h)
    {
        weight = w;
        ignite = i;
        punch = u;
        air = a;
        heat = h;
    }
};
} // namespace torka::test
