// End-to-end tests of torka render, presets, info and the help, on real files in a
// temporary folder.

#include "CliFixture.h"
#include "PresetLibrary.h"
#include "PresetManager.h"

#include <unistd.h>

using namespace torka::test;

namespace
{
// A WAV of 64-bit floating-point samples, which JUCE's reader does not take; as a plain
// float WAV or through WAVE_FORMAT_EXTENSIBLE.
void writeWavHeaderAndData (const juce::File& file, int formatCode, int bits, bool extensible, int frames)
{
    constexpr int channels = 2, rate = 48000;
    const auto blockAlign = channels * bits / 8;
    const auto dataBytes = frames * blockAlign;
    const auto fmtBytes = extensible ? 40 : 16;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (4 + 8 + fmtBytes + 8 + dataBytes);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (fmtBytes);
    out.writeShort ((short) (extensible ? 0xfffe : formatCode));
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * blockAlign);
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    if (extensible)
    {
        out.writeShort (22);
        out.writeShort ((short) bits);
        out.writeInt (3);
        const juce::uint8 guidTail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        out.writeShort ((short) formatCode);
        out.write (guidTail, sizeof (guidTail));
    }
    out.write ("data", 4);
    out.writeInt (dataBytes);
    for (int i = 0; i < frames * channels; ++i)
        bits == 64 ? out.writeDouble (0.25 * std::sin (i * 0.01)) : out.writeByte ((char) (i & 0x7f));
    file.replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

TEST_F (Cli, ABypassRenderEqualsTheInputSampleForSample)
{
    struct Case { const char* file; int bits; int channels; };
    const Case cases[] = {
        { "in16.wav", 16, 2 }, { "in24.wav", 24, 2 }, { "in32.wav", 32, 2 }, { "mono24.wav", 24, 1 },
        { "in16.aiff", 16, 2 }, { "in24.aif", 24, 1 }, { "in16.flac", 16, 2 }, { "in24.flac", 24, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        ASSERT_NO_FATAL_FAILURE (writeAudio (c.file, material (c.channels, 30000), c.bits, 44100.0));
        const auto input = dir.getChildFile (c.file);
        const auto output = dir.getChildFile (juce::String ("out-") + c.file);
        const auto run = torka ({ "render", input.getFileName(), output.getFileName(), "--bypass", "--block", "333" });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto in = readAudio (input), out = readAudio (output);
        EXPECT_EQ (out.format, in.format);
        EXPECT_EQ (out.bits, in.bits);
        EXPECT_EQ (out.rate, 44100.0);
        ASSERT_EQ (out.samples.getNumChannels(), c.channels);
        ASSERT_EQ (out.samples.getNumSamples(), in.samples.getNumSamples());
        EXPECT_EQ (maxAbsDifference (in.samples, out.samples), 0.0f);
    }
}

TEST_F (Cli, APresetRenderEqualsTheProcessorsOwnOutput)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("mix.wav", material (2, 48000), 32));
    const auto run = torka ({ "render", "mix.wav", "mastered.wav", "--preset", "PUNCHY DRUMS", "--set", "outputID=-3", "--block", "256" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto rendered = readAudio (dir.getChildFile ("mastered.wav"));

    // The preset through the preset manager, as the preset bar applies it.
    const auto expected = processorRender (readAudio (dir.getChildFile ("mix.wav")).samples, 48000.0, 256, [] (PluginProcessor& processor)
    {
        hoa::PresetManager manager (processor.treeState, processor.variableTree, "TORKA");
        for (const auto& p : hoa::presets::factoryPresets())
            if (p.name == "PUNCHY DRUMS")
                manager.loadEmbeddedPreset (p.data, p.size);
        setRealValue (processor.treeState, "outputID", -3.0f);
    });

    ASSERT_EQ (rendered.samples.getNumSamples(), 48000);
    EXPECT_EQ (maxAbsDifference (rendered.samples, expected), 0.0f);
    EXPECT_GT (rendered.samples.getRMSLevel (0, 0, 48000), 0.01f);
}

TEST_F (Cli, KeepsFormatAndDepthUnlessTold)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("in.flac", material (1, 10000), 16, 96000.0));
    ASSERT_NO_FATAL_FAILURE (writeAudio ("float.wav", material (1, 10000), 32, 96000.0));

