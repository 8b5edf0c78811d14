// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end tests of torka render, presets, info and the help, on real files in a
// temporary folder.

#include "CliFixture.h"
#include "PresetLibrary.h"
#include "PresetManager.h"

#include <csignal>
#include <random>
#include <unistd.h>

using namespace torka::test;

namespace
{
// A WAV of 64-bit floating-point samples, which JUCE's reader does not take; as a plain
// float WAV or through WAVE_FORMAT_EXTENSIBLE. dataBytes, when given, is the data chunk's
// length instead of the frames'.
void writeWavHeaderAndData (const juce::File& file, int formatCode, int bits, bool extensible, int frames, int dataBytesGiven = -1,
                            juce::uint32 rate = 48000)
{
    // Stereo throughout, so a frame is 2 * bits / 8 bytes: 16 for 64-bit samples, 4 for 16-bit and
    // 2 for 8-bit.
    constexpr int channels = 2;
    const auto blockAlign = channels * bits / 8;
    // At -1 the length follows from the frames: 4000 frames of 16 bytes give 64000. A length that
    // is given, 0 included, wins over the frames; crumb.wav asks for 3 bytes, less than one 4-byte
    // frame.
    const auto dataBytes = dataBytesGiven >= 0 ? dataBytesGiven : frames * blockAlign;
    // The plain format chunk has 16 bytes; the extensible one adds the 24 written in the branch
    // below, 2 for the extra size and 22 for the extra fields.
    const auto fmtBytes = extensible ? 40 : 16;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // A RIFF length leaves out the eight bytes of its own header, so it counts WAVE, two chunk
    // headers of 8 bytes and their contents. For the plain 64-bit file that is 4 + 8 + 16 + 8 +
    // 64000 = 64036. A chunk added here must be added to this sum.
    out.writeInt (4 + 8 + fmtBytes + 8 + dataBytes);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (fmtBytes);
    // In the extensible form this field holds a marker, and the real format code moves to the
    // start of the sub-format below, so a reader that looks here alone cannot tell what the
    // samples are.
    out.writeShort ((short) (extensible ? 0xfffe : formatCode));
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    // The rate is unsigned because 3000000000 does not fit an int. The multiplication is unsigned
    // as well, so it wraps instead of overflowing: 3000000000 * 4 is stored as 3410065408.
    out.writeInt ((int) (rate * (juce::uint32) blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    if (extensible)
    {
        // The bytes of the extension that follow: 2 for the valid bits, 4 for the channel mask and
        // 16 for the sub-format, which is the 2-byte format code and the 14 bytes of guidTail.
        out.writeShort (22);
        out.writeShort ((short) bits);
        out.writeInt (3);
        const juce::uint8 guidTail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        out.writeShort ((short) formatCode);
        out.write (guidTail, sizeof (guidTail));
    }
    out.write ("data", 4);
    out.writeInt (dataBytes);
    // A given length is filled with that many bytes, so the chunk's header and its contents agree
    // and the file is not taken for one cut short.
    if (dataBytesGiven >= 0)
        out.writeRepeatedByte (1, (size_t) dataBytesGiven);
    else
        for (int i = 0; i < frames * channels; ++i)
            bits == 64 ? out.writeDouble (0.25 * std::sin (i * 0.01)) : out.writeByte ((char) (i & 0x7f));
    file.replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

// Even bypassed, a render goes through reading, blocks, writing and the choice of format, so
// equality here checks that path for these formats and depths without depending on the sound of
// the processing.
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
        // A rate other than writeAudio's default of 48000, so an output that fell back to 48000
        // would be noticed.
        ASSERT_NO_FATAL_FAILURE (writeAudio (c.file, material (c.channels, 30000), c.bits, 44100.0));
        const auto input = dir.getChildFile (c.file);
        const auto output = dir.getChildFile (juce::String ("out-") + c.file);
        // 333 does not divide 30000: 90 blocks make 29970 samples and 30 are left, so the length
        // does not end on a block boundary.
        const auto run = torka ({ "render", input.getFileName(), output.getFileName(), "--bypass", "--block", "333" });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        // The input is read back from its file rather than taken from material(), because writing
        // at 16 or 24 bits has already rounded the samples.
        const auto in = readAudio (input), out = readAudio (output);
        EXPECT_EQ (out.format, in.format);
        EXPECT_EQ (out.bits, in.bits);
        EXPECT_EQ (out.rate, 44100.0);
        ASSERT_EQ (out.samples.getNumChannels(), c.channels);
        ASSERT_EQ (out.samples.getNumSamples(), in.samples.getNumSamples());
        EXPECT_EQ (maxAbsDifference (in.samples, out.samples), 0.0f);
    }
}

// The reference comes from the plugin's processor, run inside this test at the same rate and block
// size and fed with the samples read from the same file, so a difference points to what the
// command does around the processor.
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
        // Set after the preset is loaded, as --set goes on top of --preset; the other way round,
        // the preset could put its own output level back.
        setRealValue (processor.treeState, "outputID", -3.0f);
    });

    ASSERT_EQ (rendered.samples.getNumSamples(), 48000);
    EXPECT_EQ (maxAbsDifference (rendered.samples, expected), 0.0f);
    // Two silent buffers would be equal as well, so the render must also have some level.
    EXPECT_GT (rendered.samples.getRMSLevel (0, 0, 48000), 0.01f);
}

