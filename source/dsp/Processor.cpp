// SPDX-License-Identifier: GPL-3.0-or-later
#include "Processor.h"
#include "Silence.h"
#include "BlockRamps.h"
#include "FastMath.h"
#include "Lanes.h"
#include "PortableMath.h"

#include <cmath>
#include <iterator>

namespace hoa::dsp
{
namespace
{
    constexpr auto pi = juce::MathConstants<float>::pi;

    // Weight: the band below weightCorner through an arctangent, added back. The control
    // (0...100) times weightScale gives the mix in percent and the drive in twentieths
    // of a dB: 0...0.4 and 0...+2 dB.
    constexpr float weightCorner = 500.0f;
    constexpr float weightScale = 0.4f;
    constexpr double weightRampSeconds = 0.01;

    // Ignite: the first inflator reaches its full amount at the control's midpoint, the
    // second runs from there to the top; the first one's shelf rises to +2 dB.
    constexpr float igniteMidpoint = 50.0f;

    // Heat: the signal scaled by heatPreScale, blended with an arctangent of it driven
    // by heatAtanScale times the drive (its small-signal gain pi/2), then lowpassed by a
    // corner falling from 20 kHz to 16 kHz over the control's range of 0...heatMaximum.
    constexpr float heatPreScale = 0.96f;
    constexpr float heatAtanScale = 0.12f;
    constexpr float heatMaximum = 30.0f;
    constexpr float heatTopCorner = 20000.0f;
    constexpr float heatCornerFall = 4000.0f;
    constexpr double heatRampSeconds = 0.01;

    // Air: the band above airCorner through a hyperbolic tangent, its gain airHighGain,
    // the whole wet signal scaled by airScale; the drive is 0.8 dB per unit of the control.
    constexpr float airCorner = 8000.0f;
    constexpr float airDbPerUnit = 0.8f;
    constexpr float airScale = 0.92f;
    constexpr float airHighGain = 1.2f;
    constexpr double airRampSeconds = 0.02;

    // The ceiling after Air clamps every sample to +-ceiling (Punch may then exceed it).
    constexpr float ceiling = 0.96f;

    // Punch: the gain 1 + punchDepth p t (at most 2.4, never near punchGainLimit), t the
    // fast level's lead over the slow one, both measured above a one-pole lowpass at
    // 120 Hz; punchLowCorner is 2 pi 120 rad/s in single precision.
    constexpr float punchLowCorner = 753.98224f;
    constexpr float punchFastSeconds = 0.002f;
    constexpr float punchSlowSeconds = 0.08f;
    constexpr float punchDepth = 1.4f;
    constexpr float punchGainLimit = 4.0f;
    constexpr double punchRampSeconds = 0.02;

    // The memoryless per-sample steps of the stages, each over a whole block, compiled
    // for SSE2 and for AVX2 (Lanes.h). d, m and p read a ramp's still value or its
    // values for the block (BlockRamps.h).

    // Weight: the low band through an arctangent, added back.
    template <typename Drive, typename Mix>
    HOA_DSP_VECTOR_CLONES void addSaturatedLowBand (float* x, const float* low, size_t n, Drive d, Mix m)
    {
        for (size_t i = 0; i < n; ++i)
            x[i] = x[i] + m[i] * (pi * fast::atan (d[i] * low[i]) - low[i]);
    }

