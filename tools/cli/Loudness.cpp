// SPDX-License-Identifier: GPL-3.0-or-later
#include "Loudness.h"

#include <cmath>
#include <limits>

namespace torka::cli
{
// The 100 ms step is rounded to whole samples: 44100 Hz gives 4410. The floor of 1 keeps add()
// from dividing by zero at a tiny rate.
LoudnessMeter::LoudnessMeter (double sampleRate, int channels)
    : numChannels (channels), stepLength (juce::jmax (1, (int) std::lround (sampleRate * 0.1)))
{
    // The two K-weighting stages, from their analogue prototypes by the bilinear
    // transform, so that any sample rate gets the same curve: a +4 dB high shelf
    // around 1.7 kHz, then a second-order high-pass at 38 Hz.
    const auto pi = juce::MathConstants<double>::pi;
    {
        const auto f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const auto k = std::tan (pi * f0 / sampleRate);
        const auto vh = std::pow (10.0, gainDb / 20.0);
        const auto vb = std::pow (vh, 0.4996667741545416);
        const auto a0 = 1.0 + k / q + k * k;
        const Biquad stage { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                             2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
        // One copy per channel, because process() keeps its history in z1 and z2; a shared filter
        // would mix the channels' pasts.
        shelf.assign ((size_t) numChannels, stage);
    }
    {
        const auto f0 = 38.13547087602444, q = 0.5003270373238773;
        const auto k = std::tan (pi * f0 / sampleRate);
        const auto a0 = 1.0 + k / q + k * k;
        // The numerator 1, -2, 1 sums to 0, so a constant offset in the audio adds nothing once
        // the filter has settled.
        const Biquad stage { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
        highpass.assign ((size_t) numChannels, stage);
    }
}

// Filters and the open step carry over between calls, so audio may come in pieces of any length,
// in order. The buffer needs at least numChannels channels.
void LoudnessMeter::add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = buffer.getSample (c, i);
            // Taken before the filters, so the peak is that of the plain samples.
            peakLevel = juce::jmax (peakLevel, std::abs (x));
            const auto y = highpass[(size_t) c].process (shelf[(size_t) c].process ((double) x));
            stepSum += y * y;
        }

        if (++stepPosition == stepLength)
        {
            // Divided by the step's length but not by the channels: two equal channels read 3 dB
            // above one. An unfinished last step is left out.
            steps.push_back (stepSum / stepLength);
            stepSum = 0.0;
            stepPosition = 0;
        }
    }
}

double LoudnessMeter::integratedLufs() const
{
    const auto minusInfinity = -std::numeric_limits<double>::infinity();
    const auto lufs = [] (double power) { return -0.691 + 10.0 * std::log10 (power); };

    // Gating blocks of four 100 ms steps, one step apart.
    std::vector<double> blocks;
    // Five steps give two blocks, 0-3 and 1-4. Adding 4 to i, not subtracting it from size(),
    // keeps the unsigned count from wrapping below four steps.
    for (size_t i = 0; i + 4 <= steps.size(); ++i)
        blocks.push_back ((steps[i] + steps[i + 1] + steps[i + 2] + steps[i + 3]) / 4.0);

    // Averages power, not decibels. The test for b above 0 keeps log10 away from zero, and 0.0
    // means that no block passed.
    const auto gatedMean = [&] (double thresholdLufs)
    {
        double sum = 0.0;
        int count = 0;
        for (const auto b : blocks)
            if (b > 0.0 && lufs (b) > thresholdLufs)
            {
                sum += b;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };

    const auto absolute = gatedMean (-70.0);
    if (absolute <= 0.0)
        return minusInfinity;

    // With the first mean at -23 LUFS, the second pass keeps the blocks above -33.
    const auto relative = gatedMean (lufs (absolute) - 10.0);
    return relative > 0.0 ? lufs (relative) : minusInfinity;
}
} // namespace torka::cli
