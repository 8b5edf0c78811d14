// SPDX-License-Identifier: GPL-3.0-or-later
// torka_format_bench: the built plug-ins' processing cost as hosts load them, side by
// side in one run, as real-time factors (seconds of stereo audio per CPU second) at the
// busy setting, 48 kHz, 256-sample blocks:
//   - the VST3 through JUCE's hosting classes against the CLAP through TORKA's CLAP
//     hosting (the same JUCE host around both): what each format's client costs;
//   - each of those with every character control moving on every block, set through
//     the format's parameters as host automation does: what automation costs;
//   - the CLAP in a plain CLAP host (tests/host/ClapHost.h) with Heat moving by one event
//     per block, at the block's first frame against its middle (the block split in two):
//     what sample-accurate automation costs.
// Each case runs 9 times, all interleaved in random order so that a busy moment of
// the machine falls on all of them alike; the table gives each case's median, and the
// ratios come from those medians.
//
//   build/bench/torka_format_bench [--benchmark_repetitions=N]

#include "ClapHost.h"
#include "PluginHosting.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Weight, Ignite, Punch, Air, Heat at the busy setting.
const std::pair<const char*, double> busy[] = {
    { "bodyID", 50.0 / 100.0 }, { "mainID", 50.0 / 100.0 }, { "punchID", 0.5 }, { "air1ID", 5.0 / 10.0 }, { "clipDrive1ID", 15.0 / 30.0 },
};

