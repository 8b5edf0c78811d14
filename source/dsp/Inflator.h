// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BlockRamps.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace hoa::dsp
{
// Level-dependent upward expander behind the Ignite control: quiet material (by each
// channel's short-term RMS) is lifted by up to +7.42 dB, material at or above -6 dBFS RMS
// passes at unity. A 4 kHz high shelf follows, with its own smoothed gain.
class Inflator
{
public:
    // Ignite amount in percent, clamped to 0...100.
    void set_main (float amount);

    void prepare (double newSampleRate, int numChannels);

    // Processes one or two channels in place.
    void process (juce::dsp::AudioBlock<float>& block);

    // For two inflators in series on one block: this one processes the block as process()
    // does, and inside its shelf's loop, where the shelf's longer recursion hides it, runs
    // next's level detector over its output, each sample's level into levels (room for
    // the block's samples in each channel). next then processes the block with
    // processWithLevels() instead of running its detector itself. False when the shelf
    // did not run or next takes another number of channels: then call next.process().
    bool processAndFollow (juce::dsp::AudioBlock<float>& block, Inflator& next, float* const* levels);
    void processWithLevels (juce::dsp::AudioBlock<float>& block, const float* const* levels);

    // Clears the detector and filter states and lets every ramp reach its target, without
    // allocating: a fresh start after a block that overflowed.
    void clearState();

    // Moves every ramp to its target at once, the shelf's gain at the next process(): the
    // first block of an instance plays at the values set before it.
    void startAtTargets();

    // For a chain that skips silence. A silent block leaves the shelf as it is when its
    // states are exactly +0 (shelfAtRest) and the level detector as it is when it reads
    // exactly +0 (detectorAtRest); with every ramp still (controlsSettled) nothing else
    // moves. followSilence runs the detector alone over n samples of silence, as a silent
    // block would run it, while the rest of the inflator stands.
    bool shelfAtRest() const;
    bool detectorAtRest() const;
    bool controlsSettled (size_t numChannels) const;
    void followSilence (size_t numChannels, size_t n);

    // For an owner that never sets the shelf gain: a shelf at 0 dB adds nothing, so its
    // filter need not run. Setting a shelf gain later brings the filter back.
    void keepShelfFlat() { shelfFlat = true; }

private:
    // Topology-preserving state-variable filter in double precision; only its high-pass
    // output is used, added back scaled by the shelf's linear gain.
    struct ShelfFilter
    {
        float sampleRate = 44100.0f;
        float q = 0.1f;
        float cutoff = 1000.0f;
        float gainDb = 0.0f;
        Ramp linearGain { 0.0f };
        double g = 0.0, R = 0.0, R2 = 0.0, h = 1.0;
        std::vector<double> s1, s2;
        double twoFs = 0.0;
        double halfT = 0.0;
        double wd = 6280.0;
        double wa = 0.0;
    };

    // The mean-square detector over n samples of x, each sample's level into powers.
    void snapDetector();
    template <size_t C>
    void followLevel (const float* const* x, size_t n, float* const* powers);
    template <size_t C>
    void gainPass (juce::dsp::AudioBlock<float>& block, RampSpan* spans, const float* const* levels);
    void retargetShelf (const RampSpan* spans, size_t numChannels);
    float shelfTargetFor (float db);
    void updateShelfCoefficients();
    template <size_t C, bool followNext>
    void shelfPass (juce::dsp::AudioBlock<float>& block, Inflator* next, float* const* levels);
    bool process (juce::dsp::AudioBlock<float>& block, Inflator* next, float* const* levelsOut, const float* const* levelsIn);
    size_t channelsFor (const juce::dsp::AudioBlock<float>& block) const;

    double sampleRate = 44100.0;
    std::vector<float> meanSquare;
    float rmsWindowMs = 20.0f;
    float rmsCoefficient = 0.0f;
    float lowerThresholdDb = -40.0f;
    float upperThresholdDb = -6.0f;
    float curveScale = 1.0f;
    ChannelRamps mainAmount;

public:
    // The owner sets the shelf's gain in dB directly on both entries.
    ChannelRamps shelfGainDb;

private:
    ShelfFilter shelf;

    // The last shelf gain turned into a target, so the power is only computed when the
    // gain has moved.
    float cachedShelfDb = 0.0f;
    float cachedShelfTarget = 0.0f;
    bool shelfStartsAtTarget = false;
    bool shelfFlat = false;

    // Mean squares 0.04 dB below the lower threshold and above the upper one: outside
    // them t is exactly 1 or 0, whatever the rounding of the logarithm.
    float quietPower = 0.0f;
    float loudPower = 0.0f;
};
} // namespace hoa::dsp