TEST_F (Cli, KeepsFormatAndDepthUnlessTold)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("in.flac", material (1, 10000), 16, 96000.0));
    ASSERT_NO_FATAL_FAILURE (writeAudio ("float.wav", material (1, 10000), 32, 96000.0));

    struct Case { const char* input; const char* output; juce::StringArray extra; const char* format; int bits; const char* note; };
    // A depth given with --bits is used; without it the input's depth is carried over, even into
    // another format, as when the 16-bit FLAC becomes a 16-bit WAV. The fourth case writes over
    // float.wav with another 32-bit mono file at 96000 Hz, and it is this render that the last
    // case reads.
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
        // The summary reports the latency, yet the output above has exactly 10000 frames: the
        // delay must not lengthen the file.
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
    // Two ways to say the same thing: format code 3 with 64-bit samples, once in the plain field
    // and once behind the extensible marker. The cases below expect the same message for both.
    writeWavHeaderAndData (dir.getChildFile ("double.wav"), 3, 64, false, 4000);
    writeWavHeaderAndData (dir.getChildFile ("double-extensible.wav"), 3, 64, true, 4000);
    writeWavHeaderAndData (dir.getChildFile ("alaw.wav"), 6, 8, false, 4000);
    // symlink stores its text, which is resolved from the link's folder, so the bare name is
    // enough; link looks its source up from the current folder of this test process, so it gets
    // full paths.
    ASSERT_EQ (symlink ("in.wav", dir.getChildFile ("link.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (link (dir.getChildFile ("in.wav").getFullPathName().toRawUTF8(), dir.getChildFile ("hard.wav").getFullPathName().toRawUTF8()), 0);
    writeWavHeaderAndData (dir.getChildFile ("empty.wav"), 1, 16, false, 0);
    // Here 3 bytes are present where a 16-bit stereo frame takes 4. Together with empty.wav this
    // covers a chunk of no bytes and one that rounds down to no frames.
    writeWavHeaderAndData (dir.getChildFile ("crumb.wav"), 1, 16, false, 0, 3);
    writeWavHeaderAndData (dir.getChildFile ("3ghz.wav"), 1, 16, false, 4000, -1, 3000000000u);
    dir.getChildFile ("old.png").replaceWithText ("an earlier picture");
    // A second name for an existing picture: numbers written to old-link.csv would land in
    // old.png, though the two names have nothing in common.
    ASSERT_EQ (symlink ("old.png", dir.getChildFile ("old-link.csv").getFullPathName().toRawUTF8()), 0);
    const auto inputBytes = bytesOf (dir.getChildFile ("in.wav"));

    // Mistakes on the command line exit with 2, and say so in one line that points to the
    // help; problems with files, formats or the disk exit with 1.
    struct Case { const char* name; juce::StringArray args; const char* message; int code; };
    // The cases share one folder and must leave it unchanged, so they can stand in any order. Some
    // values sit just past a limit: clipDrive1ID goes from 0 to 30 and gets 31, --seconds stops at
    // 600 and gets 601. The demo case at 8000 Hz shows that the rate counts: 0.00005 s is 0.4 of a
    // sample there, though it would be 2.4 samples at 48000 Hz.
    const Case cases[] = {
        { "missing input", { "render", "nothing.wav", "out.wav" }, "no input file", 1 },
        { "input that is not audio", { "render", "junk.wav", "out.wav" }, "not a WAV, AIFF or FLAC file", 1 },
        { "input that is a folder", { "render", "folder.wav", "out.wav" }, "no input file", 1 },
        { "more than two channels", { "render", "three.wav", "out.wav" }, "has 3 channels", 1 },
        { "64-bit float WAV", { "render", "double.wav", "out.wav" }, "64-bit floating-point WAV is not supported", 1 },
        { "64-bit float WAV, extensible", { "render", "double-extensible.wav", "out.wav" }, "64-bit floating-point WAV is not supported", 1 },
        { "compressed WAV", { "render", "alaw.wav", "out.wav" }, "A-law WAV (format code 0x0006) is not supported", 1 },
        { "WAV with an empty data chunk", { "render", "empty.wav", "out.wav" }, "empty.wav holds no audio", 1 },
        { "WAV without one whole frame", { "render", "crumb.wav", "out.wav", "--bypass" }, "crumb.wav holds no audio", 1 },
        { "WAV claiming 3 GHz", { "render", "3ghz.wav", "out.wav" }, "a sample rate of 3000000000 Hz", 1 },
        { "unsupported output format", { "render", "in.wav", "out.mp3" }, "must be a .wav", 1 },
        { "output in a missing folder", { "render", "in.wav", "nowhere/out.wav" }, "no folder", 1 },
        { "output that is the input", { "render", "in.wav", "in.wav" }, "is the input file", 1 },
        { "the input as ./", { "render", "in.wav", "./in.wav" }, "is the input file", 1 },
        { "the input through its folder", { "render", "./in.wav", "../work/in.wav" }, "is the input file", 1 },
        { "a symbolic link to the input", { "render", "in.wav", "link.wav" }, "is the input file", 1 },
        { "a hard link to the input", { "render", "in.wav", "hard.wav" }, "is the input file", 1 },
        { "32 bits in FLAC", { "render", "in.wav", "out.flac", "--bits", "32" }, "a FLAC file holds 16 or 24 bits, not 32; 32-bit floating point needs a .wav output", 1 },
        { "8 bits in FLAC", { "render", "in.wav", "out.flac", "--bits", "8" }, "a FLAC file holds 16 or 24 bits, not 8", 1 },
        { "32 bits in AIFF", { "render", "in.wav", "out.aiff", "--bits", "32" }, "an AIFF file holds 8, 16 or 24 bits, not 32", 1 },
        { "unknown preset", { "render", "in.wav", "out.wav", "--preset", "NO SUCH PRESET" }, "no preset called", 2 },
        { "unknown user preset", { "render", "in.wav", "out.wav", "--preset", "user:NO SUCH PRESET" }, "no user preset called", 2 },
        { "preset file that is not a preset", { "render", "in.wav", "out.wav", "--preset", "other.xml" }, "is not a TORKA preset", 1 },
        { "missing preset file", { "render", "in.wav", "out.wav", "--preset", "gone.xml" }, "no preset file", 1 },
        { "unknown parameter", { "render", "in.wav", "out.wav", "--set", "volume=3" }, "no parameter called", 2 },
        { "value that is not a number", { "render", "in.wav", "out.wav", "--set", "Heat=hot" }, "is not a number", 2 },
        { "value with trailing text", { "render", "in.wav", "out.wav", "--set", "Heat=12abc" }, "is not a number", 2 },
        { "value that is not finite", { "render", "in.wav", "out.wav", "--set", "Heat=nan" }, "is not a number", 2 },
        { "value outside the range", { "render", "in.wav", "out.wav", "--set", "clipDrive1ID=31" }, "outside Heat", 2 },
        { "switch that is not on or off", { "render", "in.wav", "out.wav", "--set", "Bypass=maybe" }, "not on or off", 2 },
        { "bad block size", { "render", "in.wav", "out.wav", "--block", "0" }, "--block", 2 },
        { "block size as --block=", { "render", "in.wav", "out.wav", "--block=many" }, "--block needs a whole number", 2 },
        { "bad bit depth", { "render", "in.wav", "out.wav", "--bits", "20" }, "--bits", 2 },
        { "setting without a value", { "render", "in.wav", "out.wav", "--set", "Heat" }, "ID=VALUE", 2 },
        { "option without its value", { "render", "in.wav", "out.wav", "--preset" }, "--preset needs", 2 },
        { "value given to a switch", { "render", "in.wav", "out.wav", "--bypass=yes" }, "--bypass takes no value", 2 },
        { "unknown option", { "render", "in.wav", "out.wav", "--gain", "3" }, "unknown option --gain", 2 },
        { "unknown short option", { "render", "-x.wav", "out.wav" }, "a file whose name begins with - goes after --", 2 },
        { "one file only", { "render", "in.wav" }, "needs an input file and an output file", 2 },
        { "a file too many", { "render", "in.wav", "out.wav", "more.wav" }, "render takes one input and one output", 2 },
        { "a batch option for one file", { "render", "in.wav", "out.wav", "--jobs", "2" }, "--jobs works with --out-dir DIR only", 2 },
        { "plot into something not a PNG", { "plot", "curve.jpg" }, "must be a .png file", 1 },
        { "plot at a rate out of range", { "plot", "curve.png", "--rate", "8000" }, "--rate needs a sample rate from 22050", 2 },
        { "plot of an unknown preset", { "plot", "curve.png", "--preset", "NO SUCH PRESET" }, "no preset called", 2 },
        { "plot without a picture", { "plot", "--csv", "numbers.csv" }, "plot needs a picture file", 2 },
        { "plot of two pictures", { "plot", "a.png", "b.png" }, "plot takes one picture file", 2 },
        { "plot's numbers into its picture", { "plot", "curve.png", "--csv", "curve.png" }, "is the picture file", 1 },
        { "plot's numbers into its picture, spelt otherwise", { "plot", "curve.png", "--csv=../work/./curve.png" }, "is the picture file", 1 },
        { "plot's numbers into a link to its picture", { "plot", "old.png", "--csv", "old-link.csv" }, "is the picture file", 1 },
        { "presets with an argument", { "presets", "all" }, "presets takes no arguments", 2 },
        { "info with an unknown option", { "info", "--rate", "48000", "--verbose" }, "unknown option --verbose", 2 },
        { "info at a rate no host runs", { "info", "--rate", "0.001" }, "--rate needs a sample rate from 8000 to 384000 Hz", 2 },
        { "info at too high a rate", { "info", "--rate", "1000000" }, "--rate needs a sample rate from 8000 to 384000 Hz", 2 },
        { "demo too long", { "demo-signal", "demo.wav", "--seconds", "601" }, "--seconds needs a length up to 600", 2 },
        { "demo shorter than one sample", { "demo-signal", "demo.wav", "--seconds", "0.00001" }, "shorter than one sample", 2 },
        { "demo shorter than one sample at its rate", { "demo-signal", "demo.wav", "--rate", "8000", "--seconds", "0.00005" }, "shorter than one sample", 2 },
        { "help on an unknown command", { "help", "mangle" }, "no command called mangle", 2 },
        { "help on a command, and more", { "help", "render", "extra" }, "help takes one command name", 2 },
        { "the version, and more", { "--version", "extra" }, "--version takes no arguments", 2 },
        { "unknown command", { "mangle" }, "unknown command", 2 },
    };

    // Taken once the inputs and links are in place, so a file that a case adds to this folder or
    // removes from it shows in the comparison.
    const auto before = filesIn (dir);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = torka (c.args);
        EXPECT_EQ (run.exitCode, c.code);
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        // Command line mistakes are held to a stricter form. trimEnd removes the closing newline,
        // so a newline still found means a second line.
        if (c.code == 2)
        {
            EXPECT_EQ (run.err.trimEnd().indexOfChar ('\n'), -1) << "one line: " << run.err;
            EXPECT_TRUE (run.err.trimEnd().endsWith ("--help")) << "points to the help: " << run.err;
        }
        EXPECT_EQ (filesIn (dir), before) << "no output and no temporary file";
    }
    // Several cases aim their output at in.wav by another path or through a link; the exit status
    // alone would not show whether the file had been opened and emptied first.
    EXPECT_TRUE (bytesOf (dir.getChildFile ("in.wav")) == inputBytes) << "the input is untouched";
    EXPECT_EQ (dir.getChildFile ("old.png").loadFileAsString(), "an earlier picture");
}

TEST_F (Cli, AnExistingOutputSurvivesAFailingRender)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("in.wav", material (2, 96000), 24));
    const auto out = dir.getChildFile ("out.wav");
    out.replaceWithText ("the previous render");

    // This failure is a mistake on the command line; the next one comes with writing under way,
    // which is harder on the file already there.
    auto run = torka ({ "render", "in.wav", "out.wav", "--preset", "NO SUCH PRESET" });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_EQ (out.loadFileAsString(), "the previous render");

    // The disk fills up half-way through writing (a 100 KB file size limit).
    run = torka ({ "render", "in.wav", "out.wav" }, "trap '' XFSZ; ulimit -f 200; ");
    // 96000 frames of 24-bit stereo are 576000 bytes, well over the limit. The shell ignores
    // SIGXFSZ and torka inherits that, so a write past the limit returns an error instead of
    // ending the process by the signal, and the command can report it and clear up.
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.err.contains ("write")) << run.err;
    EXPECT_EQ (out.loadFileAsString(), "the previous render");
    EXPECT_EQ (filesIn (dir), juce::StringArray ({ "in.wav", "out.wav" }));

    // The same command succeeds without the limit, which shows that the limit caused the failure
    // above, and the new render replaces the old text.
    run = torka ({ "render", "in.wav", "out.wav" });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (readAudio (out).samples.getNumSamples(), 96000);
}