    struct Case { const char* input; const char* output; juce::StringArray extra; const char* format; int bits; const char* note; };
    const Case cases[] = {
        { "in.flac", "same.flac", {}, "FLAC file", 16, "" },
        { "in.flac", "deeper.flac", { "--bits", "24" }, "FLAC file", 24, "" },
        { "in.flac", "as.wav", {}, "WAV file", 16, "" },
        { "in.flac", "float.wav", { "--bits", "32" }, "WAV file", 32, "" },
        { "in.flac", "as.aiff", { "--bits", "24" }, "AIFF file", 24, "" },
        // Unasked, a depth the format cannot hold becomes the nearest it can, with a note.
        { "float.wav", "nearest.flac", {}, "FLAC file", 24, "a FLAC file holds 16 or 24 bits: writing 24-bit" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        juce::StringArray args { "render", c.input, c.output };
        args.addArray (c.extra);
        const auto run = torka (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto out = readAudio (dir.getChildFile (c.output));
        EXPECT_EQ (out.format, c.format);
        EXPECT_EQ (out.bits, c.bits);
        EXPECT_EQ (out.rate, 96000.0);
        EXPECT_EQ (out.samples.getNumChannels(), 1);
        EXPECT_EQ (out.samples.getNumSamples(), 10000);
        EXPECT_TRUE (run.out.contains ("latency 4 samples")) << run.out;
        if (*c.note == 0)
            EXPECT_TRUE (run.err.isEmpty()) << "no progress bar unless stderr is a terminal: " << run.err;
        else
            EXPECT_TRUE (run.err.contains (c.note)) << run.err;
    }
}

TEST_F (Cli, ErrorsExitNonZeroWithAMessageAndWriteNothing)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("in.wav", material (2, 4000), 24));
    ASSERT_NO_FATAL_FAILURE (writeAudio ("three.wav", material (3, 4000), 24));
    dir.getChildFile ("junk.wav").replaceWithText ("this is not audio");
    dir.getChildFile ("folder.wav").createDirectory();
    dir.getChildFile ("other.xml").replaceWithText ("<SOMETHING/>");
    writeWavHeaderAndData (dir.getChildFile ("double.wav"), 3, 64, false, 4000);
    writeWavHeaderAndData (dir.getChildFile ("double-extensible.wav"), 3, 64, true, 4000);
    writeWavHeaderAndData (dir.getChildFile ("alaw.wav"), 6, 8, false, 4000);
    ASSERT_EQ (symlink ("in.wav", dir.getChildFile ("link.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (link (dir.getChildFile ("in.wav").getFullPathName().toRawUTF8(), dir.getChildFile ("hard.wav").getFullPathName().toRawUTF8()), 0);
    const auto inputBytes = bytesOf (dir.getChildFile ("in.wav"));

    struct Case { const char* name; juce::StringArray args; const char* message; };
    const Case cases[] = {
        { "missing input", { "render", "nothing.wav", "out.wav" }, "no input file" },
        { "input that is not audio", { "render", "junk.wav", "out.wav" }, "not a WAV, AIFF or FLAC file" },
        { "input that is a folder", { "render", "folder.wav", "out.wav" }, "no input file" },
        { "more than two channels", { "render", "three.wav", "out.wav" }, "has 3 channels" },
        { "64-bit float WAV", { "render", "double.wav", "out.wav" }, "64-bit floating-point WAV is not supported" },
        { "64-bit float WAV, extensible", { "render", "double-extensible.wav", "out.wav" }, "64-bit floating-point WAV is not supported" },
        { "compressed WAV", { "render", "alaw.wav", "out.wav" }, "A-law WAV (format code 0x0006) is not supported" },
        { "unsupported output format", { "render", "in.wav", "out.mp3" }, "must be a .wav" },
        { "output in a missing folder", { "render", "in.wav", "nowhere/out.wav" }, "no folder" },
        { "output that is the input", { "render", "in.wav", "in.wav" }, "is the input file" },
        { "the input as ./", { "render", "in.wav", "./in.wav" }, "is the input file" },
        { "the input through its folder", { "render", "./in.wav", "../work/in.wav" }, "is the input file" },
        { "a symbolic link to the input", { "render", "in.wav", "link.wav" }, "is the input file" },
        { "a hard link to the input", { "render", "in.wav", "hard.wav" }, "is the input file" },
        { "32 bits in FLAC", { "render", "in.wav", "out.flac", "--bits", "32" }, "a FLAC file holds 16 or 24 bits, not 32; 32-bit floating point needs a .wav output" },
        { "8 bits in FLAC", { "render", "in.wav", "out.flac", "--bits", "8" }, "a FLAC file holds 16 or 24 bits, not 8" },
        { "32 bits in AIFF", { "render", "in.wav", "out.aiff", "--bits", "32" }, "an AIFF file holds 8, 16 or 24 bits, not 32" },
        { "unknown preset", { "render", "in.wav", "out.wav", "--preset", "NO SUCH PRESET" }, "no preset called" },
        { "preset file that is not a preset", { "render", "in.wav", "out.wav", "--preset", "other.xml" }, "is not a TORKA preset" },
        { "missing preset file", { "render", "in.wav", "out.wav", "--preset", "gone.xml" }, "no preset file" },
        { "unknown parameter", { "render", "in.wav", "out.wav", "--set", "volume=3" }, "no parameter called" },
        { "value that is not a number", { "render", "in.wav", "out.wav", "--set", "Heat=hot" }, "is not a number" },
        { "value with trailing text", { "render", "in.wav", "out.wav", "--set", "Heat=12abc" }, "is not a number" },
        { "value that is not finite", { "render", "in.wav", "out.wav", "--set", "Heat=nan" }, "is not a number" },
        { "value outside the range", { "render", "in.wav", "out.wav", "--set", "clipDrive1ID=31" }, "outside Heat" },
        { "switch that is not on or off", { "render", "in.wav", "out.wav", "--set", "Bypass=maybe" }, "not on or off" },
        { "bad block size", { "render", "in.wav", "out.wav", "--block", "0" }, "--block" },
        { "bad bit depth", { "render", "in.wav", "out.wav", "--bits", "20" }, "--bits" },
        { "setting without a value", { "render", "in.wav", "out.wav", "--set", "Heat" }, "ID=VALUE" },
        { "one file only", { "render", "in.wav" }, "needs an input file and an output file" },
        { "a batch option for one file", { "render", "in.wav", "out.wav", "--jobs", "2" }, "--jobs works with --out-dir DIR only" },
        { "plot into something not a PNG", { "plot", "curve.jpg" }, "must be a .png file" },
        { "plot at a rate out of range", { "plot", "curve.png", "--rate", "8000" }, "--rate needs a sample rate from 22050" },
        { "plot of an unknown preset", { "plot", "curve.png", "--preset", "NO SUCH PRESET" }, "no preset called" },
        { "plot without a picture", { "plot", "--csv", "numbers.csv" }, "plot needs a picture file" },
        { "unknown command", { "mangle" }, "unknown command" },
    };

    const auto before = filesIn (dir);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = torka (c.args);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        EXPECT_EQ (filesIn (dir), before) << "no output and no temporary file";
    }
    EXPECT_TRUE (bytesOf (dir.getChildFile ("in.wav")) == inputBytes) << "the input is untouched";
}

TEST_F (Cli, AnExistingOutputSurvivesAFailingRender)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("in.wav", material (2, 96000), 24));
    const auto out = dir.getChildFile ("out.wav");
    out.replaceWithText ("the previous render");

