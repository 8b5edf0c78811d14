// SPDX-License-Identifier: GPL-3.0-or-later
// The built LV2 in jalv, a host nobody here wrote, on a JACK server of the test's own
// (the dummy driver: no sound card). A JACK client plays a tone into it and jack_rec
// captures the tone and TORKA's output side by side, in the same cycle, so any offset
// between the two is TORKA's.

#include "AudioFileReading.h"
#include "ChildProcess.h"
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using torka::test::ChildProcess;

constexpr double rate = 48000.0;
constexpr int latency = 4;

// jack_simple_client's tones: a 200-sample table read in steps of 1 (left) and 3
// (right), so both repeat every 200 samples and any lag is unambiguous below that.
constexpr int tonePeriod = 200;

class Jalv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto* tool : { "jalv", "jackd", "jack_simple_client", "jack_rec", "jack_connect", "jack_lsp", "jack_wait" })
            if (! ChildProcess::isOnPath (tool))
                GTEST_SKIP() << tool << " is not installed (scripts/lib.sh installs it)";

        ASSERT_TRUE (folder.createDirectory());
        const auto lv2 = folder.getChildFile ("lv2");
        ASSERT_TRUE (lv2.createDirectory());
        ASSERT_TRUE (juce::File (TORKA_LV2_BUNDLE).createSymbolicLink (lv2.getChildFile ("TORKA.lv2"), true));

        // A server of our own, under a name no other test or user shares.
        const auto server = "torka-jalv-" + juce::String (getpid());
        environment = { { "JACK_DEFAULT_SERVER", server }, { "LV2_PATH", lv2.getFullPathName() },
                        { "HOME", folder.getFullPathName() }, { "DISPLAY", {} } };
        // Synchronous: every client finishes each cycle before the next, however loaded the
        // machine, so no cycle of the capture is lost.
        jackd = ChildProcess::start ({ "jackd", "--no-realtime", "--sync", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256" },
                                     { environment, folder.getChildFile ("jackd.log") });
        ASSERT_TRUE (run ({ "jack_wait", "-w", "-t", "10" }).succeeded()) << folder.getChildFile ("jackd.log").loadFileAsString();

        // jalv's console reads commands from its standard input; strace, when there is
        // one, records every connection the host makes.
        juce::StringArray jalvCommand;
        if (ChildProcess::isOnPath ("strace"))
            jalvCommand = { "strace", "-f", "-qq", "-e", "trace=connect", "-o", traceFile().getFullPathName() };
        jalvCommand.addArray ({ "jalv", "-x", "-n", "torka" });
        jalvCommand.addArray (jalvOptions());
        jalvCommand.add (TORKA_LV2_URI);
        jalv = ChildProcess::start (jalvCommand, { jalvEnvironment(), jalvLog(), {}, {}, true });
        ASSERT_TRUE (waitForPort ("torka:audio_out_2")) << jalvLog().loadFileAsString();

        player = ChildProcess::start ({ "jack_simple_client" }, { environment, folder.getChildFile ("player.log") });
        ASSERT_TRUE (waitForPort ("jack_simple_client:output2"));
        for (const auto* c : { "1", "2" })
            ASSERT_TRUE (run ({ "jack_connect", juce::String ("jack_simple_client:output") + c, juce::String ("torka:audio_in_") + c }).succeeded());
    }

    void TearDown() override
    {
        player.reset();
        jalv.reset();
        jackd.reset();
        folder.deleteRecursively();
    }

    // A plug-in built with a sanitizer needs its runtime loaded first, and jalv is not
    // built with one. LeakSanitizer cannot run under strace's ptrace.
    ChildProcess::Environment jalvEnvironment() const
    {
        auto env = environment;
        for (const auto& e : ChildProcess::forUninstrumentedHost())
            env.push_back (e);
        return env;
    }

    // More of jalv's options, before the plug-in's URI.
    virtual juce::StringArray jalvOptions() const { return {}; }

    juce::File jalvLog() const { return folder.getChildFile ("jalv.log"); }
    juce::File traceFile() const { return folder.getChildFile ("jalv.trace"); }

    ChildProcess::Result run (const juce::StringArray& command)
    {
        return ChildProcess::run (command, { environment });
    }

    bool waitForPort (const juce::String& port)
    {
        for (int i = 0; i < 200; ++i)
        {
            if (run ({ "jack_lsp" }).output.contains (port))
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        return false;
    }

    void tellJalv (const juce::String& command)
    {
        jalv->write (command + "\n");
        std::this_thread::sleep_for (std::chrono::milliseconds (300)); // well past the 20 ms fade
    }

    // The tone (channels 0 and 2) and TORKA's output (1 and 3), recorded together.
    juce::AudioBuffer<float> record (double seconds, std::function<void()> halfway = {})
    {
        const auto file = folder.getChildFile ("capture-" + juce::String (++captures) + ".wav");
        auto recorder = ChildProcess::start ({ "jack_rec", "-f", file.getFullPathName(), "-d", juce::String (seconds), "-b", "32",
                                               "jack_simple_client:output1", "torka:audio_out_1",
                                               "jack_simple_client:output2", "torka:audio_out_2" },
                                             { environment, folder.getChildFile ("recorder.log") });
        if (halfway)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds ((int) (500 * seconds)));
            halfway();
        }
        recorder->waitForExit (juce::roundToInt (seconds * 1000) + 10000);

        return torka::test::readAudio (file).samples;
    }

    // TORKA's output in a recording (channels 1 and 3) is what `torka render` makes of the
    // recorded tone (0 and 2) with these settings, delayed by the latency, once torka's
    // render has settled from its silent start (TORKA in jalv has been running for long).
    void expectTorkaRenderOfTheTone (const juce::AudioBuffer<float>& recorded, const juce::StringArray& settings, const juce::String& preset = {})
    {
        ASSERT_EQ (recorded.getNumChannels(), 4);
        ASSERT_GT (recorded.getNumSamples(), (int) rate);

        juce::AudioBuffer<float> tone (2, recorded.getNumSamples());
        for (int c = 0; c < 2; ++c)
            tone.copyFrom (c, 0, recorded, c * 2, 0, recorded.getNumSamples());
        const auto in = folder.getChildFile ("tone-" + juce::String (captures) + ".wav");
        const auto out = folder.getChildFile ("tone-" + juce::String (captures) + " - torka.wav");
        {
            std::unique_ptr<juce::OutputStream> stream (in.createOutputStream().release());
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 32, {}, 0));
            ASSERT_NE (writer, nullptr);
            stream.release();
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()));
        }
        juce::StringArray render { TORKA_CLI, "render", in.getFullPathName(), out.getFullPathName(), "--bits", "32" };
        if (preset.isNotEmpty())
            render.addArray ({ "--preset", preset });
        for (const auto& s : settings)
            render.addArray ({ "--set", s });
        const auto rendered = run (render);
        ASSERT_TRUE (rendered.succeeded()) << rendered.errors;
        const auto want = torka::test::readAudio (out).samples;
        ASSERT_EQ (want.getNumSamples(), tone.getNumSamples());

        float largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = recorded.getNumSamples() / 2; i < recorded.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (recorded.getSample (c * 2 + 1, i) - want.getSample (c, i - latency)));
        EXPECT_LT (largest, 1.0e-4f) << preset << " " << settings.joinIntoString (" ");
    }

    juce::File folder { juce::File::createTempFile ("torka-jalv") };
    ChildProcess::Environment environment;
    std::unique_ptr<ChildProcess> jackd, jalv, player;
    int captures = 0;
};