TEST_F (Cli, PresetsAndParametersAreFoundAsTheBarNamesThem)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("in.wav", material (2, 9600), 32));
    const auto folder = home.presetFolder();
    folder.createDirectory();
    // This preset names one parameter. The values compared further down set just that one, so the
    // rest are taken to stay at their defaults.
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
    // The same values as the --set arguments in the loop, under their IDs; Heat is the shown name
    // of clipDrive1ID. Change them in both places.
    const std::map<juce::String, float> settings { { "clipDrive1ID", 3.0f }, { "punchID", 0.5f } };
    const auto with = [&] (std::map<juce::String, float> values)
    {
        // insert keeps a key that is already there, so a case must not list clipDrive1ID or
        // punchID: its value would win over the setting, the opposite of what the command does.
        values.insert (settings.begin(), settings.end());
        return values;
    };
    struct Case { juce::String preset; std::map<juce::String, float> values; };
    // The two spellings of HOT AIR show that case does not matter in a name, and the last case
    // gives the preset as a path relative to the folder torka runs in.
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
        // bypass=off must change nothing, as the reference does not set that parameter. out.wav is
        // written over on each pass, so the samples are kept in renders for the comparisons after
        // the loop.
        const auto run = torka ({ "render", "in.wav", "out.wav", "--preset", c.preset, "--set", "Heat=3", "--set", "punchID=0.5", "--set", "bypass=off" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        renders.push_back (readAudio (dir.getChildFile ("out.wav")).samples);
        EXPECT_EQ (maxAbsDifference (renders.back(), processorRender (input, 48000.0, 512, withValues (c.values))), 0.0f);
    }
    // The indexes are positions in the cases above: 0 is INIT, 1 HOT AIR and 3 My Warm. Without
    // these checks, values that had no effect in the command or in the reference would pass.
    EXPECT_GT (maxAbsDifference (renders[0], renders[1]), 0.01f) << "HOT AIR's Air is audible";
    EXPECT_GT (maxAbsDifference (renders[0], renders[3]), 0.01f) << "My Warm's Weight is audible";

    const auto info = torka ({ "info", "--rate", "96000" });
    ASSERT_EQ (info.exitCode, 0);
    // The spacing is part of the match, so a change of column widths in the listing needs these
    // strings changed too.
    for (const auto* text : { "inputID       Input   -30 to 20", "clipDrive1ID  Heat    0 to 30", "bypassID      Bypass  off, on",
                              "Latency at 96000 Hz: 4 samples" })
        EXPECT_TRUE (info.out.contains (text)) << text << "\n" << info.out;

    // The LV2 ports' symbols name the parameters too, as scripts for LV2 hosts know them.
    ASSERT_EQ (torka ({ "render", "in.wav", "by-id.wav", "--set", "bodyID=8", "--set", "clipDrive1ID=6", "--set", "air1ID=2" }).exitCode, 0);
    // The same three values, with body for bodyID and air1 for air1ID. Equal bytes show that both
    // names reach the same parameter.
    const auto bySymbol = torka ({ "render", "in.wav", "by-symbol.wav", "--set", "body=8", "--set", "clipDrive1=6", "--set", "air1=2" });
    ASSERT_EQ (bySymbol.exitCode, 0) << bySymbol.err;
    EXPECT_TRUE (bytesOf (dir.getChildFile ("by-id.wav")) == bytesOf (dir.getChildFile ("by-symbol.wav")));
    // body is set as well, so a bypass that was ignored would show in the samples. The input holds
    // 32-bit floats, so no rounding stands in the way of an exact match.
    const auto bypassed = torka ({ "render", "in.wav", "bypassed.wav", "--set", "body=8", "--set", "bypass=on" });
    ASSERT_EQ (bypassed.exitCode, 0) << bypassed.err;
    EXPECT_EQ (maxAbsDifference (readAudio (dir.getChildFile ("bypassed.wav")).samples, input), 0.0f) << "bypass=on bypasses";
}