    auto run = torka ({ "render", "in.wav", "out.wav", "--preset", "NO SUCH PRESET" });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_EQ (out.loadFileAsString(), "the previous render");

    // The disk fills up half-way through writing (a 100 KB file size limit).
    run = torka ({ "render", "in.wav", "out.wav" }, "trap '' XFSZ; ulimit -f 200; ");
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.err.contains ("write")) << run.err;
    EXPECT_EQ (out.loadFileAsString(), "the previous render");
    EXPECT_EQ (filesIn (dir), juce::StringArray ({ "in.wav", "out.wav" }));

    run = torka ({ "render", "in.wav", "out.wav" });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (readAudio (out).samples.getNumSamples(), 96000);
}

TEST_F (Cli, PresetsAndParametersAreFoundAsTheBarNamesThem)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("in.wav", material (2, 9600), 32));
    const auto folder = home.presetFolder();
    folder.createDirectory();
    folder.getChildFile ("My Warm.xml").replaceWithText ("<TORKA><Parameter bodyID=\"30\"/></TORKA>");
    folder.getChildFile ("notes.xml").replaceWithText ("<OTHER/>");

    const auto listed = torka ({ "presets" });
    ASSERT_EQ (listed.exitCode, 0);
    juce::StringArray lines;
    lines.addLines (listed.out.trimEnd());
    EXPECT_EQ (lines[0], "INIT");
    EXPECT_EQ (lines[1], "Factory");
    EXPECT_EQ (lines[2], "  BOOST DETAILS");
    EXPECT_EQ (lines[11], "  WARM MASTER");
    EXPECT_EQ (lines[12], "User (" + folder.getFullPathName() + ")");
    EXPECT_EQ (lines[13], "  My Warm");
    EXPECT_EQ (lines.size(), 14);

    // Each name must bring its own values, under the settings given after it: the render
    // equals the processor's with exactly those values set directly.
    const auto input = readAudio (dir.getChildFile ("in.wav")).samples;
    const std::map<juce::String, float> settings { { "clipDrive1ID", 3.0f }, { "punchID", 0.5f } };
    const auto with = [&] (std::map<juce::String, float> values)
    {
        values.insert (settings.begin(), settings.end());
        return values;
    };
    struct Case { juce::String preset; std::map<juce::String, float> values; };
    const Case cases[] = {
        { "INIT", with ({}) },
        { "HOT AIR", with ({ { "air1ID", 8.58f } }) }, // its Heat is replaced by the setting
        { "hot air", with ({ { "air1ID", 8.58f } }) },
        { "My Warm", with ({ { "bodyID", 30.0f } }) },
        { folder.getChildFile ("My Warm.xml").getRelativePathFrom (dir), with ({ { "bodyID", 30.0f } }) },
    };

    std::vector<juce::AudioBuffer<float>> renders;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        const auto run = torka ({ "render", "in.wav", "out.wav", "--preset", c.preset, "--set", "Heat=3", "--set", "punchID=0.5", "--set", "bypass=off" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        renders.push_back (readAudio (dir.getChildFile ("out.wav")).samples);
        EXPECT_EQ (maxAbsDifference (renders.back(), processorRender (input, 48000.0, 512, withValues (c.values))), 0.0f);
    }
    EXPECT_GT (maxAbsDifference (renders[0], renders[1]), 0.01f) << "HOT AIR's Air is audible";
    EXPECT_GT (maxAbsDifference (renders[0], renders[3]), 0.01f) << "My Warm's Weight is audible";

    const auto info = torka ({ "info", "--rate", "96000" });
    ASSERT_EQ (info.exitCode, 0);
    for (const auto* text : { "inputID       Input   -30 to 20", "clipDrive1ID  Heat    0 to 30", "bypassID      Bypass  off, on",
                              "Latency at 96000 Hz: 4 samples" })
        EXPECT_TRUE (info.out.contains (text)) << text << "\n" << info.out;
}

