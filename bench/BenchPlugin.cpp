// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time factors (seconds of stereo audio processed per CPU second) of the plain
// reference chain, the product's chain and the whole plug-in, side by side in one run:
// every control at 0, a busy setting, and the busy setting with every character control
// moving on every block as under host automation, at 44.1, 48 and 96 kHz in 256-sample
// blocks. After Google Benchmark's own lines comes a table with the ratios between them
// and the whole plug-in's median and worst block; then a minute of silence after the busy
// setting against a busy minute, and a session of 32 instances (half on silence) against
// the sum of its parts, on one and on two threads, with memory per instance.
//
//   build/bench/torka_bench [--benchmark_min_time=2]

#include "PluginProcessor.h"
#include "ReferenceChain.h"
#include "Signals.h"
#include "common/Common.h"
#include "common/ParameterTable.h"
#include "dsp/Processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <ctime>
#include <unistd.h>

namespace
{
constexpr int blockSize = 256;
constexpr int numChannels = 2;
constexpr int processingOrder = 2;

// Weight, Ignite, Punch, Air, Heat.
struct Controls
{
    float weight, ignite, punch, air, heat;
};

enum class Setting { zero, busy, moving };

const char* nameOf (Setting s)
{
    return s == Setting::zero ? "zero" : (s == Setting::busy ? "busy" : "moving");
}

// The busy setting, or for a moving one the values of block k: every control sweeps
// around its busy value, a new value each block (a triangle a few seconds long).
// Ignite stays at or below 50, so the same stages run as in the static busy setting.
Controls controlsFor (Setting s, int k)
{
    if (s == Setting::zero)
        return { 0, 0, 0, 0, 0 };
    if (s == Setting::busy)
        return { 50, 50, 0.5f, 5, 15 };

    const auto phase = (float) (k % 400) / 200.0f;
    const auto u = phase < 1.0f ? phase : 2.0f - phase; // 0...1...0
    return { 40 + 20 * u, 40 + 10 * u, 0.4f + 0.2f * u, 4 + 2 * u, 10 + 10 * u };
}

// Noise at -12 dBFS, 64 blocks of it, read in turn.
struct Source
{
    Source() : samples (torka::test::noise (blockSize * 64, numChannels, 0.25f, 1)) {}

    void fill (juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < numChannels; ++c)
            block.copyFrom (c, 0, samples, c, position, blockSize);
        position = (position + blockSize) % samples.getNumSamples();
    }

    juce::AudioBuffer<float> samples;
    int position = 0;
};

// Times each block on the steady clock, besides Google Benchmark's own timing.
struct BlockTimes
{
    explicit BlockTimes (benchmark::State& s) { times.reserve ((size_t) std::min<benchmark::IterationCount> (s.max_iterations, 1 << 22)); }

    template <typename Fn>
    void time (Fn&& fn)
    {
        const auto start = std::chrono::steady_clock::now();
        fn();
        if (times.size() < times.capacity())
            times.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
    }

    void report (benchmark::State& s)
    {
        if (times.empty())
            return;
        auto middle = times.begin() + (std::ptrdiff_t) (times.size() / 2);
        std::nth_element (times.begin(), middle, times.end());
        s.counters["median_us"] = *middle;
        s.counters["worst_us"] = *std::max_element (times.begin(), times.end());
    }

    std::vector<double> times;
};