TEST_F (Cli, EveryCommandAnswersHelpAndTheVersion)
{
    struct Case { juce::StringArray args; const char* answer; };
    // No in.wav exists in this test, so the case with in.wav and -h shows that a request for help
    // wins over the files named. The version is joined to its text at compile time and so follows
    // the build.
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

    // With no command at all the usage comes as an error, on standard error with status 2; help
    // that was asked for goes to standard output with status 0.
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
        // Bytes of a stereo frame: 6 at 24 bits, 4 at 16 and 8 at 32.
        const auto frameBytes = 2 * c.bits / 8;
        // 17760 whole frames come off the end, 106560 bytes at 24 bits, which leaves 48000 - 17760
        // = 30240 frames, or 0.63 s. This relies on the samples being the last thing in the file;
        // a chunk after them would be cut instead.
        file.replaceWithData (bytes.getData(), bytes.getSize() - (size_t) (17760 * frameBytes));

        const auto run = torka ({ "render", c.file, "out.wav", "--bypass" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.err.contains (juce::String (c.file) + " is cut short: its header promises 1.00 s but it holds 0.63 s")) << run.err;

        // What is read from the cut file may be longer than what it holds, so the first 30240
        // frames are copied out before the comparison.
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
        // startTorka returns while the command is still running and sends its output and errors to
        // files in HOME, outside dir, so they do not turn up in the listings compared below.
        const auto process = startTorka (c.args);
        ASSERT_NE (process, nullptr);

        // Signal once the output is being written.
        const auto writing = [&]
        {
            // An unfinished output is recognised by _temp in its name, and the search goes into
            // subfolders because the batch writes to out/. If torka named its temporary files
            // otherwise, this would stay false and the test would fail after 60 s.
            for (const auto& name : filesIn (dir, true))
                if (name.contains ("_temp"))
                    return true;
            return false;
        };
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        while (! writing() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);
        // The loop also ends at its deadline, and a signal sent before anything is written would
        // prove nothing about clearing up.
        EXPECT_TRUE (writing()) << "the render had begun";
        process->signal (c.signal);

        ASSERT_TRUE (process->waitForExit (60000));
        ASSERT_NE (process->exitCode, -1) << "stopped by itself, not killed";
        // The status a shell gives for a signal: 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for
        // SIGTERM.
        EXPECT_EQ (process->exitCode, 128 + c.signal);
        EXPECT_TRUE (home.get().getChildFile ("stderr").loadFileAsString().contains ("stopped; nothing half-written is left"));
        EXPECT_EQ (filesIn (dir, true), inputs) << "no output and no temporary file";
        // The listing holds files and not folders, so an out/ left empty passes the check above;
        // it is removed so that it cannot affect a case added later.
        dir.getChildFile ("out").deleteRecursively();
    }
}

// A signal that comes once the output is in place (here SIGPIPE, as the summary line goes
// into a pipe whose reader has gone) leaves the new output and says so, with 0.
TEST_F (Cli, ASignalAfterTheOutputIsWrittenLeavesItAndSaysSo)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("in.wav", material (2, 48000), 24));
    // The reference: the same settings rendered under another name, with a reader that stays.
    ASSERT_EQ (torka ({ "render", "in.wav", "expected.wav", "--preset", "HOT TAPE" }).exitCode, 0);
    dir.getChildFile ("out.wav").replaceWithText ("an earlier output");

    // `true` is gone long before torka, which has a second of audio to render, writes its summary.
    ChildProcess::Options options;
    options.workingDirectory = dir;
    // Bash is needed for PIPESTATUS. Its first element is torka's own status, where the pipeline's
    // would be that of true, 0 whatever torka did.
    const auto run = ChildProcess::run ({ "/bin/bash", "-c", "\"$0\" \"$@\" | true; exit ${PIPESTATUS[0]}", TORKA_CLI,
                                          "render", "in.wav", "out.wav", "--preset", "HOT TAPE" },
                                        options, 300000);
    EXPECT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (run.errors.contains ("SIGPIPE came after the output was written whole; it stays")) << run.errors;
    // The two messages exclude each other: this one belongs to a render that was stopped and
    // cleared away, and would be untrue with the new output in place.
    EXPECT_FALSE (run.errors.contains ("nothing half-written is left")) << run.errors;
    EXPECT_TRUE (bytesOf (dir.getChildFile ("out.wav")) == bytesOf (dir.getChildFile ("expected.wav"))) << "the new render is in place";
}