// TORKA's output level over the tone's, on channel pair c (0 or 2), after the first period.
float outputOverInput (const juce::AudioBuffer<float>& audio, int c)
{
    const auto n = audio.getNumSamples();
    return audio.getRMSLevel (c + 1, tonePeriod, n - tonePeriod) / audio.getRMSLevel (c, tonePeriod, n - tonePeriod);
}

// Where a recorded output starts to sound: jack_rec connects its ports one after another,
// so under load the last may join a few periods after the tone's and records silence
// until then.
int connectedFrom (const juce::AudioBuffer<float>& audio, int out)
{
    int i = tonePeriod;
    while (i < audio.getNumSamples() && audio.getSample (out, i) == 0.0f)
        ++i;
    return i;
}

// The lag, below one tone period, at which out matches in sample for sample from where
// out was connected; -1 if none.
int exactLag (const juce::AudioBuffer<float>& audio, int in, int out)
{
    const auto from = connectedFrom (audio, out);
    for (int lag = 0; lag < tonePeriod; ++lag)
    {
        auto same = true;
        for (int i = from; i < audio.getNumSamples() && same; ++i)
            same = audio.getSample (out, i) == audio.getSample (in, i - lag);
        if (same)
            return lag;
    }
    return -1;
}

// How far each sample strays from the pure tone the two before it continue: zero for any
// steady sine of that frequency, the size of the jump at a click, and no more than about
// 2e-4 during a 20 ms crossfade between two such sines.
float largestDeparture (const juce::AudioBuffer<float>& audio, int channel, double frequency)
{
    const auto twoCos = 2.0 * std::cos (juce::MathConstants<double>::twoPi * frequency / rate);
    double largest = 0.0;
    const auto* y = audio.getReadPointer (channel);
    for (int i = tonePeriod; i < audio.getNumSamples(); ++i)
        largest = juce::jmax (largest, std::abs ((double) y[i] - twoCos * y[i - 1] + y[i - 2]));
    return (float) largest;
}
} // namespace

