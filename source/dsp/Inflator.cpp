// SPDX-License-Identifier: GPL-3.0-or-later
#include "Inflator.h"
#include "BlockRamps.h"
#include "FastMath.h"
#include "Lanes.h"
#include "PortableMath.h"
#include "Silence.h"

#include <cmath>
#include <limits>
#include <utility>

namespace hoa::dsp
{
namespace
{
    // The detector's floor under the mean square, keeping the logarithm finite in silence.
    constexpr float detectorFloor = 1.0e-20f;

    // One sample of the mean-square detector: ms follows v squared, and sample i's level
    // (ms above the floor) goes into levels. Shared by both places the detector runs, so
    // that they give the same bits.
    template <typename F>
    inline void followSample (typename F::Type& ms, typename F::Type v, float keep, float* const* levels, size_t i)
    {
        ms = ms + keep * (v * v - ms);
        F::store (levels, i, ms + detectorFloor);
    }

    // The boost's largest share: x (1 + 0.6 t a^2), at most 2.35 (+7.42 dB) for a = 1.5.
    constexpr float boostDepth = 0.6f;

    // The gain pass runs in pieces of this many samples, through buffers on the stack.
    constexpr size_t piece = 256;

    // Share t of the full boost for a mean square (with the detector's floor): 1 at or
    // below the lower threshold, 0 at or above the upper one, linear in dB between. Well
    // outside the two thresholds t is exactly 1 or 0; the logarithm is needed between.
    struct BoostCurve
    {
        float lowerDb, upperDb, quietPower, loudPower;

        float operator() (float power) const
        {
            const auto level = 20.0f * fast::log10 (juce::jmax (std::sqrt (power), 1.0e-9f));
            const auto n = (level - lowerDb) / (upperDb - lowerDb);
            const auto t = n < 0.0f ? 1.0f : 1.0f - juce::jmin (1.0f, n);
            return power <= quietPower ? 1.0f : (power >= loudPower ? 0.0f : t);
        }
    };

    // The boost for each sample's detector level, over a block: x (1 + 0.6 t a^2), in the
    // form a wet + (1 - a) x. Compiled for SSE2 and for AVX2 (Lanes.h).
    template <typename Amount>
    HOA_DSP_VECTOR_CLONES void applyBoost (float* x, const float* power, size_t n, Amount a, BoostCurve boostShare, float curveScale)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const auto t = boostShare (power[i]);
            const auto wet = x[i] * (boostDepth * t * a[i] * curveScale + 1.0f);
            x[i] = a[i] * wet + (1.0f - a[i]) * x[i];
        }
    }
} // namespace

void Inflator::set_main (float amount)
{
    const auto a = juce::jlimit (0.0f, 100.0f, amount) * 0.015f;
    for (auto& ramp : mainAmount)
        ramp.setTargetValue (a);
}

void Inflator::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    meanSquare.assign ((size_t) juce::jmax (0, numChannels), 0.0f);

    rmsWindowMs = juce::jlimit (1.0f, 100.0f, rmsWindowMs);
    rmsCoefficient = portable::exp (-1.0f / ((float) sampleRate * juce::jmax (0.000001f, 0.001f * rmsWindowMs)));
    quietPower = 0.99f * portable::exp10 (0.1f * lowerThresholdDb);
    loudPower = 1.01f * portable::exp10 (0.1f * upperThresholdDb);

    for (auto* ramps : { &mainAmount, &shelfGainDb })
        for (auto& ramp : *ramps)
            ramp.reset (sampleRate, 0.02);

    shelf.sampleRate = (float) sampleRate;
    shelf.twoFs = 2.0 * (double) shelf.sampleRate;
    shelf.halfT = 0.5 / (double) shelf.sampleRate;
    shelf.s1.assign (meanSquare.size(), 0.0);
    shelf.s2.assign (meanSquare.size(), 0.0);
    shelf.linearGain.reset (sampleRate, 0.1);
}