    // Heat: a plain scale, blended with an arctangent of the driven signal.
    template <typename Drive, typename Mix>
    HOA_DSP_VECTOR_CLONES void shapeHeat (float* x, size_t n, Drive d, Mix m)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const auto k = (1.0f / (d[i] * heatAtanScale)) * 0.5f;
            const auto v = heatPreScale * x[i];
            x[i] = (1.0f - m[i]) * v + m[i] * k * pi * fast::atan (heatAtanScale * d[i] * v);
        }
    }

    float clampToCeiling (float v) { return juce::jlimit (-ceiling, ceiling, v); }

    // Air: the high band through a hyperbolic tangent, summed with the low band; then the ceiling.
    template <typename Drive, typename Mix>
    HOA_DSP_VECTOR_CLONES void shapeAirAndClamp (float* x, const float* low, const float* high, size_t n, Drive d, Mix m)
    {
        for (size_t i = 0; i < n; ++i)
            x[i] = clampToCeiling ((1.0f - m[i]) * x[i] + m[i] * airScale * (low[i] + airHighGain * fast::tanh (d[i] * high[i])));
    }

    // Punch: the gain from the fast level's lead over the slow one.
    template <typename Amount>
    HOA_DSP_VECTOR_CLONES void applyPunch (float* x, const float* fastEnergy, const float* slowEnergy, size_t n, Amount p)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const auto rf = std::sqrt (fastEnergy[i]);
            const auto rs = std::sqrt (slowEnergy[i]);
            const auto t = rf > rs ? 1.0f - rs / juce::jmax (0.000001f, rf) : 0.0f;
            x[i] = x[i] * juce::jmin (punchGainLimit, 1.0f + punchDepth * p[i] * t);
        }
    }

    void setBoth (ChannelRamps& ramps, float target)
    {
        for (auto& r : ramps)
            r.setTargetValue (target);
    }

    // Channel by channel: the raised-rate block's samples and two buffers of its length.
    template <size_t C>
    struct ChannelPointers
    {
        float* x[C];
        float* first[C];
        float* second[C];
    };

    template <size_t C>
    ChannelPointers<C> pointersFor (juce::dsp::AudioBlock<float>& up, std::array<std::vector<float>, 2>& first,
                                    std::array<std::vector<float>, 2>& second)
    {
        ChannelPointers<C> p;
        for (size_t c = 0; c < C; ++c)
        {
            p.x[c] = up.getChannelPointer (c);
            p.first[c] = first[c].data();
            p.second[c] = second[c].data();
        }
        return p;
    }

    // The filters that channels 0...C-1 run: one per channel, or one serving all.
    template <size_t C>
    std::array<LinkwitzRiley*, C> perChannel (std::array<LinkwitzRiley, 2>& filters)
    {
        std::array<LinkwitzRiley*, C> p;
        for (size_t c = 0; c < C; ++c)
            p[c] = &filters[c];
        return p;
    }

    template <size_t C>
    std::array<LinkwitzRiley*, C> shared (LinkwitzRiley& filter)
    {
        std::array<LinkwitzRiley*, C> p;
        p.fill (&filter);
        return p;
    }
} // namespace

Processor::Processor()
{
    // Nothing ever sets the second inflator's shelf: it stays at 0 dB.
    inflator2.keepShelfFlat();
}

void Processor::prepare (double sampleRate, unsigned int maximumBlockSize, unsigned int numChannels, int order)
{
    order = juce::jlimit (0, 4, order);
    oversampler = std::make_unique<Oversampler> ((size_t) numChannels, (size_t) order);
    oversampler->initProcessing ((size_t) maximumBlockSize);
    preparedBlockSize = maximumBlockSize;

    const auto factor = 1u << (unsigned int) order;
    const auto fs = (double) factor * sampleRate;

    inflator1.prepare (fs, (int) numChannels);
    inflator2.prepare (fs, (int) numChannels);

    const auto fsf = (float) fs;
    punchSampleRate = fs;
    punchNumChannels = numChannels;
    punchLowState.assign (numChannels, 0.0f);
    punchFastEnergy.assign (numChannels, 0.0f);
    punchSlowEnergy.assign (numChannels, 0.0f);
    for (auto& r : punchAmount)
        r.reset (fs, punchRampSeconds);
    punchLowCoefficient = portable::exp (-punchLowCorner / fsf);
    punchFastCoefficient = portable::exp (-1.0f / (punchFastSeconds * fsf));
    punchSlowCoefficient = portable::exp (-1.0f / (punchSlowSeconds * fsf));

    // Air always fades in from dry after a prepare.
    for (auto& r : airDrive)
    {
        r.reset (fs, airRampSeconds);
        r.setCurrentAndTargetValue (1.0f);
    }
    for (auto& r : airMix)
    {
        r.reset (fs, airRampSeconds);
        r.setCurrentAndTargetValue (0.0f);
    }
    for (auto& f : airCrossover)
    {
        f.prepare (fs);
        f.setCutoffFrequency (airCorner);
    }

    heatLowpass.prepare (fs);
    heatLowpass.setCutoffFrequency (heatCorner (heatTopCorner));

    for (auto& f : weightCrossover)
    {
        f.prepare (fs);
        f.setCutoffFrequency (weightCorner);
    }

    for (auto* ramps : { &weightDrive, &weightMix })
        for (auto& r : *ramps)
            r.reset (fs, weightRampSeconds);
    for (auto* ramps : { &heatDrive, &heatMix })
        for (auto& r : *ramps)
            r.reset (fs, heatRampSeconds);

    for (auto* buffers : { &lowBand, &highBand })
        for (auto& b : *buffers)
            b.assign ((size_t) maximumBlockSize * factor, 0.0f);
    for (auto& b : rampValues)
        b.assign ((size_t) maximumBlockSize * factor, 0.0f);
    rest = Rest::none;
}

