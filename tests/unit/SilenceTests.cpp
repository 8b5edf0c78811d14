// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProcessor.h"
#include "PresetLibrary.h"
#include "PresetManager.h"
#include "Signals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

using namespace torka::test;

namespace
{
// Material with silent gaps, in seconds: what happens at each moment of it.
struct Event
{
    double at;
    std::function<void (PluginProcessor&)> apply;
};

struct Render
{
    juce::AudioBuffer<float> output;
    std::vector<float> meters; // input and output meter after every block
    std::map<double, bool> restsAt; // whether the chain rested at each probe
};

void set (PluginProcessor& p, std::string_view id, float real)
{
    setRealValue (p.treeState, juce::String (id.data(), id.size()), real);
}

// A tone and noise at about -12 dBFS over [from, to), silence elsewhere.
juce::AudioBuffer<float> material (double rate, double seconds, std::initializer_list<std::pair<double, double>> sounding)
{
    const auto total = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, total);
    b.clear();
    const auto tone = sine (rate, 220.0, 0.2f, total);
    const auto hiss = noise (total, 2, 0.05f, 11);
    for (const auto& [from, to] : sounding)
        for (int c = 0; c < 2; ++c)
            for (auto i = (int) (from * rate); i < juce::jmin (total, (int) (to * rate)); ++i)
                b.setSample (c, i, tone.getSample (c, i) + hiss.getSample (c, i));
    return b;
}

// Blocks of varying sizes up to 512, the events applied before the block they fall in.
Render render (const hoa::presets::FactoryPreset& preset, double rate, const juce::AudioBuffer<float>& input,
               const std::vector<Event>& events, const std::vector<double>& probes, bool skipsSilence)
{
    PluginProcessor p;
    hoa::PresetManager manager (p.treeState, p.variableTree, "TORKA");
    manager.loadEmbeddedPreset (preset.data, preset.size);
    p.setSkipsSilence (skipsSilence);
    p.prepareToPlay (rate, 512);

    Render r { input, {}, {} };
    juce::MidiBuffer midi;
    constexpr int sizes[] = { 512, 97, 256, 333, 1, 480 };
    size_t next = 0, probe = 0, block = 0;
    for (int start = 0; start < r.output.getNumSamples(); ++block)
    {
        const auto n = juce::jmin (sizes[block % std::size (sizes)], r.output.getNumSamples() - start);
        for (; next < events.size() && events[next].at * rate < start + n; ++next)
            events[next].apply (p);

        juce::AudioBuffer<float> part (r.output.getArrayOfWritePointers(), 2, start, n);
        p.processBlock (part, midi);
        r.meters.push_back (p.inputMeterLevel.load());
        r.meters.push_back (p.outputMeterLevel.load());
        start += n;

        for (; probe < probes.size() && probes[probe] * rate <= start; ++probe)
            r.restsAt[probes[probe]] = p.chainRests();
    }
    return r;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            if (std::memcmp (a.getReadPointer (c) + i, b.getReadPointer (c) + i, sizeof (float)) != 0)
                return i;
    return -1;
}
} // namespace

// Silence skips the chain's work once it would change nothing, and the output, the
// meters and every later sample stay those of the whole chain, bit for bit: for every
// factory preset at three rates, through a long gap (the chain comes to rest), a gap in
// which the controls and the bypass move while it rests, and a gap too short to rest in.
TEST (Silence, SkippedSilenceGivesTheWholeChainsOutputBitForBit)
{
    const std::vector<Event> events {
        // In the second gap, once the chain rests: every character control moves, the
        // bypass goes on and off, and the controls move back shortly before the sound.
        { 18.0, [] (PluginProcessor& p) { set (p, hoa::parameters::ids::heat, 22.0f); set (p, hoa::parameters::ids::weight, 80.0f);
                                          set (p, hoa::parameters::ids::ignite, 10.0f); set (p, hoa::parameters::ids::punch, 1.0f);
                                          set (p, hoa::parameters::ids::air, 9.0f); } },
        { 18.5, [] (PluginProcessor& p) { set (p, hoa::parameters::ids::bypass, 1.0f); } },
        { 18.8, [] (PluginProcessor& p) { set (p, hoa::parameters::ids::bypass, 0.0f); } },
        { 19.85, [] (PluginProcessor& p) { set (p, hoa::parameters::ids::heat, 5.0f); set (p, hoa::parameters::ids::punch, 0.2f);
                                           set (p, hoa::parameters::ids::input, -6.0f); } },
    };
    // Sound, a 9.5 s gap, sound, a 9.7 s gap with the changes, sound, a 30 ms gap, sound.
    const std::vector<double> probes { 9.85, 17.9, 19.8, 20.8 };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto input = material (rate, 20.8, { { 0.0, 0.4 }, { 9.9, 10.2 }, { 19.9, 20.3 }, { 20.33, 20.8 } });
        for (const auto& preset : hoa::presets::factoryPresets())
        {
            SCOPED_TRACE (preset.name + " at " + juce::String (rate));
            const auto whole = render (preset, rate, input, events, probes, false);
            const auto skipping = render (preset, rate, input, events, probes, true);

            EXPECT_TRUE (sameBits (whole.output, skipping.output)) << "first difference at sample " << firstDifference (whole.output, skipping.output);
            EXPECT_EQ (whole.meters, skipping.meters);

            // The skipping was in play: the chain rested in both long gaps, and never
            // while the chain runs whole.
            EXPECT_TRUE (skipping.restsAt.at (9.85)) << "at rest by the end of the first gap";
            EXPECT_TRUE (skipping.restsAt.at (17.9)) << "at rest before the controls move";
            EXPECT_TRUE (skipping.restsAt.at (19.8)) << "at rest again after they and the bypass moved";
            EXPECT_FALSE (skipping.restsAt.at (20.8)) << "not while sounding";
            for (const auto& [at, rests] : whole.restsAt)
                EXPECT_FALSE (rests) << at;
        }
    }
}