TEST_F (Cli, OptionsTakeTheirValuesWithAnEqualsSignAndDoubleDashEndsThem)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("in.wav", material (2, 20000), 24));
    ASSERT_NO_FATAL_FAILURE (writeAudio ("-x.wav", material (2, 20000), 24));

    auto run = torka ({ "render", "in.wav", "spaced.wav", "--set", "Heat=12", "--preset", "HOT TAPE", "--block", "256", "--set", "outputID=-3" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The option's name ends at the first equals sign and the rest of the word is its value, so
    // --set=Heat=12 means --set with Heat=12. The options keep the order of the spaced form, so
    // the two files can be compared byte for byte.
    run = torka ({ "render", "in.wav", "joined.wav", "--set=Heat=12", "--preset=HOT TAPE", "--block=256", "--set=outputID=-3" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (bytesOf (dir.getChildFile ("spaced.wav")) == bytesOf (dir.getChildFile ("joined.wav")));

    // After "--" every word is a file, even one that looks like an option.
    run = torka ({ "render", "--bypass", "--", "-x.wav", "-y.wav" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (maxAbsDifference (readAudio (dir.getChildFile ("-x.wav")).samples, readAudio (dir.getChildFile ("-y.wav")).samples), 0.0f);
    run = torka ({ "render", "-x.wav", "--out-dir", "batch", "--suffix=-z", "in.wav" });
    EXPECT_EQ (run.exitCode, 2) << "before --, -x.wav is an option";
    EXPECT_TRUE (run.err.contains ("a file whose name begins with - goes after --")) << run.err;
    run = torka ({ "render", "--out-dir=batch", "--suffix=-z", "--", "-x.wav", "in.wav" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The suffix may begin with a dash too. -x.wav keeps its own dash, and the list starts with it
    // because a dash sorts before letters.
    EXPECT_EQ (filesIn (dir.getChildFile ("batch")), juce::StringArray ({ "-x-z.wav", "in-z.wav" }));
}

TEST_F (Cli, AFlacFileCutShortIsRenderedAsFarAsItDecodesWithAWarning)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("whole.flac", material (2, 48000), 16));
    const auto audio = readAudio (dir.getChildFile ("whole.flac")).samples;
    const auto bytes = bytesOf (dir.getChildFile ("whole.flac"));

    // Cut in the middle of a frame, and on no particular boundary.
    for (const auto fraction : { 0.6, 0.35 })
    {
        SCOPED_TRACE (fraction);
        dir.getChildFile ("short.flac").replaceWithData (bytes.getData(), (size_t) ((double) bytes.getSize() * fraction));
        const auto run = torka ({ "render", "short.flac", "out.flac", "--bypass" });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto out = readAudio (dir.getChildFile ("out.flac"));
        // FLAC frames vary in size, so a share of the bytes gives only roughly that share of the
        // samples. The limits allow 8192 either way: for 0.6, which is 28800 samples, the count
        // must lie between 20608 and 36992.
        const auto held = out.samples.getNumSamples();
        EXPECT_GT (held, (int) (48000 * fraction) - 8192) << "as far as it decodes";
        EXPECT_LT (held, (int) (48000 * fraction) + 8192);
        // The seconds expected in the warning are worked out from the output's own length, so the
        // message and the file must agree.
        EXPECT_TRUE (run.err.contains ("short.flac is cut short: its header promises 1.00 s but it holds "
                                       + juce::String (held / 48000.0, 2) + " s")) << run.err;

        // Exactly the audio that is there, with no silence made up.
        juce::AudioBuffer<float> expected (2, held);
        for (int ch = 0; ch < 2; ++ch)
            expected.copyFrom (ch, 0, audio, ch, 0, held);
        EXPECT_EQ (maxAbsDifference (expected, out.samples), 0.0f);
    }

    // A whole file is not called short.
    const auto run = torka ({ "render", "whole.flac", "out.flac", "--bypass" });
    // The control for the cuts above: reaching the proper end of the audio must not raise the
    // warning.
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << run.err;
    EXPECT_EQ (readAudio (dir.getChildFile ("out.flac")).samples.getNumSamples(), 48000);
}

// Damage inside a file never shifts the audio after it. A FLAC file with a hole (bytes
// overwritten in its middle: libFLAC loses those frames and finds the next ones) or with
// audio that does not match its MD5 signature is refused, with the span named. WAV and
// AIFF samples have no check: damage there is rendered in its place, and everything
// else stays where it was.
TEST_F (Cli, DamageInsideAFileNeverShiftsWhatFollows)
{
    constexpr int length = 48000 * 4;
    // Changes count bytes from offset on and saves the result under another name, so the source
    // stays whole for comparison. XOR with a value other than 0 alters each byte it meets, where
    // writing a constant could leave some as they were.
    const auto overwrite = [&] (const char* from, const char* to, size_t offset, size_t count, juce::uint8 with)
    {
        auto bytes = bytesOf (dir.getChildFile (from));
        for (size_t i = offset; i < offset + count && i < bytes.getSize(); ++i)
            static_cast<juce::uint8*> (bytes.getData())[i] ^= with;
        dir.getChildFile (to).replaceWithData (bytes.getData(), bytes.getSize());
    };

    ASSERT_NO_FATAL_FAILURE (writeAudio ("whole.flac", material (2, length), 16));
    const auto flacSize = bytesOf (dir.getChildFile ("whole.flac")).getSize();
    // The hole lies in the middle, far from the header, so the file still opens and there is audio
    // on both sides of the loss.
    overwrite ("whole.flac", "holed.flac", flacSize / 2, 2000, 0x5a);
    // The 4-byte fLaC marker and the 4-byte block header make 8, and the signature starts 18 bytes
    // into STREAMINFO. The audio itself stays intact, so nothing but the signature can give this
    // file away.
    overwrite ("whole.flac", "signed.flac", 8 + 18, 1, 0xff); // the first byte of STREAMINFO's MD5
    dir.getChildFile ("out.wav").replaceWithText ("an earlier output");

    struct Refused { const char* file; const char* message; };
    for (const auto& c : { Refused { "holed.flac", "holed.flac is damaged: samples " },
                           Refused { "signed.flac", "signed.flac is damaged: its audio does not match the MD5 signature" } })
    {
        SCOPED_TRACE (c.file);
        const auto run = torka ({ "render", c.file, "out.wav", "--bypass" });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        // An MD5 over the whole audio can be checked only once all of it has been decoded, so the
        // refusal may come late; the earlier output must still be there.
        EXPECT_EQ (dir.getChildFile ("out.wav").loadFileAsString(), "an earlier output");
    }

    for (const auto* format : { "wav", "aiff" })
    {
        SCOPED_TRACE (format);
        const auto whole = juce::String ("whole.") + format, holed = juce::String ("holed.") + format;
        ASSERT_NO_FATAL_FAILURE (writeAudio (whole, material (2, length), 16));
        // At 16 bits, 192000 stereo frames take 768000 bytes, so half the file's size falls well
        // inside the samples and the header is not hit.
        overwrite (whole.toRawUTF8(), holed.toRawUTF8(), bytesOf (dir.getChildFile (whole)).getSize() / 2, 2000, 0x5a);
        const auto out = juce::String ("out.") + format;
        const auto run = torka ({ "render", holed, out, "--bypass" });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto original = readAudio (dir.getChildFile (whole)).samples;
        const auto rendered = readAudio (dir.getChildFile (out)).samples;
        ASSERT_EQ (rendered.getNumSamples(), length);
        // What differs is the 500 frames (2000 bytes of 16-bit stereo) that were overwritten.
        int first = length, last = -1;
        // first starts at the length and last at -1, so if nothing differs last stays below first
        // and the check that the damage is there fails.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                if (rendered.getSample (ch, i) != original.getSample (ch, i))
                {
                    first = juce::jmin (first, i);
                    last = juce::jmax (last, i);
                }
        EXPECT_GE (last, first) << "the damage is there";
        // 2000 bytes over 4-byte frames touch 500 frames, or 501 if they start inside one, so the
        // distance is at most 500. Audio moved by even one frame would go on differing far beyond
        // that.
        EXPECT_LE (last - first, 501) << "and nowhere else: nothing after it moved";
    }
}

TEST_F (Cli, AFileIsTakenForWhatItHoldsWhateverItsName)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("real.wav", material (2, 12000), 24));
    ASSERT_NO_FATAL_FAILURE (writeAudio ("real.aiff", material (1, 12000, 9), 16));
    // Copies under the wrong extension; the correctly named originals stay as references for the
    // samples.
    dir.getChildFile ("real.wav").copyFileTo (dir.getChildFile ("wav.flac"));
    dir.getChildFile ("real.aiff").copyFileTo (dir.getChildFile ("aiff.wav"));

    struct Case { const char* input; const char* output; const char* real; const char* writtenAs; const char* note; };
    // With the same extension on input and output, the input's real format wins over both names.
    // An extension that differs from the input's is a request, so asked.aiff really becomes an
    // AIFF file.
    const Case cases[] = {
        { "wav.flac", "out.flac", "real.wav", "WAV file", "wav.flac is a WAV file, whatever its name says; out.flac is written as WAV too, under the name asked for" },
        { "aiff.wav", "out.wav", "real.aiff", "AIFF file", "aiff.wav is an AIFF file, whatever its name says; out.wav is written as AIFF too" },
        { "wav.flac", "asked.aiff", "real.wav", "AIFF file", "wav.flac is a WAV file, whatever its name says" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input + juce::String (" -> ") + c.output);
        const auto run = torka ({ "render", c.input, c.output, "--bypass" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.err.contains (c.note)) << run.err;

        // Read under a name that says what it is.
        const auto copy = dir.getChildFile (juce::String ("check") + (juce::String (c.writtenAs) == "WAV file" ? ".wav" : ".aiff"));
        dir.getChildFile (c.output).copyFileTo (copy);
        const auto in = readAudio (dir.getChildFile (c.real)), out = readAudio (copy);
        EXPECT_EQ (out.format, c.writtenAs);
        EXPECT_EQ (out.bits, in.bits);
        EXPECT_EQ (maxAbsDifference (in.samples, out.samples), 0.0f);
        copy.deleteFile();
    }

    // In a batch, the output keeps the input's name and its real format.
    const auto run = torka ({ "render", "wav.flac", "--out-dir", "batch" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.contains ("wav.flac is a WAV file, whatever its name says; wav.flac is written as WAV too")) << run.err;
    // A WAV file begins with the letters RIFF and a FLAC file with fLaC, so the first four bytes
    // settle which was written under the .flac name.
    EXPECT_TRUE (bytesOf (dir.getChildFile ("batch/wav.flac")).toString().startsWith ("RIFF"));
}

namespace
{
// A stereo 32-bit integer WAV whose samples use all 32 bits.
void writeInt32Wav (const juce::File& file, int frames)
{
    juce::MemoryOutputStream out;
    // Two channels of 4 bytes make 8 per frame, the number that returns in the byte rate and the
    // frame size below.
    const auto dataBytes = frames * 8;
    out.write ("RIFF", 4);
    // 4 for WAVE, 24 for the format chunk with its header and 8 for the data chunk's header: 24000
    // frames give 36 + 192000 = 192036.
    out.writeInt (4 + 24 + 8 + dataBytes);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (48000);
    out.writeInt (48000 * 8);
    out.writeShort (8);
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    juce::Random random (32);
    // Random values under a slow sine, at most half of full scale. Setting the lowest bit makes
    // the numbers odd, and a float, with 24 significant bits, cannot hold a large odd integer: a
    // detour through floats would change samples, which the bit comparison in the test then shows.
    for (int i = 0; i < frames * 2; ++i)
        out.writeInt ((int) ((double) random.nextInt() * 0.5 * std::sin (i * 0.001)) | 1);
    file.replaceWithData (out.getData(), out.getDataSize());
}

// What another program makes of a file: its output and errors together.
juce::String runTool (const juce::StringArray& command)
{
    // No working folder is given, so callers pass full paths. The status goes in front of the
    // text, so one comparison with "exit 0" and a newline checks success and silence together.
    const auto result = ChildProcess::run (command, {}, 60000);
    return "exit " + juce::String (result.exitCode) + "\n" + result.output + result.errors;
}
} // namespace

TEST_F (Cli, WavOutputsFollowTheFormatsRulesAsOtherReadersSeeThem)
{
    for (const auto* tool : { "sox", "sndfile-info" })
        ASSERT_TRUE (ChildProcess::isOnPath (tool)) << tool << " (scripts/lib.sh installs it)";

    writeInt32Wav (dir.getChildFile ("int32.wav"), 24000);
    ASSERT_NO_FATAL_FAILURE (writeAudio ("float.wav", material (2, 24000), 32));
    ASSERT_NO_FATAL_FAILURE (writeAudio ("in24.wav", material (2, 24000), 24));

    struct Case { const char* name; juce::StringArray args; const char* output; const char* format; int fmtBytes; int bits; bool fact; };
    // A 32-bit integer input stays integer when no depth is asked for, even when it is processed,
    // while --bits 32 asks for floats. The other columns follow: 16 bytes and no fact chunk for
    // PCM, 18 bytes and a fact chunk for floats.
    const Case cases[] = {
        { "32-bit integers, bypassed", { "render", "int32.wav", "a.wav", "--bypass" }, "a.wav", "0x1 => WAVE_FORMAT_PCM", 16, 32, false },
        { "32-bit integers, processed", { "render", "int32.wav", "b.wav", "--set", "Heat=6" }, "b.wav", "0x1 => WAVE_FORMAT_PCM", 16, 32, false },
        { "32-bit integers, --bits 32", { "render", "int32.wav", "c.wav", "--bits", "32" }, "c.wav", "0x3 => WAVE_FORMAT_IEEE_FLOAT", 18, 32, true },
        { "floats", { "render", "float.wav", "d.wav", "--set", "Heat=6", "--set", "Output=-12" }, "d.wav", "0x3 => WAVE_FORMAT_IEEE_FLOAT", 18, 32, true },
        { "24 bits", { "render", "in24.wav", "e.wav" }, "e.wav", "0x1 => WAVE_FORMAT_PCM", 16, 24, false },
        { "16 bits asked for", { "render", "in24.wav", "f.wav", "--bits", "16" }, "f.wav", "0x1 => WAVE_FORMAT_PCM", 16, 16, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = torka (c.args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto path = dir.getChildFile (c.output).getFullPathName();

        const auto info = runTool ({ "sndfile-info", path });
        EXPECT_TRUE (info.startsWith ("exit 0")) << info;
        EXPECT_TRUE (info.contains ("fmt  : " + juce::String (c.fmtBytes) + "\n")) << info;
        EXPECT_TRUE (info.contains (c.format)) << info;
        EXPECT_TRUE (info.contains ("Bit Width     : " + juce::String (c.bits) + "\n")) << info;
        // Compared with c.fact rather than just looked for, so a fact chunk in a PCM file fails as
        // well. The chunk has 4 bytes and must give the frame count, 24000.
        EXPECT_EQ (info.contains ("fact : 4\n  frames  : 24000\n"), c.fact) << info;
        EXPECT_FALSE (info.contains ("Should") || info.contains ("***")) << "no complaint: " << info;

        // With -n sox writes no file: it reads the input and discards it, and whatever it has to
        // say lands in the string.
        const auto sox = runTool ({ "sox", path, "-n" });
        EXPECT_EQ (sox, "exit 0\n") << "sox reads it without a warning";
        EXPECT_TRUE (runTool ({ "sox", "--i", "-s", path }).contains ("24000")) << "frames, as sox counts them";
    }

    // Bypassed, the 32-bit integers come back bit for bit, as sox reads them.
    const auto raw = [&] (const char* name)
    {
        // Raw output has no header, so the comparisons below are of samples alone.
        const auto target = dir.getChildFile (juce::String (name) + ".raw");
        runTool ({ "sox", dir.getChildFile (name).getFullPathName(), "-t", "raw", target.getFullPathName() });
        return bytesOf (target);
    };
    const auto in = raw ("int32.wav");
    // 24000 frames of 8 bytes, 192000 in all. Without this, two failed conversions would leave two
    // empty blocks that count as equal.
    EXPECT_EQ (in.getSize(), (size_t) 24000 * 8);
    EXPECT_TRUE (raw ("a.wav") == in);
    EXPECT_FALSE (raw ("b.wav") == in) << "Heat changes them";
}

TEST_F (Cli, EverySignalOnceOrTwiceInQuickSuccessionLeavesNothingHalfWritten)
{
    // One long file for single renders; a folder of shorter ones for a batch on every core.
    ASSERT_NO_FATAL_FAILURE (writeAudio ("long.wav", material (2, 48000 * 20), 16));
    dir.getChildFile ("batch").createDirectory();
    for (int i = 0; i < 6; ++i)
        ASSERT_NO_FATAL_FAILURE (writeAudio ("batch/t" + juce::String (i) + ".wav", material (2, 48000 * 4, 10 + i), 16));
    const auto inputs = filesIn (dir, true);
    // No --jobs, so the number is left to the command. Small blocks slow the renders down, which
    // gives the signals more time to fall into them.
    const auto batchArgs = juce::StringArray { "render", "batch", "--out-dir", "out", "--block", "16" };

    // How long the batch takes, so that the signals can fall anywhere in it.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_EQ (torka (batchArgs).exitCode, 0);
    const auto batchMs = juce::Time::getMillisecondCounterHiRes() - started;
    dir.getChildFile ("out").deleteRecursively();

    // The seed changes from run to run, so the signals meet different moments over time, and the
    // trace prints it with a failure so that the same delays can be drawn again.
    const auto seed = (unsigned) juce::Time::currentTimeMillis();
    std::mt19937 random (seed);
    SCOPED_TRACE ("random moments from seed " + juce::String (seed));

    const auto temporaryFiles = [&]
    {
        juce::StringArray found;
        for (const auto& name : filesIn (dir, true))
            if (name.contains ("_temp"))
                found.add (name);
        return found;
    };

    const int signals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE };
    for (const auto batch : { false, true })
        for (size_t s = 0; s < std::size (signals); ++s)
            // Once; twice at once; or a different second signal 5 or 20 ms after torka says
            // it is handling the first. (Two different signals sent before it gets a core
            // reach it together, and it cannot tell which was first.)
            for (const auto gapMs : { -2, -1, 5, 20 })
            {
                // gapMs picks the kind of case: -2 sends one signal, -1 the same one twice at
                // once, 5 and 20 the next one in the list after a pause. The remainder wraps
                // round, so SIGPIPE is followed by SIGINT. With two modes and five signals that
                // makes 2 * 5 * 4 = 40 cases.
                const auto first = signals[s], second = gapMs == -1 ? first : signals[(s + 1) % std::size (signals)];
                SCOPED_TRACE (juce::String (batch ? "batch" : "one file") + ", signal " + juce::String (first)
                              + (gapMs == -2 ? juce::String() : ", then " + juce::String (second) + " " + juce::String (juce::jmax (0, gapMs)) + " ms later"));

                // An output from before, which must not be touched unless replaced whole.
                const auto previous = dir.getChildFile (batch ? "out/t0.wav" : (s % 2 == 0 ? "out.wav" : "out.flac"));
                // Single renders alternate between WAV and FLAC with the signal's position, so
                // both kinds of output are interrupted. In a batch the earlier file stands where
                // the output of t0.wav belongs.
                previous.getParentDirectory().createDirectory();
                previous.replaceWithText ("an earlier render");
                const auto args = batch ? batchArgs : juce::StringArray { "render", "long.wav", previous.getFileName(), "--block", "4" };

                const auto handlingFirst = [&]
                {
                    // startTorka deletes the old stderr file before it starts the command, so this
                    // cannot match the text of an earlier run.
                    return home.get().getChildFile ("stderr").loadFileAsString().contains (": stopping, removing what is half-written");
                };
                std::unique_ptr<ChildProcess> process;
                auto maximumDelay = batch ? juce::jmax (50.0, batchMs * 0.8) : 300.0;
                // The render may finish before the signal is sent, so there are up to six tries,
                // with the longest delay halved each time: for one file 300, 150, 75, 37.5, 18.75
                // and 9.375 ms.
                for (int attempt = 0; attempt < 6 && process == nullptr; ++attempt, maximumDelay /= 2)
                {
                    process = startTorka (args);
                    ASSERT_NE (process, nullptr);
                    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
                    // The delay is counted from the first temporary file, when writing has begun,
                    // and not from the start of the process. waitForExit (0) asks whether the
                    // command has ended without waiting, so a command that fails early does not
                    // hold the loop until its deadline.
                    while (temporaryFiles().isEmpty() && ! process->waitForExit (0) && juce::Time::getMillisecondCounter() < deadline)
                        juce::Thread::sleep (1);
                    juce::Thread::sleep (std::uniform_int_distribution<int> (0, (int) maximumDelay) (random));
                    if (! process->waitForExit (0))
                    {
                        process->signal (first);
                        // Sent with nothing in between, so the second may arrive before the first
                        // is handled. Both are the same signal, so the expected status does not
                        // depend on that.
                        if (gapMs == -1)
                            process->signal (second);
                        // Until torka says it is stopping, or ends.
                        const auto handling = juce::Time::getMillisecondCounter() + 10000;
                        // In the delayed cases the second signal must come after the first has
                        // been noticed, or the status could be that of the second. The limit of 10
                        // s keeps a command that says nothing from hanging the test.
                        while (! handlingFirst() && ! process->waitForExit (0) && juce::Time::getMillisecondCounter() < handling)
                            juce::Thread::sleep (1);
                    }
                    // Finished before the signal reached it: try an earlier moment.
                    if (process->waitForExit (0) && process->exitCode == 0 && ! handlingFirst())
                    {
                        // A finished run has replaced the earlier output, so the folder is put
                        // back as it was before the next try; the empty process pointer keeps the
                        // loop going.
                        process.reset();
                        dir.getChildFile ("out").deleteRecursively();
                        previous.getParentDirectory().createDirectory();
                        previous.replaceWithText ("an earlier render");
                    }
                }
                ASSERT_NE (process, nullptr) << "caught the render running";

                if (gapMs >= 0)
                {
                    juce::Thread::sleep (gapMs);
                    process->signal (second);
                }

                ASSERT_TRUE (process->waitForExit (60000));
                // The status tells which signal was acted on: with SIGINT and then SIGTERM it must
                // be 130, not 143.
                EXPECT_EQ (process->exitCode, 128 + first) << "the first signal's status, not killed by the second";
                EXPECT_TRUE (home.get().getChildFile ("stderr").loadFileAsString().contains ("stopped; nothing half-written is left"))
                    << home.get().getChildFile ("stderr").loadFileAsString();
                EXPECT_EQ (temporaryFiles(), juce::StringArray()) << "nothing half-written";

                // Whatever is in the output folder is the earlier file untouched or a whole render.
                for (const auto& name : filesIn (previous.getParentDirectory()))
                {
                    const auto file = previous.getParentDirectory().getChildFile (name);
                    // For a single render this folder is dir itself, where inputs lie, so they are
                    // skipped. A whole render in the batch has 48000 * 4 = 192000 frames. The text
                    // is tested first, so the earlier file is not read as audio.
                    if (! inputs.contains (file.getRelativePathFrom (dir)))
                    {
                        EXPECT_TRUE (file.loadFileAsString() == "an earlier render" || readAudio (file).samples.getNumSamples() == 48000 * 4)
                            << name << " is neither the earlier file nor a whole render";
                    }
                }
                // A single render that was stopped must not have replaced the earlier file. In a
                // batch t0.wav may have been finished before the signal, so there the check above
                // accepts either.
                if (! batch)
                {
                    EXPECT_EQ (previous.loadFileAsString(), "an earlier render");
                }

                // Cleared before the listing, so that it can be compared with the inputs alone and
                // the next case starts from the same folder.
                previous.deleteFile();
                dir.getChildFile ("out").deleteRecursively();
                EXPECT_EQ (filesIn (dir, true), inputs) << "the inputs untouched, nothing else left";
            }
}

TEST_F (Cli, UserPresetsThatCannotBeUsedOrShareAFactoryNameAreToldApart)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("in.wav", material (2, 9600), 32));
    const auto folder = home.presetFolder();
    folder.createDirectory();
    folder.getChildFile ("BROKEN.xml").replaceWithText ("<broken");
    // A usable preset that shares its name with a factory one; its single value lets the samples
    // show which of the two was taken.
    folder.getChildFile ("HOT TAPE.xml").replaceWithText ("<TORKA><Parameter bodyID=\"30\"/></TORKA>");
    folder.getChildFile ("notes.xml").replaceWithText ("<OTHER/>");

    const auto listed = torka ({ "presets" });
    ASSERT_EQ (listed.exitCode, 0) << listed.err;
    juce::StringArray lines;
    lines.addLines (listed.out.trimEnd());
    // The heading is looked up instead of counted, so this test does not depend on the number of
    // factory presets. The user lines are counted from there: the usable preset, then the broken
    // one, and nothing more.
    const auto user = lines.indexOf ("User (" + folder.getFullPathName() + ")");
    ASSERT_GE (user, 0) << listed.out;
    EXPECT_EQ (lines[user + 1], "  HOT TAPE  (named like a factory preset: --preset \"user:HOT TAPE\" takes this one)");
    EXPECT_TRUE (lines[user + 2].startsWith ("  BROKEN.xml  (cannot be used: it is not well-formed XML")) << lines[user + 2];
    EXPECT_EQ (lines.size(), user + 3) << "another program's XML is not a preset: " << listed.out;

    auto run = torka ({ "render", "in.wav", "out.wav", "--preset", "BROKEN" });
    // A preset that exists but cannot be read is a problem with a file, status 1; a name that
    // matches nothing is a mistake on the command line, status 2.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("BROKEN.xml cannot be used: it is not well-formed XML")) << run.err;

    // The plain name is the factory preset, as in the preset bar, and torka says so; the
    // user's is reached by user: or by its file.
    const auto input = readAudio (dir.getChildFile ("in.wav")).samples;
    const auto factory = [] (PluginProcessor& processor)
    {
        hoa::PresetManager manager (processor.treeState, processor.variableTree, "TORKA");
        for (const auto& p : hoa::presets::factoryPresets())
            if (p.name == "HOT TAPE")
                manager.loadEmbeddedPreset (p.data, p.size);
    };
    struct Case { juce::String preset; std::function<void (PluginProcessor&)> setUp; const char* note; };
    const Case cases[] = {
        { "HOT TAPE", factory, "\"HOT TAPE\" is a factory preset and one of yours" },
        { "user:HOT TAPE", withValues ({ { "bodyID", 30.0f } }), "" },
        { folder.getChildFile ("HOT TAPE.xml").getFullPathName(), withValues ({ { "bodyID", 30.0f } }), "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        run = torka ({ "render", "in.wav", "out.wav", "--preset", c.preset });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // The note belongs to the ambiguous name alone; a preset reached through user: or by its
        // path must not bring up the factory one.
        if (*c.note != 0)
            EXPECT_TRUE (run.err.contains (c.note) && run.err.contains ("the factory one was used; --preset \"user:HOT TAPE\" takes yours")) << run.err;
        else
            EXPECT_FALSE (run.err.contains ("factory")) << run.err;
        // The samples, not the note, settle which of the two presets was loaded.
        EXPECT_EQ (maxAbsDifference (readAudio (dir.getChildFile ("out.wav")).samples, processorRender (input, 48000.0, 512, c.setUp)), 0.0f);
    }
}

TEST_F (Cli, AScriptsBackgroundJobStopsOnKillIntButNohupsSighupStaysIgnored)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("in.wav", material (2, 48000 * 10), 16));

    // Started as a script's `torka ... &` starts (SIGINT and SIGQUIT ignored) under nohup
    // (SIGHUP ignored).
    ChildProcess::Options options;
    options.workingDirectory = dir;
    options.errors = home.get().getChildFile ("stderr");
    // Ignored signals stay ignored across exec, so torka starts with all three ignored. exec also
    // puts it in the shell's place, so the signals sent to process reach torka itself and not a
    // shell around it.
    const auto process = ChildProcess::start ({ "/bin/sh", "-c", "trap '' INT QUIT HUP; exec \"$0\" \"$@\"", TORKA_CLI,
                                                "render", "in.wav", "out.wav", "--block", "4" },
                                              options);
    ASSERT_NE (process, nullptr);
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (! filesIn (dir).joinIntoString (" ").contains ("_temp") && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (2);
    // A render that had already ended would make the checks after it meaningless, so 10 s of audio
    // in blocks of 4 keep it busy.
    ASSERT_FALSE (process->waitForExit (0)) << "still rendering";

    process->signal (SIGHUP);
    // Time for torka to act on the signal if it were not ignored; checking at once could pass
    // merely because nothing had happened yet.
    juce::Thread::sleep (100);
    EXPECT_FALSE (process->waitForExit (0)) << "SIGHUP stays ignored";
    // SIGINT was ignored at the start just as SIGHUP was, so stopping here, with the status of a
    // handled signal, means that torka takes SIGINT back by itself while it leaves SIGHUP alone.
    process->signal (SIGINT);
    ASSERT_TRUE (process->waitForExit (60000));
    EXPECT_EQ (process->exitCode, 128 + SIGINT);
    EXPECT_EQ (filesIn (dir), juce::StringArray ({ "in.wav" })) << "nothing half-written";
}