float Processor::heatCorner (float frequency) const
{
    return juce::jmin (frequency, 0.49f * (float) punchSampleRate);
}

void Processor::setParameters (const hoa::parameters::parameters& p)
{
    using hoa::parameters::valueOf;
    const auto w = valueOf (p.weight);
    const auto i = valueOf (p.ignite);
    const auto u = valueOf (p.punch);
    const auto a = valueOf (p.air);
    const auto h = valueOf (p.heat);

    setBoth (weightDrive, portable::decibelsToGain (weightScale * w * 0.05f));
    setBoth (weightMix, weightScale * w * 0.01f);

    inflator1.set_main (2.0f * i);
    setBoth (inflator1.shelfGainDb, 2.0f * i * 0.01f);
    inflator2.set_main ((i - igniteMidpoint) * 100.0f / igniteMidpoint);

    setBoth (punchAmount, juce::jlimit (0.0f, 1.0f, u));

    setBoth (airDrive, portable::decibelsToGain (airDbPerUnit * a));
    setBoth (airMix, airDbPerUnit * a > 0.0f ? 1.0f : 0.0f);

    setBoth (heatDrive, portable::decibelsToGain (h));
    setBoth (heatMix, h / heatMaximum);
    heatLowpass.setCutoffFrequency (heatCorner (h * -heatCornerFall / heatMaximum + heatTopCorner));
}

void Processor::startAtTargets()
{
    for (auto* ramps : { &weightDrive, &weightMix, &heatDrive, &heatMix, &punchAmount })
        for (auto& r : *ramps)
            r.setCurrentAndTargetValue (r.getTargetValue());
    inflator1.startAtTargets();
    inflator2.startAtTargets();
}

void Processor::process (juce::dsp::AudioBlock<float>& block)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = juce::jmin (block.getNumChannels(), punchNumChannels, (size_t) 2);
    if (oversampler == nullptr || numChannels == 0 || preparedBlockSize == 0)
        return;

    auto channels = block.getSubsetChannelBlock (0, numChannels);

    // A block longer than prepared runs in pieces that the oversampler can hold.
    for (size_t start = 0; start < channels.getNumSamples(); start += preparedBlockSize)
    {
        auto piece = channels.getSubBlock (start, juce::jmin (preparedBlockSize, channels.getNumSamples() - start));
        processPiece (piece);
    }
}

