// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// The signals the tools and tests feed TORKA, in one place. Each is the same every time.
namespace torka::signals
{
// A sine on every channel (the second channel 0.3 rad ahead, so the two differ).
inline juce::AudioBuffer<float> sine (double rate, double frequency, float amplitude, int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate + 0.3 * c));
    return b;
}

// White noise of the given peak, from a seed.
inline juce::AudioBuffer<float> noise (int numSamples, int numChannels, float amplitude, int seed)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    juce::Random r (seed);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, amplitude * (r.nextFloat() * 2.0f - 1.0f));
    return b;
}

// A short stereo demo to render: a drum pattern, a bass line and a chord pad, peaking
// about -7 dBFS as a mix would arrive for mastering.
// Made a block at a time, so that any length takes the same memory.
class DemoMix
{
public:
    DemoMix (double rate, double lengthSeconds)
        : sampleRate (rate), seconds (lengthSeconds), total (lengthFor (rate, lengthSeconds))
    {
    }

    juce::int64 length() const { return total; }
    static juce::int64 lengthFor (double rate, double lengthSeconds) { return (juce::int64) std::llround (rate * lengthSeconds); }

    // The next numSamples (at most the buffer's length) into the start of both channels.
    void render (juce::AudioBuffer<float>& out, int numSamples)
    {
        const auto twoPi = juce::MathConstants<double>::twoPi;
        const auto beat = 60.0 / 112.0; // 112 BPM

        for (int j = 0; j < numSamples; ++j, ++position)
        {
            const auto t = (double) position / sampleRate;
            const auto inBeat = std::fmod (t, beat);
            const auto beatIndex = (int) (t / beat);
            const auto halfBeat = std::fmod (t, beat / 2.0);

            // Kick on every beat: a sine gliding from 105 to 45 Hz; snare on 2 and 4: noise with a tone.
            const auto kick = std::exp (-inBeat * 18.0) * std::sin (twoPi * (45.0 * inBeat + 2.0 * (1.0 - std::exp (-inBeat * 30.0))));
            const auto snare = (beatIndex % 2 == 1) ? std::exp (-inBeat * 22.0) * (0.6 * (random.nextDouble() * 2.0 - 1.0) + 0.4 * std::sin (twoPi * 185.0 * t)) : 0.0;
            const auto hat = std::exp (-halfBeat * 90.0) * (random.nextDouble() * 2.0 - 1.0) * 0.25;

            // Bass following A, F, C, G, one bar each; a soft chord pad above it.
            const double roots[] = { 55.0, 43.65, 65.41, 49.0 };
            const auto root = roots[(beatIndex / 4) % 4];
            const auto bass = 0.5 * std::sin (twoPi * root * t) + 0.15 * std::sin (twoPi * 2.0 * root * t);
            const auto pad = 0.06 * (std::sin (twoPi * root * 4.0 * t) + std::sin (twoPi * root * 5.04 * t) + std::sin (twoPi * root * 6.0 * t));
            const auto fade = juce::jmin (1.0, t / 0.02, (seconds - t) / 0.05);

            // About -7 dBFS at the peaks, as a mix would arrive for mastering.
            const auto centre = 0.55 * kick + 0.35 * snare + 0.3 * bass;
            out.setSample (0, j, (float) (0.4 * fade * (centre + hat * 0.8 + pad * 1.1)));
            out.setSample (1, j, (float) (0.4 * fade * (centre + hat * 1.2 + pad * 0.9)));
        }
    }

private:
    double sampleRate, seconds;
    juce::int64 total, position = 0;
    juce::Random random { 2026 };
};

inline juce::AudioBuffer<float> demoMix (double sampleRate, double seconds)
{
    DemoMix mix (sampleRate, seconds);
    juce::AudioBuffer<float> out (2, (int) mix.length());
    out.clear();
    mix.render (out, out.getNumSamples());
    return out;
}

// A signal that gives every stage work: a sine sweep with bursts, some silence, a
// full-scale square and a stretch of tiny values whose products inside the chain would
// be subnormal. (Subnormal input itself is left out: a bypassed plug-in passes its input
// through unchanged, subnormal or not.)
inline juce::AudioBuffer<float> stress (double rate, int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    juce::Random random (99);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / rate;
        const auto part = (i * 5) / numSamples;
        float x = 0.0f;
        if (part == 0)
            x = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * (100.0 + 4000.0 * t) * t);
        else if (part == 1)
            x = (random.nextFloat() * 2.0f - 1.0f) * ((i / 2000) % 2 == 0 ? 0.8f : 0.0f);
        else if (part == 2)
            x = (std::fmod (t * 220.0, 1.0) < 0.5) ? 1.0f : -1.0f;
        else if (part == 3)
            x = 1.0e-30f * (float) ((i % 7) - 3);
        b.setSample (0, i, x);
        b.setSample (1, i, -0.7f * x);
    }
    return b;
}
} // namespace torka::signals
