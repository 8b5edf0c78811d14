// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "SignalGenerators.h"

#include <cmath>
#include <vector>

namespace torka::test
{
using signals::noise;
using signals::sine;

// Measures and compares float audio for signal tests: level over a range, largest sample
// difference, and scans for non-finite or subnormal values. Those functions only read their
// buffers and return one number or flag, while inBlocks hands its callback views into the buffer
// itself, so what the callback writes lands in the caller's audio. No state is kept between calls.
inline double rms (const float* x, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) x[i] * x[i];
    // An empty range divides by 1, so it gives 0 instead of the NaN of 0 / 0.
    return std::sqrt (sum / juce::jmax (1, end - start));
}

inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    return rms (b.getReadPointer (channel), start, end);
}

inline float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    // Only the channels and samples both buffers have are compared; extras in the larger one are
    // ignored.
    for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

inline bool hasSubnormals (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (std::fpclassify (b.getSample (c, i)) == FP_SUBNORMAL)
                return true;
    return false;
}

// Runs fn over consecutive blocks of the buffer.
template <typename Fn>
void inBlocks (juce::AudioBuffer<float>& b, int blockSize, Fn&& fn)
{
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 256 end with one of 232.
        const auto n = juce::jmin (blockSize, b.getNumSamples() - start);
        juce::dsp::AudioBlock<float> block (b.getArrayOfWritePointers(), (size_t) b.getNumChannels(), (size_t) start, (size_t) n);
        fn (block, start);
    }
}
} // namespace torka::test