TEST_F (Jalv, PassesAudioReportsItsLatencyAndBypassesByExactlyThatDelay)
{
    // jalv gives its output ports the latency it read from the plug-in's latency port.
    const auto ports = run ({ "jack_lsp", "-l", "torka:audio_out_1" }).output;
    EXPECT_TRUE (ports.contains ("latency = [ " + juce::String (latency) + " " + juce::String (latency) + " ]")) << ports;

    const auto active = record (1.0);
    ASSERT_GT (active.getNumSamples(), (int) rate / 2) << "jack_rec recorded nothing";
    ASSERT_EQ (active.getNumChannels(), 4);
    for (int c : { 0, 2 })
    {
        SCOPED_TRACE ("channel " + juce::String (c / 2 + 1));
        const auto n = active.getNumSamples();
        const auto in = active.getRMSLevel (c, tonePeriod, n - tonePeriod), out = active.getRMSLevel (c + 1, tonePeriod, n - tonePeriod);
        EXPECT_GT (in, 0.05f) << "the player plays";
        EXPECT_NEAR (out / in, 0.96f, 0.02f) << "at its defaults TORKA scales by 0.96 (the Heat stage) and filters little";
        EXPECT_EQ (exactLag (active, c, c + 1), -1) << "the active output is processed, not the input";
    }

    tellJalv ("set enabled 0");
    const auto bypassed = record (1.0);
    ASSERT_GT (bypassed.getNumSamples(), (int) rate / 2);
    for (int c : { 0, 2 })
    {
        const auto from = connectedFrom (bypassed, c + 1);
        ASSERT_LT (from, bypassed.getNumSamples() / 4) << "channel " << c / 2 + 1 << " is silent";
        EXPECT_EQ (exactLag (bypassed, c, c + 1), latency) << "channel " << c / 2 + 1;
        for (int i = from; i < bypassed.getNumSamples(); ++i)
            if (bypassed.getSample (c + 1, i) != bypassed.getSample (c, i - latency))
            {
                ADD_FAILURE() << "first difference at " << i << " of " << bypassed.getNumSamples() << ": "
                              << bypassed.getSample (c + 1, i) << " for " << bypassed.getSample (c, i - latency);
                break;
            }
    }
}

TEST_F (Jalv, SwitchingTheHostBypassEitherWayIsClickFree)
{
    // At its defaults TORKA is linear, so its output is a sine of the tone's frequency,
    // processed or bypassed; switching without latency compensation, or without a fade,
    // jumps between two of them that are about 1.5 samples and 4 % apart.
    for (const juce::String command : { "set enabled 0", "set enabled 1" })
    {
        SCOPED_TRACE (command);
        // A capture in which the player's own tone jumps lost samples on the way to disk
        // (jack_rec on an overloaded machine): switch back and capture the switch again.
        juce::AudioBuffer<float> audio;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (attempt > 0)
                tellJalv (command.endsWith ("0") ? "set enabled 1" : "set enabled 0");
            audio = record (2.0, [&] { jalv->write (command + "\n"); });
            if (audio.getNumChannels() == 4 && largestDeparture (audio, 0, rate / tonePeriod) < 1.0e-5f)
                break;
        }
        ASSERT_EQ (audio.getNumChannels(), 4);
        EXPECT_LT (largestDeparture (audio, 0, rate / tonePeriod), 1.0e-5f) << "the tone itself";
        EXPECT_LT (largestDeparture (audio, 1, rate / tonePeriod), 2.0e-3f) << "left";
        EXPECT_LT (largestDeparture (audio, 3, 3.0 * rate / tonePeriod), 2.0e-3f) << "right";
    }
}

TEST_F (Jalv, NeverConnectsToADisplay)
{
    if (! ChildProcess::isOnPath ("strace"))
        GTEST_SKIP() << "strace is not installed";

    // Created, run with audio, bypassed and run again: no X server was tried.
    record (0.5);
    tellJalv ("set enabled 0");
    record (0.5);
    jalv->write ("help\n");
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    jalv.reset(); // destroys the instance and ends strace
    const auto trace = traceFile().loadFileAsString();
    ASSERT_TRUE (trace.contains ("connect(")) << "strace saw jalv connect to JACK";
    EXPECT_FALSE (trace.contains (".X11-unix")) << trace;
    EXPECT_FALSE (trace.contains ("htons(6000)")) << trace;
}

