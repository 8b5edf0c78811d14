// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BlockRamps.h"
#include "Inflator.h"
#include "LinkwitzRiley.h"
#include "Oversampler.h"
#include "common/ParameterSnapshot.h"

#include <array>
#include <memory>
#include <vector>

namespace hoa::dsp
{
// One complete character chain: upsample, Weight, Ignite, Heat, Heat lowpass, Air, the
// +-0.96 ceiling and Punch at the raised rate, then downsample back into the block.
class Processor
{
public:
    Processor();

    // order is the oversampling order (factor 2^order), 0...4.
    void prepare (double sampleRate, unsigned int maximumBlockSize, unsigned int numChannels, int order);

    // Reads Weight, Ignite, Punch, Air and Heat and sets the ramp targets.
    void setParameters (const hoa::parameters::parameters& p);

    // Moves Weight, Ignite, Heat and Punch to the values last set at once, for an
    // instance's first block; Air keeps its fade-in from dry after prepare().
    void startAtTargets();

    // Processes one host-rate block of one or two channels in place.
    void process (juce::dsp::AudioBlock<float>& block);

    // Clears every filter, detector and oversampler state without allocating, for
    // recovery after a block that overflowed.
    void clearState();

    // Silence skips the work that would change nothing (on by default): once a silent
    // piece has left every filter at exactly +0 with the controls still, the next silent
    // pieces are their own output, and only the level detectors run on until they too
    // read +0. The output and every state stay what the whole chain would make of them,
    // bit for bit. Off, every piece runs the whole chain, for comparison.
    void setSkipsSilence (bool shouldSkip)
    {
        skipsSilence = shouldSkip;
        rest = Rest::none;
    }

    // Whether silence now costs nothing at all: every state reads exactly +0.
    bool isAtRest() const noexcept { return rest == Rest::everything; }

    // The chain's whole latency is its oversampler's filters' delay, getLatencyInSamples():
    // 4.43 host samples at order 2, whatever the rate or block size. The host is told it
    // truncated to whole samples (4), and the dry signal (bypass) must be delayed by
    // exactly that reported figure to line up with the processed one.
    std::unique_ptr<Oversampler> oversampler;

private:
    using Crossover = LinkwitzRiley;

    void processPiece (juce::dsp::AudioBlock<float>& block);

    // How much of the chain silence leaves as it is: nothing known, every filter (the
    // detectors still fall), or everything.
    enum class Rest
    {
        none,
        filters,
        everything
    };
    Rest restAfter (const juce::dsp::AudioBlock<float>& output) const;
    bool controlsSettled (size_t numChannels) const;
    bool detectorsAtRest() const;
    void followSilence (size_t numChannels, size_t n);

    // Punch's level detectors over n samples of x, the fast and slow energies into two
    // buffers; after a piece, its tiny levels snap to zero.
    template <size_t C>
    void followPunchLevels (const float* const* x, size_t n, float* const* fastLevel, float* const* slowLevel);
    void snapPunchLevels();

    // The stages on the raised-rate block, for one or two channels.
    template <size_t numChannels>
    void processWeight (juce::dsp::AudioBlock<float>& up);
    template <size_t numChannels>
    void processHeat (juce::dsp::AudioBlock<float>& up);
    template <size_t numChannels>
    void processHeatLowpassAndAirSplit (juce::dsp::AudioBlock<float>& up);
    template <size_t numChannels>
    void processAirAndCeiling (juce::dsp::AudioBlock<float>& up);
    template <size_t numChannels>
    void processPunch (juce::dsp::AudioBlock<float>& up);

    // Steps up to two controls' ramps through a piece of n samples, their moving values
    // kept in rampValues.
    template <size_t K>
    auto stepControls (std::array<ChannelRamps*, K> controls, size_t numChannels, size_t n);

    // The Heat corner, kept below Nyquist at host rates under 10 kHz.
    float heatCorner (float frequency) const;

    Inflator inflator1;
    Inflator inflator2;

    std::vector<float> punchLowState;
    std::vector<float> punchFastEnergy;
    std::vector<float> punchSlowEnergy;
    size_t punchNumChannels = 2;
    ChannelRamps punchAmount;
    double punchSampleRate = 44100.0;
    float punchLowCoefficient = 0.0f;
    float punchFastCoefficient = 0.0f;
    float punchSlowCoefficient = 0.0f;

    ChannelRamps airDrive;
    ChannelRamps airMix;
    std::array<Crossover, 2> airCrossover;
    Crossover heatLowpass;
    std::array<Crossover, 2> weightCrossover;
    ChannelRamps weightDrive;
    ChannelRamps weightMix;
    ChannelRamps heatDrive;
    ChannelRamps heatMix;

    size_t preparedBlockSize = 0;
    bool skipsSilence = true;
    Rest rest = Rest::none;

    // Per channel, for one raised-rate piece: the two bands of a split (and later Punch's
    // two levels), and the values of two moving ramps.
    std::array<std::vector<float>, 2> lowBand, highBand;
    std::array<std::vector<float>, 4> rampValues;
};
} // namespace hoa::dsp