void Processor::processPiece (juce::dsp::AudioBlock<float>& block)
{
    const auto numChannels = block.getNumChannels(), n = block.getNumSamples();
    auto silent = skipsSilence;
    for (size_t c = 0; c < numChannels && silent; ++c)
        silent = allZeroBits (block.getChannelPointer (c), n);

    if (silent && rest != Rest::none && controlsSettled (numChannels))
    {
        // The block is its own output: +0 throughout.
        if (rest == Rest::filters)
        {
            followSilence (numChannels, n * oversampler->getOversamplingFactor());
            if (detectorsAtRest())
                rest = Rest::everything;
        }
        return;
    }

    // The oversampler hands back all the channels it was prepared for; only the block's count are ours.
    auto up = oversampler->processSamplesUp (block);
    if (up.getNumChannels() > block.getNumChannels())
        up = up.getSubsetChannelBlock (0, block.getNumChannels());

    if (up.getNumChannels() > 0 && up.getNumSamples() > 0)
    {
        const auto stereo = up.getNumChannels() > 1;
        stereo ? processWeight<2> (up) : processWeight<1> (up);
        // The Weight stage is done with lowBand (a piece's length, as every stage's buffers):
        // it holds the second inflator's levels, which the first one's shelf loop follows.
        float* const levels[] = { lowBand[0].data(), lowBand[1].data() };
        if (inflator1.processAndFollow (up, inflator2, levels))
            inflator2.processWithLevels (up, levels);
        else
            inflator2.process (up);
        stereo ? processHeat<2> (up) : processHeat<1> (up);
        stereo ? processHeatLowpassAndAirSplit<2> (up) : processHeatLowpassAndAirSplit<1> (up);
        stereo ? processAirAndCeiling<2> (up) : processAirAndCeiling<1> (up);
        stereo ? processPunch<2> (up) : processPunch<1> (up);
    }

    oversampler->processSamplesDown (block);
    rest = silent ? restAfter (block) : Rest::none;
}

Processor::Rest Processor::restAfter (const juce::dsp::AudioBlock<float>& output) const
{
    for (size_t c = 0; c < output.getNumChannels(); ++c)
        if (! allZeroBits (output.getChannelPointer (c), output.getNumSamples()))
            return Rest::none;

    const auto filtersAtRest = oversampler->isAtRest() && weightCrossover[0].isAtRest() && weightCrossover[1].isAtRest()
                               && airCrossover[0].isAtRest() && airCrossover[1].isAtRest() && heatLowpass.isAtRest()
                               && inflator1.shelfAtRest() && inflator2.shelfAtRest();
    if (! filtersAtRest)
        return Rest::none;
    return detectorsAtRest() ? Rest::everything : Rest::filters;
}

bool Processor::controlsSettled (size_t numChannels) const
{
    // A mono block steps only the first channel's ramps.
    for (const auto* ramps : { &weightDrive, &weightMix, &heatDrive, &heatMix, &airDrive, &airMix, &punchAmount })
        for (size_t c = 0; c < juce::jmin (numChannels, ramps->size()); ++c)
            if ((*ramps)[c].isSmoothing())
                return false;
    return inflator1.controlsSettled (numChannels) && inflator2.controlsSettled (numChannels);
}

bool Processor::detectorsAtRest() const
{
    return inflator1.detectorAtRest() && inflator2.detectorAtRest() && allZeroBits (punchLowState) && allZeroBits (punchFastEnergy)
           && allZeroBits (punchSlowEnergy);
}

// The detectors over silence, exactly as the whole chain would run them: everything
// before each of them gives +0.
void Processor::followSilence (size_t numChannels, size_t n)
{
    inflator1.followSilence (numChannels, n);
    inflator2.followSilence (numChannels, n);

    static constexpr float zeros[256] {};
    const float* const x[] = { zeros, zeros };
    float* const fast[] = { lowBand[0].data(), lowBand[1].data() };
    float* const slow[] = { highBand[0].data(), highBand[1].data() };
    // In pieces that fit the zeros and the level buffers (small for a small block size).
    const auto chunk = juce::jmin (std::size (zeros), lowBand[0].size());
    for (size_t start = 0; start < n; start += chunk)
    {
        const auto length = juce::jmin (chunk, n - start);
        numChannels == 2 ? followPunchLevels<2> (x, length, fast, slow) : followPunchLevels<1> (x, length, fast, slow);
    }
    snapPunchLevels();
}

