#include "DemoSignal.h"

#include <cmath>

namespace torka::cli
{
juce::AudioBuffer<float> demoSignal (double sampleRate, double seconds)
{
    const auto n = (int) std::lround (sampleRate * seconds);
    juce::AudioBuffer<float> out (2, n);
    out.clear();
    juce::Random random (2026);
    const auto twoPi = juce::MathConstants<double>::twoPi;
    const auto beat = 60.0 / 112.0; // 112 BPM

    for (int i = 0; i < n; ++i)
    {
        const auto t = i / sampleRate;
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
        out.setSample (0, i, (float) (0.4 * fade * (centre + hat * 0.8 + pad * 1.1)));
        out.setSample (1, i, (float) (0.4 * fade * (centre + hat * 1.2 + pad * 0.9)));
    }
    return out;
}
} // namespace torka::cli