// Feeds the source through in blocks: before each block, untimed, set (controls) as a
// host would; then the timed process (block).
template <typename Set, typename Process>
void runBlocks (benchmark::State& s, Setting setting, Set&& set, Process&& process)
{
    const auto rate = (double) s.range (0);
    Source source;
    juce::AudioBuffer<float> block (numChannels, blockSize);
    BlockTimes times (s);

    int k = 0;
    for (auto _ : s)
    {
        source.fill (block);
        set (controlsFor (setting, k++));
        times.time ([&] { process (block); });
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const auto audioSeconds = (double) s.iterations() * blockSize / rate;
    s.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    times.report (s);
}

void referenceChain (benchmark::State& s, Setting setting)
{
    torka::test::ReferenceChain chain;
    chain.prepare ((double) s.range (0), blockSize, numChannels, processingOrder);
    Controls controls {};

    runBlocks (s, setting, [&] (Controls c) { controls = c; }, [&] (juce::AudioBuffer<float>& block)
    {
        chain.setParameters (controls.weight, controls.ignite, controls.punch, controls.air, controls.heat);
        juce::dsp::AudioBlock<float> b (block);
        chain.process (b);
    });
}

void productChain (benchmark::State& s, Setting setting)
{
    torka::test::ParameterSet params;
    hoa::dsp::Processor chain;
    const auto set = [&] (Controls c) { params.set (c.weight, c.ignite, c.punch, c.air, c.heat); };
    set (controlsFor (setting, 0));
    chain.prepare ((double) s.range (0), blockSize, numChannels, processingOrder);
    chain.setParameters (params.snapshot);

    runBlocks (s, setting, set, [&] (juce::AudioBuffer<float>& block)
    {
        juce::ScopedNoDenormals noDenormals;
        chain.setParameters (params.snapshot);
        juce::dsp::AudioBlock<float> b (block);
        chain.process (b);
    });
}

// Sets the plug-in's character controls as a host would, touching only those that change.
struct PluginControls
{
    explicit PluginControls (PluginProcessor& processor)
    {
        namespace ids = hoa::parameters::ids;
        const std::string_view order[] = { ids::weight, ids::ignite, ids::punch, ids::air, ids::heat };
        for (size_t i = 0; i < 5; ++i)
            controls[i] = dynamic_cast<juce::AudioParameterFloat*> (processor.treeState.getParameter (hoa::parameters::idOf (order[i])));
    }

    void operator() (Controls c) const
    {
        const float values[] = { c.weight, c.ignite, c.punch, c.air, c.heat };
        for (size_t i = 0; i < 5; ++i)
            if (controls[i]->get() != values[i])
                controls[i]->setValueNotifyingHost (controls[i]->convertTo0to1 (values[i]));
    }

    juce::AudioParameterFloat* controls[5] {};
};

void wholePlugin (benchmark::State& s, Setting setting)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    const PluginControls set (processor);

    set (controlsFor (setting, 0));
    processor.prepareToPlay ((double) s.range (0), blockSize);
    juce::MidiBuffer midi;
    runBlocks (s, setting, set, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}

void registerAll()
{
    struct Kind { const char* name; void (*fn) (benchmark::State&, Setting); };
    const Kind kinds[] = { { "reference", referenceChain }, { "chain", productChain }, { "plugin", wholePlugin } };

    for (const auto& kind : kinds)
        for (const auto setting : { Setting::zero, Setting::busy, Setting::moving })
        {
            auto* b = benchmark::RegisterBenchmark ((std::string (kind.name) + "/" + nameOf (setting)).c_str(),
                                                    [fn = kind.fn, setting] (benchmark::State& s) { fn (s, setting); });
            b->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
        }
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// One plug-in of a session: the busy setting, on the noise or on digital silence.
struct Instance
{
    explicit Instance (bool silentIn) : silent (silentIn)
    {
        const PluginControls set (processor);
        set (controlsFor (Setting::busy, 0));
        processor.prepareToPlay (48000.0, blockSize);
    }

    void runBlock()
    {
        if (silent)
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::clear (block.getWritePointer (c), blockSize);
        else
            source.fill (block);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    PluginProcessor processor;
    bool silent;
    Source source;
    juce::AudioBuffer<float> block { numChannels, blockSize };
    juce::MidiBuffer midi;
};

// CPU seconds of this thread for `blocks` blocks of each instance, block by block in turn
// as a host runs a session. Timed as a whole: a clock read per block would cost more than
// a silent block.
double runSession (const std::vector<Instance*>& instances, int blocks)
{
    const auto start = threadCpuSeconds();
    for (int k = 0; k < blocks; ++k)
        for (auto* instance : instances)
            instance->runBlock();
    return threadCpuSeconds() - start;
}

// CPU seconds the whole plug-in spends on a minute at 48 kHz in the busy setting, after
// two seconds of it: on more of the busy material, or on digital silence.
double minuteCost (bool silent, bool skipsSilence)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Instance instance (false);
    instance.processor.setSkipsSilence (skipsSilence);
    runSession ({ &instance }, 2 * 48000 / blockSize);
    instance.silent = silent;
    return runSession ({ &instance }, 60 * 48000 / blockSize);
}

// Busy material against silence after it, side by side: three rounds, each figure the
// median of its three.
void printSilenceCost()
{
    std::vector<double> busy, silence, silenceWhole;
    for (int round = 0; round < 3; ++round)
    {
        busy.push_back (minuteCost (false, true));
        silence.push_back (minuteCost (true, true));
        silenceWhole.push_back (minuteCost (true, false));
    }
    const auto median = [] (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto b = median (busy), q = median (silence), w = median (silenceWhole);
    std::printf ("\nA minute at 48 kHz after two seconds of the busy setting, whole plug-in, CPU seconds (median of 3):\n"
                 "  busy material                      %7.3f\n"
                 "  digital silence                    %7.3f   silence/busy %5.1f %%\n"
                 "  the same silence, never skipped    %7.3f   silence/busy %5.1f %%\n",
                 b, q, 100.0 * q / b, w, 100.0 * w / b);
}

// Bytes the process holds in memory now.
double residentBytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

// 32 instances in one process, half of them on silence (after two seconds of noise for
// all): their CPU for ten seconds at 48 kHz against the sum of one busy and one silent
// instance run alone, the same session split over two threads (per-instance data that
// shared cache lines across instances would make that dearer), and memory per instance.
void printManyInstances()
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int count = 32, seconds = 10;
    const auto blocks = seconds * 48000 / blockSize;

    const auto memoryBefore = residentBytes();
    std::vector<std::unique_ptr<Instance>> owned;
    std::vector<Instance*> all;
    for (int i = 0; i < count; ++i)
        all.push_back (owned.emplace_back (std::make_unique<Instance> (i % 2 == 1)).get());
    const auto memoryPrepared = residentBytes();

    for (auto* instance : all)
    {
        const auto silent = std::exchange (instance->silent, false);
        runSession ({ instance }, 2 * 48000 / blockSize);
        instance->silent = silent;
    }

    const auto together = runSession (all, blocks);
    const auto busyAlone = runSession ({ all[0] }, blocks), silentAlone = runSession ({ all[1] }, blocks);
    const auto sum = count / 2 * (busyAlone + silentAlone);

    double halves[2] {};
    {
        const std::vector<Instance*> first (all.begin(), all.begin() + count / 2), second (all.begin() + count / 2, all.end());
        std::thread a ([&] { halves[0] = runSession (first, blocks); });
        std::thread b ([&] { halves[1] = runSession (second, blocks); });
        a.join();
        b.join();
    }
    const auto memoryAfter = residentBytes();

    std::printf ("\n%d instances in one process, half on digital silence, %d s at 48 kHz, CPU seconds:\n"
                 "  all %d in turn, one thread          %7.3f   %.2f%% of real time per instance\n"
                 "  16 x one busy alone + 16 x one silent alone  %7.3f   together/sum %.3f\n"
                 "  one busy alone %.3f, one silent alone %.4f (silent/busy %.1f %%)\n"
                 "  the same %d on two threads, 16 each   %7.3f   two threads/one %.3f\n"
                 "  memory per instance: %.2f MB prepared, %.2f MB after running\n",
                 count, seconds, count, together, 100.0 * together / count / seconds, sum, together / sum, busyAlone, silentAlone,
                 100.0 * silentAlone / busyAlone, count, halves[0] + halves[1], (halves[0] + halves[1]) / together,
                 (memoryPrepared - memoryBefore) / count / 1.0e6, (memoryAfter - memoryBefore) / count / 1.0e6);
}

// Keeps every run's counters for the table at the end.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal.
    CollectingReporter() : ConsoleReporter (isatty (fileno (stdout)) ? OO_ColorTabular : OO_Tabular) {}

    struct Figures { double realtime = 0, median = 0, worst = 0; };
    std::map<std::string, Figures> figures; // by "kind/setting/rate"

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
            {
                const auto value = [&run] (const char* name)
                {
                    const auto it = run.counters.find (name);
                    return it != run.counters.end() ? it->second.value : 0.0;
                };
                figures[run.benchmark_name()] = { value ("realtime"), value ("median_us"), value ("worst_us") };
            }
        ConsoleReporter::ReportRuns (runs);
    }

    void printTable() const
    {
        std::printf ("\nReal-time factor (x), stereo, %d-sample blocks; ratios from the same run\n", blockSize);
        std::printf ("%-6s %-7s %10s %8s %8s %12s %14s %18s\n", "rate", "setting", "reference", "chain", "plugin",
                     "chain/ref", "moving/static", "plugin block us");
        for (const auto rate : { 44100, 48000, 96000 })
            for (const auto setting : { Setting::zero, Setting::busy, Setting::moving })
            {
                const auto get = [&] (const char* kind, Setting s)
                {
                    const auto it = figures.find (std::string (kind) + "/" + nameOf (s) + "/" + std::to_string (rate));
                    return it != figures.end() ? it->second : Figures {};
                };
                const auto ref = get ("reference", setting), chain = get ("chain", setting), plugin = get ("plugin", setting);
                const auto staticPlugin = get ("plugin", Setting::busy);

                char movingCost[32] = "";
                if (setting == Setting::moving && plugin.realtime > 0)
                    std::snprintf (movingCost, sizeof movingCost, "%.2f", staticPlugin.realtime / plugin.realtime);

                std::printf ("%-6.1f %-7s %10.1f %8.1f %8.1f %12.2f %14s %9.1f / %6.1f\n", rate / 1000.0, nameOf (setting),
                             ref.realtime, chain.realtime, plugin.realtime, ref.realtime > 0 ? chain.realtime / ref.realtime : 0.0,
                             movingCost, plugin.median, plugin.worst);
            }
        std::printf ("\nchain/ref: how many times faster the product's chain runs than the plain reference chain.\n"
                     "moving/static: the whole plug-in's CPU cost with every control moving on every block,\n"
                     "over its cost at the static busy setting. plugin block us: median / worst block.\n");
    }
};
} // namespace

int main (int argc, char** argv)
{
    registerAll();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printTable();
    printSilenceCost();
    printManyInstances();
    benchmark::Shutdown();
    return 0;
}