void Inflator::clearState()
{
    std::fill (meanSquare.begin(), meanSquare.end(), 0.0f);
    std::fill (shelf.s1.begin(), shelf.s1.end(), 0.0);
    std::fill (shelf.s2.begin(), shelf.s2.end(), 0.0);
    for (auto* ramps : { &mainAmount, &shelfGainDb })
        for (auto& ramp : *ramps)
            ramp.setCurrentAndTargetValue (ramp.getTargetValue());
    shelf.linearGain.setCurrentAndTargetValue (shelf.linearGain.getTargetValue());
}

void Inflator::startAtTargets()
{
    for (auto* ramps : { &mainAmount, &shelfGainDb })
        for (auto& ramp : *ramps)
            ramp.setCurrentAndTargetValue (ramp.getTargetValue());
    // The shelf's linear gain gets its target from the dB values in process().
    shelfStartsAtTarget = true;
}

void Inflator::process (juce::dsp::AudioBlock<float>& block)
{
    process (block, nullptr, nullptr, nullptr);
}

bool Inflator::processAndFollow (juce::dsp::AudioBlock<float>& block, Inflator& next, float* const* levels)
{
    return process (block, &next, levels, nullptr);
}

void Inflator::processWithLevels (juce::dsp::AudioBlock<float>& block, const float* const* levels)
{
    process (block, nullptr, nullptr, levels);
}

size_t Inflator::channelsFor (const juce::dsp::AudioBlock<float>& block) const
{
    return juce::jmin (block.getNumChannels(), meanSquare.size(), mainAmount.size());
}

bool Inflator::process (juce::dsp::AudioBlock<float>& block, Inflator* next, float* const* levelsOut, const float* const* levelsIn)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = channelsFor (block);
    if (numChannels == 0 || block.getNumSamples() == 0)
        return false;

    RampSpan spans[2];
    numChannels == 2 ? gainPass<2> (block, spans, levelsIn) : gainPass<1> (block, spans, levelsIn);
    snapDetector();
    retargetShelf (spans, numChannels);
    if (std::exchange (shelfStartsAtTarget, false))
        shelf.linearGain.setCurrentAndTargetValue (shelf.linearGain.getTargetValue());
    updateShelfCoefficients();

    if (shelfFlat)
    {
        auto& gain = shelf.linearGain;
        const auto flat = ! gain.isSmoothing() && gain.getTargetValue() == 0.0f
                          && ! shelfGainDb[0].isSmoothing() && shelfGainDb[0].getTargetValue() == 0.0f;
        if (flat)
            return false;
        shelfFlat = false;
    }

    if (next != nullptr && next->channelsFor (block) == numChannels)
    {
        numChannels == 2 ? shelfPass<2, true> (block, next, levelsOut) : shelfPass<1, true> (block, next, levelsOut);
        return true;
    }
    numChannels == 2 ? shelfPass<2, false> (block, nullptr, nullptr) : shelfPass<1, false> (block, nullptr, nullptr);
    return false;
}

template <size_t C>
void Inflator::followLevel (const float* const* x, size_t n, float* const* powers)
{
    using F = Frame<C>;
    const auto keep = 1.0f - rmsCoefficient;
    auto ms = F::pack (meanSquare.data());
    for (size_t i = 0; i < n; ++i)
        followSample<F> (ms, F::load (x, i), keep, powers, i);
    F::unpack (ms, meanSquare.data());
}

bool Inflator::shelfAtRest() const
{
    return allZeroBits (shelf.s1) && allZeroBits (shelf.s2);
}

bool Inflator::detectorAtRest() const
{
    return allZeroBits (meanSquare);
}

bool Inflator::controlsSettled (size_t numChannels) const
{
    // A mono block steps only the first channel's ramps.
    for (size_t c = 0; c < juce::jmin (numChannels, mainAmount.size()); ++c)
        if (mainAmount[c].isSmoothing() || shelfGainDb[c].isSmoothing())
            return false;
    return ! shelf.linearGain.isSmoothing() && ! shelfStartsAtTarget;
}