// jalv started with two ports set on its command line (-c SYMBOL=VALUE).
class JalvWithControls : public Jalv
{
protected:
    juce::StringArray jalvOptions() const override { return { "-c", "output=-6", "-c", "air1=0" }; }
};

TEST_F (JalvWithControls, SetsTheParametersPortsByTheirSymbolsFromTheCommandLineAndTheConsole)
{
    // At its defaults TORKA scales the tone by 0.96; Output -6 dB halves that.
    const auto fromCommandLine = record (1.0);
    ASSERT_EQ (fromCommandLine.getNumChannels(), 4);
    for (int c : { 0, 2 })
        EXPECT_NEAR (outputOverInput (fromCommandLine, c), 0.96f * juce::Decibels::decibelsToGain (-6.0f), 0.02f) << "channel " << c / 2 + 1;

    // The console's "set SYMBOL VALUE" applies while it runs.
    tellJalv ("set output 0");
    const auto outputBack = record (1.0);
    for (int c : { 0, 2 })
        EXPECT_NEAR (outputOverInput (outputBack, c), 0.96f, 0.02f) << "channel " << c / 2 + 1;

    tellJalv ("set clipDrive1 30");
    const auto heated = record (1.0);
    for (int c : { 0, 2 })
        EXPECT_GT (std::abs (outputOverInput (heated, c) - 0.96f), 0.05f) << "Heat 30 dB changes the level, channel " << c / 2 + 1;

    // TORKA's own Bypass (not the host's enabled port): the input, delayed by the latency.
    tellJalv ("set bypass 1");
    const auto bypassed = record (1.0);
    for (int c : { 0, 2 })
        EXPECT_EQ (exactLag (bypassed, c, c + 1), latency) << "channel " << c / 2 + 1;
}

// jalv opening a session saved by release 1.2.0 (-l DIR), before the parameters had
// ports: jalv restores the state and leaves the new ports at their defaults, and TORKA
// plays the session's values. What it plays is held to `torka render` of the same tone
// with those values.
class JalvOpeningA120Session : public Jalv
{
protected:
    juce::StringArray jalvOptions() const override { return { "-l", juce::String (TORKA_HOST_FIXTURES) + "/lv2-state-1.2.0" }; }
};

TEST_F (JalvOpeningA120Session, PlaysTheSessionsValues)
{
    const auto recorded = record (2.0);
    expectTorkaRenderOfTheTone (recorded, { "Input=-3", "Weight=40", "Ignite=55", "Punch=0.3", "Output=-2", "Air=4", "Heat=12" });

    // At its defaults TORKA would scale the tone by 0.96: these are other values.
    EXPECT_GT (std::abs (outputOverInput (recorded, 0) - 0.96f), 0.05f);
}

TEST_F (Jalv, EachParametersPortSetByItsSymbolOnTheConsolePlaysAsTorkaRender)
{
    // Bypass on and off again, so that every one of the eight has moved.
    for (const auto* command : { "set bypass 1", "set input -3", "set body 40", "set main 55", "set punch 0.3",
                                 "set output -2", "set air1 4", "set clipDrive1 12", "set bypass 0" })
        jalv->write (juce::String (command) + "\n");
    std::this_thread::sleep_for (std::chrono::milliseconds (500));

    expectTorkaRenderOfTheTone (record (2.0), { "Input=-3", "Weight=40", "Ignite=55", "Punch=0.3", "Output=-2", "Air=4", "Heat=12", "Bypass=0" });
}

TEST_F (Jalv, APortSetAtOnceAfterAPresetAppliesOnTopOfIt)
{
    // The console's "preset" restores the state (and the preset's port values), and a
    // "set" right behind it, before the plug-in has run again, still applies: what jalv
    // shows is what plays. Twice, as the order of the two against the audio thread varies.
    // (jalv finds a preset by its URI once it has listed them.)
    jalv->write ("presets\n");
    for (const juce::String output : { "-3", "-5" })
    {
        SCOPED_TRACE ("Output " + output);
        jalv->write ("preset " TORKA_LV2_URI "/presets/hot-tape\nset output " + output + "\n");
        std::this_thread::sleep_for (std::chrono::milliseconds (1500)); // the level detectors settle
        expectTorkaRenderOfTheTone (record (2.0), { "Output=" + output }, "HOT TAPE");
    }
}