void Processor::clearState()
{
    if (oversampler != nullptr)
        oversampler->reset();

    inflator1.clearState();
    inflator2.clearState();
    std::fill (punchLowState.begin(), punchLowState.end(), 0.0f);
    std::fill (punchFastEnergy.begin(), punchFastEnergy.end(), 0.0f);
    std::fill (punchSlowEnergy.begin(), punchSlowEnergy.end(), 0.0f);
    rest = Rest::none;

    for (auto& f : airCrossover)
        f.reset();
    heatLowpass.reset();
    for (auto& f : weightCrossover)
        f.reset();
}

// Each stage below works on the whole raised-rate block. A recursive filter runs in a
// loop of its own with the channels side by side (Lanes.h), its speed bound by its own
// recursion; the waveshaping, which has no memory, runs in the loops above, which the
// compiler vectorises over the samples, with the values of moving ramps computed
// beforehand (BlockRamps.h).

template <size_t K>
auto Processor::stepControls (std::array<ChannelRamps*, K> controls, size_t numChannels, size_t n)
{
    static_assert (K <= 2, "room for two controls of two channels");
    float* const storage[] = { rampValues[0].data(), rampValues[1].data(), rampValues[2].data(), rampValues[3].data() };
    return stepRamps<K> (controls, numChannels, n, storage);
}

// Weight: the band below 500 Hz through an arctangent, added back.
template <size_t C>
void Processor::processWeight (juce::dsp::AudioBlock<float>& up)
{
    using F = Frame<C>;
    const auto n = up.getNumSamples();
    const auto pointers = pointersFor<C> (up, lowBand, highBand);
    const auto& x = pointers.x;
    const auto& low = pointers.first;

    LinkwitzRiley::Lanes<C> crossover (perChannel<C> (weightCrossover));
    for (size_t i = 0; i < n; ++i)
    {
        typename F::Type lowSample, highSample;
        crossover.split (F::load (x, i), lowSample, highSample);
        F::store (low, i, lowSample);
    }
    crossover.storeStates();
    for (auto& f : weightCrossover)
        f.snapToZero();

    const auto [drive, mix] = stepControls<2> ({ &weightDrive, &weightMix }, C, n);

    for (size_t c = 0; c < C; ++c)
    {
        if (mix[c].stillAt (0.0f))
            continue;

        withValues (drive[c], mix[c], [&] (auto d, auto m) { addSaturatedLowBand (x[c], low[c], n, d, m); });
    }
}

// Heat: a plain scale, blended with an arctangent of the driven signal.
template <size_t C>
void Processor::processHeat (juce::dsp::AudioBlock<float>& up)
{
    const auto n = up.getNumSamples();
    const auto [drive, mix] = stepControls<2> ({ &heatDrive, &heatMix }, C, n);

    for (size_t c = 0; c < C; ++c)
    {
        auto* out = up.getChannelPointer (c);

        if (mix[c].stillAt (0.0f))
        {
            for (size_t i = 0; i < n; ++i)
                out[i] = heatPreScale * out[i];
            continue;
        }

        withValues (drive[c], mix[c], [&] (auto d, auto m) { shapeHeat (out, n, d, m); });
    }
}

// The Heat lowpass, and the Air band split of its output: two recursive filters in one
// loop, so that each one's latency hides the other's.
template <size_t C>
void Processor::processHeatLowpassAndAirSplit (juce::dsp::AudioBlock<float>& up)
{
    using F = Frame<C>;
    const auto n = up.getNumSamples();
    const auto pointers = pointersFor<C> (up, lowBand, highBand);
    const auto& x = pointers.x;
    const auto& low = pointers.first;
    const auto& high = pointers.second;

    LinkwitzRiley::Lanes<C> lowpass (shared<C> (heatLowpass));
    LinkwitzRiley::Lanes<C> crossover (perChannel<C> (airCrossover));
    const auto splitInto = [&] (size_t i, typename F::Type v)
    {
        typename F::Type lowSample, highSample;
        crossover.split (v, lowSample, highSample);
        F::store (low, i, lowSample);
        F::store (high, i, highSample);
    };

    // The split runs one sample behind the lowpass, on the output of the turn before,
    // so that within a turn the two recursions do not wait for each other.
    auto previous = lowpass.lowpass (F::load (x, 0));
    F::store (x, 0, previous);
    for (size_t i = 1; i < n; ++i)
    {
        const auto v = lowpass.lowpass (F::load (x, i));
        F::store (x, i, v);
        splitInto (i - 1, previous);
        previous = v;
    }
    splitInto (n - 1, previous);
    lowpass.storeStates();
    crossover.storeStates();
    heatLowpass.snapToZero();
    for (auto& f : airCrossover)
        f.snapToZero();
}