void Inflator::followSilence (size_t numChannels, size_t n)
{
    numChannels = juce::jmin (numChannels, meanSquare.size());
    if (numChannels == 0)
        return;
    const float zeros[piece] {};
    float power[2][piece];
    const float* const x[] = { zeros, zeros };
    float* const powers[] = { power[0], power[1] };
    for (size_t start = 0; start < n; start += piece)
    {
        const auto length = juce::jmin (piece, n - start);
        numChannels == 2 ? followLevel<2> (x, length, powers) : followLevel<1> (x, length, powers);
    }
    snapDetector();
}

void Inflator::snapDetector()
{
    // Below -160 dB (and far below the lower threshold, where the boost is whole anyway)
    // the mean square is zero: with denormals flushed, its last decrements would be lost
    // and hold it just off zero for ever.
    snapToZero (meanSquare, 1.0e-16f);
}

// Per sample: the mean-square detector, then the boost for its level. The detector is a
// recursion, so it runs first, both channels side by side; the boost, with its logarithm,
// then runs in a loop of its own, which the compiler vectorises.
template <size_t C>
void Inflator::gainPass (juce::dsp::AudioBlock<float>& block, RampSpan* spans, const float* const* levels)
{
    const auto numSamples = block.getNumSamples();
    const BoostCurve boostShare { lowerThresholdDb, upperThresholdDb, quietPower, loudPower };

    // The shelf's dB values matter only through the targets they give (see retargetShelf).
    const auto shelfShared = C == 2 && sameState (shelfGainDb[0], shelfGainDb[1]);
    for (size_t c = 0; c < (shelfShared ? 1 : C); ++c)
        spans[c] = stepThrough (shelfGainDb[c], numSamples);
    if (shelfShared)
    {
        shelfGainDb[1] = shelfGainDb[0];
        spans[1] = spans[0];
    }

    for (size_t start = 0; start < numSamples; start += piece)
    {
        const auto n = juce::jmin (piece, numSamples - start);
        float* x[C];
        float power[C][piece];
        float* powers[C];
        const float* levelsHere[C];
        for (size_t c = 0; c < C; ++c)
        {
            x[c] = block.getChannelPointer (c) + start;
            powers[c] = power[c];
            levelsHere[c] = levels != nullptr ? levels[c] + start : power[c];
        }

        if (levels == nullptr)
            followLevel<C> (x, n, powers);

        float values[2][piece];
        float* const storage[] = { values[0], values[1] };
        const auto [amounts] = stepRamps<1> ({ &mainAmount }, C, n, storage);
        for (size_t c = 0; c < C; ++c)
        {
            // Amount at 0: a * wet + (1 - a) * x is x itself.
            if (amounts[c].stillAt (0.0f))
                continue;

            withValues (amounts[c], [&] (auto a) { applyBoost (x[c], levelsHere[c], n, a, boostShare, curveScale); });
        }
    }
}

// Every sample's shelf dB value sets the shelf's linear-gain target: a change restarts
// the ramp (without advancing it), and the last sample's value is where it heads. The
// target is a rising function of the dB value, so the lowest and highest values a ramp
// took tell whether any sample changed it, without computing a power per sample.
void Inflator::retargetShelf (const RampSpan* spans, size_t numChannels)
{
    auto& gain = shelf.linearGain;
    const auto before = gain.getTargetValue();

    auto changed = false;
    for (size_t c = 0; c < numChannels; ++c)
        changed = changed || shelfTargetFor (spans[c].lowest) != before || shelfTargetFor (spans[c].highest) != before;

    const auto lastDb = spans[numChannels - 1].last;
    shelf.cutoff = 4000.0f;
    shelf.q = 0.01f;
    shelf.R = 1.0 - (double) shelf.q;
    shelf.gainDb = juce::jlimit (-100.0f, 100.0f, lastDb);
    const auto target = shelfTargetFor (lastDb);

    // Any change during the block restarts the ramp, even one that ends where it began.
    if (changed)
    {
        if (gain.getTargetValue() == target)
            gain.setTargetValue (target + 1.0f);
        gain.setTargetValue (target);
    }
}