TEST_F (Cli, EveryCommandAnswersHelpAndTheVersion)
{
    struct Case { juce::StringArray args; const char* answer; };
    const Case cases[] = {
        { { "--help" }, "torka render IN OUT" },
        { { "-h" }, "torka render IN OUT" },
        { { "help" }, "torka render IN OUT" },
        { { "--version" }, "torka " JucePlugin_VersionString },
        { { "render", "--help" }, "usage: torka render IN OUT [options]" },
        { { "render", "in.wav", "-h" }, "usage: torka render IN OUT [options]" },
        { { "help", "render" }, "usage: torka render IN OUT [options]" },
        { { "plot", "--help" }, "usage: torka plot OUT.png" },
        { { "presets", "--help" }, "usage: torka presets" },
        { { "info", "--help" }, "usage: torka info" },
        { { "demo-signal", "--help" }, "usage: torka demo-signal OUT" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = torka (c.args);
        EXPECT_EQ (run.exitCode, 0);
        EXPECT_TRUE (run.out.contains (c.answer)) << run.out;
        EXPECT_TRUE (run.err.isEmpty()) << run.err;
    }

    // The overview names every command and both ways to ask.
    const auto overview = torka ({ "--help" }).out;
    for (const auto* text : { "torka render IN OUT", "torka render IN... --out-dir DIR", "torka plot", "torka presets", "torka info",
                              "torka demo-signal", "--help", "torka COMMAND --help", "--version" })
        EXPECT_TRUE (overview.contains (text)) << text;

    const auto wrong = torka ({});
    EXPECT_EQ (wrong.exitCode, 2);
    EXPECT_TRUE (wrong.err.contains ("torka render IN OUT")) << "a mistake shows the usage";
}

TEST_F (Cli, AFileCutShortIsRenderedAsFarAsItGoesWithAWarning)
{
    struct Case { const char* file; int bits; };
    const Case cases[] = { { "short.wav", 24 }, { "short.aiff", 16 }, { "short32.wav", 32 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto audio = material (2, 48000);
        ASSERT_NO_FATAL_FAILURE (writeAudio (c.file, audio, c.bits));

        // The header still promises 48000 frames; the file holds 30240.
        const auto file = dir.getChildFile (c.file);
        auto bytes = bytesOf (file);
        const auto frameBytes = 2 * c.bits / 8;
        file.replaceWithData (bytes.getData(), bytes.getSize() - (size_t) (17760 * frameBytes));

        const auto run = torka ({ "render", c.file, "out.wav", "--bypass" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.err.contains (juce::String (c.file) + " is cut short: its header promises 1.00 s but it holds 0.63 s")) << run.err;

        const auto in = readAudio (file), out = readAudio (dir.getChildFile ("out.wav"));
        ASSERT_EQ (out.samples.getNumSamples(), 30240) << "no padding of silence";
        juce::AudioBuffer<float> held (2, 30240);
        for (int ch = 0; ch < 2; ++ch)
            held.copyFrom (ch, 0, in.samples, ch, 0, 30240);
        EXPECT_EQ (maxAbsDifference (held, out.samples), 0.0f);
    }
}

TEST_F (Cli, CtrlCOrSigtermStopsARenderAndLeavesNothingBehind)
{
    // Long enough, in single-sample blocks, to be caught in the middle on any machine.
    ASSERT_NO_FATAL_FAILURE (writeAudio ("long.wav", material (2, 48000 * 60), 16));
    ASSERT_NO_FATAL_FAILURE (writeAudio ("long2.wav", material (2, 48000 * 60, 5), 16));
    const auto inputs = filesIn (dir);

    struct Case { const char* name; int signal; juce::StringArray args; };
    const Case cases[] = {
        { "Ctrl-C, one file", SIGINT, { "render", "long.wav", "out.wav", "--block", "1" } },
        { "SIGTERM, one file", SIGTERM, { "render", "long.wav", "out.flac", "--block", "1" } },
        { "Ctrl-C, a batch", SIGINT, { "render", "long.wav", "long2.wav", "--out-dir", "out", "--jobs", "2", "--block", "1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto process = startTorka (c.args);
        ASSERT_NE (process, nullptr);

        // Signal once the output is being written.
        const auto writing = [&]
        {
            for (const auto& name : filesIn (dir, true))
                if (name.contains ("_temp"))
                    return true;
            return false;
        };
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        while (! writing() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);
        EXPECT_TRUE (writing()) << "the render had begun";
        process->signal (c.signal);

        ASSERT_TRUE (process->waitForExit (60000));
        ASSERT_NE (process->exitCode, -1) << "stopped by itself, not killed";
        EXPECT_EQ (process->exitCode, 128 + c.signal);
        EXPECT_TRUE (home.get().getChildFile ("stderr").loadFileAsString().contains ("stopped; nothing half-written is left"));
        EXPECT_EQ (filesIn (dir, true), inputs) << "no output and no temporary file";
        dir.getChildFile ("out").deleteRecursively();
    }
}