// Air: the band above 8 kHz through a hyperbolic tangent; then the ceiling.
template <size_t C>
void Processor::processAirAndCeiling (juce::dsp::AudioBlock<float>& up)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = up.getNumSamples();
    const auto [drive, mix] = stepControls<2> ({ &airDrive, &airMix }, C, n);

    for (size_t c = 0; c < C; ++c)
    {
        auto* out = up.getChannelPointer (c);
        const auto* low = lowBand[c].data();
        const auto* high = highBand[c].data();

        if (mix[c].stillAt (0.0f))
        {
            for (size_t i = 0; i < n; ++i)
                out[i] = clampToCeiling (out[i]);
            continue;
        }

        withValues (drive[c], mix[c], [&] (auto d, auto m) { shapeAirAndClamp (out, low, high, n, d, m); });
    }
}

template <size_t C>
void Processor::followPunchLevels (const float* const* x, size_t n, float* const* fastLevel, float* const* slowLevel)
{
    using F = Frame<C>;
    const auto lowKeep = 1.0f - punchLowCoefficient;
    const auto fastKeep = 1.0f - punchFastCoefficient;
    const auto slowKeep = 1.0f - punchSlowCoefficient;

    auto low = F::pack (punchLowState.data());
    auto fast = F::pack (punchFastEnergy.data());
    auto slow = F::pack (punchSlowEnergy.data());
    for (size_t i = 0; i < n; ++i)
    {
        const auto v = F::load (x, i);
        low = low + lowKeep * (v - low);
        const auto e = (v - low) * (v - low);
        fast = fast + fastKeep * (e - fast);
        slow = slow + slowKeep * (e - slow);
        F::store (fastLevel, i, fast);
        F::store (slowLevel, i, slow);
    }
    F::unpack (low, punchLowState.data());
    F::unpack (fast, punchFastEnergy.data());
    F::unpack (slow, punchSlowEnergy.data());
}

void Processor::snapPunchLevels()
{
    // Tiny levels snap to zero (the low band below -160 dB, the energies below its
    // square): with denormals flushed, a step smaller than the smallest float would be
    // lost and hold a decaying level just off zero for ever.
    snapToZero (punchLowState, 1.0e-8f);
    snapToZero (punchFastEnergy, 1.0e-16f);
    snapToZero (punchSlowEnergy, 1.0e-16f);
}

// Punch: gain from the fast level's lead over the slow one, above 120 Hz. The three
// detectors are recursions and run first, both channels side by side; the gain, with
// its square roots and division, then runs in a loop of its own.
template <size_t C>
void Processor::processPunch (juce::dsp::AudioBlock<float>& up)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = up.getNumSamples();
    const auto pointers = pointersFor<C> (up, lowBand, highBand);
    const auto& x = pointers.x;
    const auto& fastLevel = pointers.first;
    const auto& slowLevel = pointers.second;

    followPunchLevels<C> (x, n, fastLevel, slowLevel);
    snapPunchLevels();

    const auto [amount] = stepControls<1> ({ &punchAmount }, C, n);
    for (size_t c = 0; c < C; ++c)
    {
        if (amount[c].stillAt (0.0f))
            continue;

        withValues (amount[c], [&] (auto p) { applyPunch (x[c], fastLevel[c], slowLevel[c], n, p); });
    }
}
} // namespace hoa::dsp