// A stereo test signal: two sines and a little noise, one block's worth.
std::array<std::vector<float>, 2> signalBlock (int k)
{
    std::array<std::vector<float>, 2> b { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    uint32_t seed = 12345u + (uint32_t) k;
    for (int i = 0; i < blockSize; ++i)
    {
        const auto t = (double) (k * blockSize + i) / rate;
        seed = seed * 1664525u + 1013904223u;
        const auto noise = 0.02f * ((float) (seed >> 8) / 16777216.0f - 0.5f);
        b[0][(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 110.0 * t) + noise;
        b[1][(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 165.0 * t) - noise;
    }
    return b;
}

void setRealtime (benchmark::State& s)
{
    s.counters["realtime"] = benchmark::Counter ((double) blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
}

// The moving setting's normalised values for block k: every control sweeps around its
// busy value (a triangle 400 blocks long), Ignite at or below 50 so that the same stages
// run as at the busy setting.
std::array<double, 5> movingAt (int k)
{
    const auto phase = (double) (k % 400) / 200.0;
    const auto u = phase < 1.0 ? phase : 2.0 - phase;
    return { (40.0 + 20.0 * u) / 100.0, (40.0 + 10.0 * u) / 100.0, 0.4 + 0.2 * u, (4.0 + 2.0 * u) / 10.0, (10.0 + 10.0 * u) / 30.0 };
}

enum class Controls { busy, moving };

// A bundle through JUCE's hosting (the CLAP through TORKA's own CLAP hosting), its
// controls set before each block as a host's automation sets them.
void hosted (benchmark::State& s, const char* bundle, Controls controls)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto loaded = torka::host::loadPlugin (juce::File (bundle), rate, blockSize);
    if (loaded.instance == nullptr)
    {
        s.SkipWithError (loaded.error.toRawUTF8());
        return;
    }
    auto& plugin = *loaded.instance;
    std::array<juce::AudioProcessorParameter*, 5> parameters {};
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        parameters[i] = torka::host::findParameter (plugin, busy[i].first);
        if (parameters[i] == nullptr)
        {
            s.SkipWithError ((std::string ("no parameter ") + busy[i].first).c_str());
            return;
        }
        parameters[i]->setValueNotifyingHost ((float) busy[i].second);
    }
    torka::host::prepareAndSettle (plugin, rate, blockSize);

    const auto input = signalBlock (0);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int k = 0;
    for (auto _ : s)
    {
        if (controls == Controls::moving)
        {
            const auto values = movingAt (k++);
            for (size_t i = 0; i < parameters.size(); ++i)
                parameters[i]->setValueNotifyingHost ((float) values[i]);
        }
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data(), blockSize);
        plugin.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setRealtime (s);
    plugin.releaseResources();
}

// The CLAP in a plain host, Heat moving by one event per block at `frame`.
void plainClap (benchmark::State& s, uint32_t frame)
{
    torka::test::ClapHost host (TORKA_CLAP);
    if (! host.loaded() || ! host.activate (rate, blockSize))
    {
        s.SkipWithError ("the CLAP did not load");
        return;
    }
    std::vector<clap_event_param_value_t> setting;
    const clap_id ids[] = { 2, 3, 4, 6, 7 };
    const double values[] = { 50.0, 50.0, 0.5, 5.0, 15.0 };
    for (size_t i = 0; i < 5; ++i)
        setting.push_back (torka::test::clapParamEvent (0, ids[i], values[i]));
    auto input = signalBlock (0);
    std::array<std::vector<float>, 2> output { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    const float* in[] = { input[0].data(), input[1].data() };
    float* out[] = { output[0].data(), output[1].data() };
    host.process (in, 2, out, 2, blockSize, setting.data(), (uint32_t) setting.size());

    int k = 0;
    for (auto _ : s)
    {
        // Heat sweeps 10 to 20 dB and back, a new value every block.
        const auto phase = (double) (k++ % 400) / 200.0;
        const auto heat = 10.0 + 10.0 * (phase < 1.0 ? phase : 2.0 - phase);
        const auto event = torka::test::clapParamEvent (frame, 7, heat);
        host.process (in, 2, out, 2, blockSize, &event, 1);
        benchmark::DoNotOptimize (output[0].data());
    }
    setRealtime (s);
}

class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    CollectingReporter() : ConsoleReporter (isatty (fileno (stdout)) ? OO_ColorTabular : OO_Tabular) {}

    std::map<std::string, double> realtime;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && ! run.error_occurred)
                if (const auto it = run.counters.find ("realtime"); it != run.counters.end())
                    realtime[run.run_name.function_name] = it->second.value;
        ConsoleReporter::ReportRuns (runs);
    }

    void printTable() const
    {
        const auto get = [this] (const char* name)
        {
            const auto it = realtime.find (name);
            return it != realtime.end() ? it->second : 0.0;
        };
        const auto vst3 = get ("vst3/juce-host"), clap = get ("clap/juce-host");
        const auto vst3Moving = get ("vst3/juce-host/moving"), clapMoving = get ("clap/juce-host/moving");
        const auto atStart = get ("clap/event-at-frame-0"), split = get ("clap/event-at-frame-128");
        const auto over = [] (double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf ("\nReal-time factor (x), stereo, busy setting, 48 kHz, %d-sample blocks, medians of\n"
                     "interleaved repetitions; ratios from the same run\n", blockSize);
        std::printf ("%-34s %10.1f\n%-34s %10.1f\n", "VST3 in JUCE's host", vst3, "CLAP in the same host", clap);
        std::printf ("%-34s %10.3f   (CLAP's CPU cost over the VST3's)\n", "cost ratio CLAP / VST3", over (vst3, clap));
        std::printf ("%-34s %10.1f\n%-34s %10.1f\n", "VST3, every control moving", vst3Moving, "CLAP, every control moving", clapMoving);
        std::printf ("%-34s %10.3f   (VST3 automation's CPU cost over the static setting's)\n", "cost ratio VST3 moving / static", over (vst3, vst3Moving));
        std::printf ("%-34s %10.3f   (the same for the CLAP)\n", "cost ratio CLAP moving / static", over (clap, clapMoving));
        std::printf ("%-34s %10.1f\n%-34s %10.1f\n", "CLAP, Heat event at frame 0", atStart, "CLAP, Heat event at frame 128", split);
        std::printf ("%-34s %10.3f   (a block split at one event, over none)\n", "cost ratio split / unsplit", over (atStart, split));
    }
};
} // namespace

int main (int argc, char** argv)
{
    const auto add = [] (const char* name, auto body)
    {
        benchmark::RegisterBenchmark (name, body)->Unit (benchmark::kMicrosecond)->Repetitions (9)->DisplayAggregatesOnly (true);
    };
    add ("vst3/juce-host", [] (benchmark::State& s) { hosted (s, TORKA_VST3_BUNDLE, Controls::busy); });
    add ("clap/juce-host", [] (benchmark::State& s) { hosted (s, TORKA_CLAP, Controls::busy); });
    add ("vst3/juce-host/moving", [] (benchmark::State& s) { hosted (s, TORKA_VST3_BUNDLE, Controls::moving); });
    add ("clap/juce-host/moving", [] (benchmark::State& s) { hosted (s, TORKA_CLAP, Controls::moving); });
    add ("clap/event-at-frame-0", [] (benchmark::State& s) { plainClap (s, 0); });
    add ("clap/event-at-frame-128", [] (benchmark::State& s) { plainClap (s, 128); });

    // Interleaved unless the command line says otherwise (a later flag wins).
    std::vector<char*> args (argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert (args.begin() + 1, interleave);
    int count = (int) args.size();
    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
