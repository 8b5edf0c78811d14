// SPDX-License-Identifier: GPL-3.0-or-later
#include "Measure.h"
#include "Interruption.h"
#include "Parallel.h"

#include <cmath>
#include <limits>

namespace torka::cli
{
namespace
{
    constexpr int blockSize = 512;
    constexpr double testFrequency = 1000.0;

    // Long enough for every detector and ramp in the chain to settle on a steady sine:
    // Punch's slow level (80 ms) is the slowest, and 0.6 s is seven and a half of it.
    constexpr double settleSeconds = 0.6;

    double gainToDb (double gain)
    {
        return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity();
    }

    // A sine on both channels of a fresh processor, set up as a host would; once settled,
    // numSamples of the left output. The processor's latency has long passed by then.
    std::vector<float> runSine (const ParameterValues& values, double rate, double frequency, double peakDb, int numSamples)
    {
        PluginProcessor processor;
        applyValues (processor, values);
        processor.setNonRealtime (true);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        const auto amplitude = std::pow (10.0, peakDb / 20.0);
        const auto step = juce::MathConstants<double>::twoPi * frequency / rate;
        const auto settle = (juce::int64) std::lround (settleSeconds * rate);
        const auto total = settle + numSamples;

        std::vector<float> out ((size_t) numSamples);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (juce::int64 start = 0; start < total; start += blockSize)
        {
            const auto n = (int) juce::jmin ((juce::int64) blockSize, total - start);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const auto x = (float) (amplitude * std::sin (step * (double) (start + i)));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor.processBlock (buffer, midi);

            for (int i = 0; i < n; ++i)
                if (start + i >= settle)
                    out[(size_t) (start + i - settle)] = buffer.getSample (0, i);
        }
        return out;
    }

    double rmsLevelDb (const std::vector<float>& x)
    {
        double sum = 0.0;
        for (auto v : x)
            sum += (double) v * v;
        return gainToDb (std::sqrt (2.0 * sum / (double) x.size())); // a sine's RMS times sqrt 2: its peak
    }

    int samplesFor (double cycles, double frequency, double rate)
    {
        return (int) std::lround (cycles * rate / frequency);
    }

    // The response grid: 30 points a decade from 1 kHz both ways, 19.95 Hz to 19.95 kHz,
    // below 45% of the sample rate.
    std::vector<double> responseFrequencies (double rate)
    {
        std::vector<double> f;
        for (int k = -51; k <= 39; ++k)
        {
            const auto frequency = testFrequency * std::pow (10.0, k / 30.0);
            if (frequency < 0.45 * rate)
                f.push_back (std::abs (frequency - std::round (frequency)) < 1e-9 ? std::round (frequency) : frequency);
        }
        return f;
    }
} // namespace

double amplitudeAt (const float* x, int numSamples, double frequency, double sampleRate)
{
    // A four-term Blackman-Harris window: its side lobes lie 92 dB down, so a strong
    // fundamental cannot leak into the harmonics measured beside it.
    const auto twoPi = juce::MathConstants<double>::twoPi;
    double re = 0.0, im = 0.0, weights = 0.0;
    for (int n = 0; n < numSamples; ++n)
    {
        const auto t = twoPi * (n + 0.5) / numSamples;
        const auto w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2.0 * t) - 0.01168 * std::cos (3.0 * t);
        const auto phase = twoPi * frequency * n / sampleRate;
        re += w * x[n] * std::cos (phase);
        im -= w * x[n] * std::sin (phase);
        weights += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / weights;
}

bool measure (const ParameterValues& values, double rate, int threads, Measurements& result)
{
    result = {};
    result.sampleRate = rate;
    {
        PluginProcessor processor;
        applyValues (processor, values);
        processor.prepareToPlay (rate, blockSize);
        result.latency = processor.getLatencySamples();
    }

    // One task per measured point, all independent, so they spread over the cores.
    std::vector<std::function<void()>> tasks;

    for (int level = -60; level <= 6; ++level)
        result.staticCurve.push_back ({ (double) level, 0.0 });
    for (auto& point : result.staticCurve)
        tasks.push_back ([&, rate]
        {
            // 250 periods: a whole number of them at any whole sample rate.
            point.y = rmsLevelDb (runSine (values, rate, testFrequency, point.x, samplesFor (250.0, testFrequency, rate)));
        });

    for (size_t s = 0; s < result.spectra.size(); ++s)
        tasks.push_back ([&, s, rate]
        {
            // One second: every harmonic of 1 kHz sits exactly on a bin.
            auto& spectrum = result.spectra[s];
            spectrum.inputDb = spectrumLevelsDb[s];
            const auto out = runSine (values, rate, testFrequency, spectrum.inputDb, samplesFor (1000.0, testFrequency, rate));
            const auto fundamental = amplitudeAt (out.data(), (int) out.size(), testFrequency, rate);
            double harmonicPower = 0.0;
            spectrum.fundamentalDb = gainToDb (fundamental);
            for (int n = 1; n < (int) spectrum.harmonicsDb.size(); ++n)
            {
                const auto frequency = n * testFrequency;
                if (frequency >= 0.5 * rate)
                {
                    spectrum.harmonicsDb[(size_t) n] = std::numeric_limits<double>::quiet_NaN();
                    continue;
                }
                const auto a = n == 1 ? fundamental : amplitudeAt (out.data(), (int) out.size(), frequency, rate);
                spectrum.harmonicsDb[(size_t) n] = juce::jmax (-200.0, gainToDb (a / fundamental));
                if (n > 1)
                    harmonicPower += a * a;
            }
            spectrum.harmonicsDb[0] = std::numeric_limits<double>::quiet_NaN();
            spectrum.thdPercent = 100.0 * std::sqrt (harmonicPower) / fundamental;
        });

    for (const auto frequency : responseFrequencies (rate))
        result.response.push_back ({ frequency, 0.0 });
    for (auto& point : result.response)
        tasks.push_back ([&, rate]
        {
            // At least 20 periods and a quarter of a second.
            const auto cycles = juce::jmax (20.0, std::ceil (0.25 * point.x));
            const auto out = runSine (values, rate, point.x, result.responseLevelDb, samplesFor (cycles, point.x, rate));
            point.y = gainToDb (amplitudeAt (out.data(), (int) out.size(), point.x, rate)) - result.responseLevelDb;
        });

    runInParallel ((int) tasks.size(), threads, [&] (int i)
    {
        if (! interruption::requested())
            tasks[(size_t) i]();
    });
    return ! interruption::requested();
}
} // namespace torka::cli