float Inflator::shelfTargetFor (float db)
{
    if (db != cachedShelfDb)
    {
        cachedShelfDb = db;
        cachedShelfTarget = (float) (portable::exp10 (0.05 * (double) juce::jlimit (-100.0f, 100.0f, db)) - 1.0);
    }
    return cachedShelfTarget;
}

void Inflator::updateShelfCoefficients()
{
    // 3.14 rather than pi: the corner sits at 3997.97 Hz.
    shelf.wd = 2.0 * 3.14 * (double) shelf.cutoff;
    shelf.wa = shelf.twoFs * portable::tan (shelf.wd * shelf.halfT);
    shelf.g = shelf.halfT * shelf.wa;
    shelf.R2 = 2.0 * shelf.R;
    shelf.h = 1.0 / (1.0 + shelf.R2 * shelf.g + shelf.g * shelf.g);
}

// The shelf in double precision, both channels side by side. Its linear gain steps three
// times per sample, through channel 0's samples first and then on through channel 1's.
template <size_t C, bool followNext>
void Inflator::shelfPass (juce::dsp::AudioBlock<float>& block, Inflator* next, float* const* levels)
{
    using F = Frame<C>;
    const auto n = block.getNumSamples();
    float* x[C];
    for (size_t c = 0; c < C; ++c)
        x[c] = block.getChannelPointer (c);

    const auto g = shelf.g, h = shelf.h, gR2 = shelf.g + shelf.R2;
    auto s1 = F::packDouble (shelf.s1.data()), s2 = F::packDouble (shelf.s2.data());

    // next's detector, as followLevel() runs it, on each output sample.
    const auto nextKeep = followNext ? 1.0f - next->rmsCoefficient : 0.0f;
    auto nextMeanSquare = followNext ? F::pack (next->meanSquare.data()) : F::all (0.0f);

    // Runs the filter over samples [begin, end); gainAt() gives the next sample's gains,
    // unless the shelf adds nothing.
    const auto run = [&] (size_t begin, size_t end, auto&& gainAt, bool addsNothing)
    {
        for (size_t i = begin; i < end; ++i)
        {
            auto out = F::load (x, i);
            const auto in = F::widen (out);
            const auto hp = h * (in - gR2 * s1 - s2);
            const auto bp = g * hp + s1;
            s1 = g * hp + bp;
            const auto lp = g * bp + s2;
            s2 = g * bp + lp;
            if (! addsNothing)
            {
                out = F::narrow (in + gainAt() * hp);
                F::store (x, i, out);
            }
            if constexpr (followNext)
                followSample<F> (nextMeanSquare, out, nextKeep, levels, i);
        }
    };

    auto& gain = shelf.linearGain;
    if (! gain.isSmoothing())
    {
        // A settled gain of 0 adds nothing; the states still run so a later gain starts from them.
        const auto k = (double) gain.getTargetValue();
        run (0, n, [k] { return k; }, k == 0.0);
    }
    else
    {
        // Sample i's gain is three steps on from the last: the ramp's value after 3 (i + 1)
        // steps for channel 0, and 3 n more for channel 1.
        run (0, n, [&, i = size_t (0)] () mutable
             {
                 double k[C];
                 for (size_t c = 0; c < C; ++c)
                     k[c] = (double) gain.ahead ((int) (3 * (c * n + i + 1)));
                 ++i;
                 return F::packDouble (k);
             }, false);
        gain.skip (3 * C * n);
    }

    F::unpackDouble (s1, shelf.s1.data());
    F::unpackDouble (s2, shelf.s2.data());
    if constexpr (followNext)
        F::unpack (nextMeanSquare, next->meanSquare.data());

    // Tiny states snap to zero, as the crossovers' do: rounding would otherwise hold them
    // just off zero for ever.
    snapToZero (shelf.s1, 1.0e-8);
    snapToZero (shelf.s2, 1.0e-8);
}
} // namespace hoa::dsp
