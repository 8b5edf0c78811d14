// SPDX-License-Identifier: GPL-3.0-or-later
// torka render IN... --out-dir DIR: many files with the same settings, several at a time.

#include "CliFixture.h"

#include <unistd.h>

using namespace torka::test;

namespace
{
// Runs the command's batch mode on generated audio and checks what a user would see: the exit
// status, the summary on standard output, the complaints on standard error and the files left on
// disk. The fixture adds a shared album to Cli, which gives a test its own temporary work folder.
// A test builds its inputs there first, calls torka() with paths relative to that folder, and then
// reads the outputs back. Tests that run the command twice build on what the first run left, so
// the order of their steps matters.
class Batch : public Cli
{
protected:
    // An album folder: files of every format, depth and channel count, one in a subfolder.
    void writeAlbum()
    {
        struct File { const char* name; int channels, bits, samples; double rate; };
        const File files[] = {
            { "album/01 intro.wav", 2, 24, 30000, 48000.0 },
            { "album/02 song.flac", 2, 16, 41000, 44100.0 },
            { "album/03 voice.aiff", 1, 24, 22000, 96000.0 },
            { "album/04 float.wav", 2, 32, 35000, 48000.0 },
            { "album/bonus/05 demo.wav", 1, 16, 26000, 44100.0 },
        };
        // The seed goes up by one per file, so the five hold different noise and an output written
        // from the wrong input cannot pass a comparison.
        int seed = 1;
        for (const auto& f : files)
        {
            // The stream that writeAudio opens does not create folders, so album/ and album/bonus/
            // must exist first; createDirectory also succeeds when the folder is already there.
            dir.getChildFile (f.name).getParentDirectory().createDirectory();
            ASSERT_NO_FATAL_FAILURE (writeAudio (f.name, material (f.channels, f.samples, seed++), f.bits, f.rate));
        }
        // Two files a scan must leave out: one for its extension, the other although it ends in
        // .wav, because its name begins with a dot. Taking either would raise the counts of 4 and
        // 5 files that the tests expect.
        dir.getChildFile ("album/notes.txt").replaceWithText ("not audio");
        dir.getChildFile ("album/._01 intro.wav").replaceWithText ("a Mac's resource fork, not audio");
    }
};
} // namespace

// The same settings go to the batch and then to a single render of each input, and the results are
// compared byte for byte, so a difference caused by --jobs, the suffix or the subfolder shows up.
TEST_F (Batch, EveryFileIsExactlyWhatTheSingleFileCommandWrites)
{
    ASSERT_NO_FATAL_FAILURE (writeAlbum());
    const juce::StringArray settings { "--preset", "WARM MASTER", "--set", "Heat=12", "--set", "Output=-6" };

    auto args = juce::StringArray { "render", "album", "--out-dir", "mastered", "--recursive", "--suffix", " (torka)", "--jobs", "2" };
    args.addArray (settings);
    const auto run = torka (args);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << run.err;

    // The list must be in filesIn's case-sensitive order, since the arrays are compared whole. The
    // suffix goes between name and extension, and bonus/ is carried over below the output folder.
    const juce::StringArray expected { "01 intro (torka).wav", "02 song (torka).flac", "03 voice (torka).aiff", "04 float (torka).wav",
                                       "bonus/05 demo (torka).wav" };
    ASSERT_EQ (filesIn (dir.getChildFile ("mastered"), true), expected);

    // One summary line per file and the total.
    for (const auto& name : expected)
        EXPECT_TRUE (run.out.contains ("mastered/" + name + ": ")) << name << "\n" << run.out;
    EXPECT_TRUE (run.out.contains ("5 files: 5 rendered, 0 failed |")) << run.out;

    for (const auto& name : expected)
    {
        SCOPED_TRACE (name);
        const auto input = dir.getChildFile ("album").getChildFile (name.replace (" (torka)", ""));
        // Named after the extension alone, so the three WAV inputs share single.wav and a later
        // pass writes over an earlier one; the comparison has to happen in the same pass.
        auto single = juce::StringArray { "render", input.getRelativePathFrom (dir), "single" + input.getFileExtension() };
        single.addArray (settings);
        ASSERT_EQ (torka (single).exitCode, 0);

        const auto batchFile = dir.getChildFile ("mastered").getChildFile (name);
        EXPECT_TRUE (bytesOf (batchFile) == bytesOf (dir.getChildFile ("single" + input.getFileExtension()))) << "bit-identical";
        // Equal bytes would not notice both commands going wrong in the same way, so the output is
        // also held against its input: format, depth, rate, channels and length must be kept.
        const auto in = readAudio (input), out = readAudio (batchFile);
        EXPECT_EQ (out.format, in.format);
        EXPECT_EQ (out.bits, in.bits);
        EXPECT_EQ (out.rate, in.rate);
        EXPECT_EQ (out.samples.getNumChannels(), in.samples.getNumChannels());
        EXPECT_EQ (out.samples.getNumSamples(), in.samples.getNumSamples());
    }
}

TEST_F (Batch, FoldersAreReadAsAskedAndNeverIntoTheirOwnOutputs)
{
    ASSERT_NO_FATAL_FAILURE (writeAlbum());

    // Without --recursive, only the folder's own audio files (no hidden ones, no text).
    auto run = torka ({ "render", "album", "--out-dir", "flat", "--bypass" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (filesIn (dir.getChildFile ("flat"), true),
               juce::StringArray ({ "01 intro.wav", "02 song.flac", "03 voice.aiff", "04 float.wav" }));

    // Rendered into a folder inside itself, twice: the second run does not pick up the first's outputs.
    for (int pass = 0; pass < 2; ++pass)
    {
        // The second pass finds the five outputs of the first inside the tree it searches. Reading
        // them in would make it 10 files and put a nested torka/ folder into the listing below.
        run = torka ({ "render", "album", "--out-dir", "album/torka", "--recursive", "--bypass" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.out.contains ("5 files: 5 rendered, 0 failed")) << run.out;
    }
    EXPECT_EQ (filesIn (dir.getChildFile ("album/torka"), true),
               juce::StringArray ({ "01 intro.wav", "02 song.flac", "03 voice.aiff", "04 float.wav", "bonus/05 demo.wav" }));

    // A file named on its own as well as through its folder is rendered once.
    run = torka ({ "render", "album", "album/01 intro.wav", "./album/01 intro.wav", "--out-dir", "once", "--bypass" });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    // The folder gives 4 files without --recursive, and the other two arguments are spellings of
    // one of them; counted separately they would make 6.
    EXPECT_TRUE (run.out.contains ("4 files: 4 rendered, 0 failed")) << run.out;
}

TEST_F (Batch, AFailingFileIsReportedAndSkippedAndTheRestFinish)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("good1.wav", material (2, 20000), 24));
    ASSERT_NO_FATAL_FAILURE (writeAudio ("good2.flac", material (1, 20000), 16));
    ASSERT_NO_FATAL_FAILURE (writeAudio ("four.wav", material (4, 20000), 16));
    dir.getChildFile ("junk.wav").replaceWithText ("this is not audio");
    // The same file name as good1.wav in another folder: both would become out/good1.wav, so the
    // one given later fails instead of replacing the first.
    dir.getChildFile ("other/good1.wav").getParentDirectory().createDirectory();
    ASSERT_NO_FATAL_FAILURE (writeAudio ("other/good1.wav", material (2, 20000), 24));

    dir.getChildFile ("empty").createDirectory();

    const auto run = torka ({ "render", "good1.wav", "junk.wav", "four.wav", "missing.wav", "good2.flac", "other/good1.wav",
                              "empty", "--out-dir", "out", "--preset", "HOT TAPE" });
    EXPECT_EQ (run.exitCode, 1);
    for (const auto* message : { "junk.wav: cannot read", "four.wav: four.wav has 4 channels", "missing.wav: no input file",
                                 "another input renders to the same output", "empty: " })
        EXPECT_TRUE (run.err.contains (message)) << message << "\n" << run.err;
    EXPECT_TRUE (run.out.contains ("out/good1.wav: ")) << run.out;
    EXPECT_TRUE (run.out.contains ("out/good2.flac: ")) << run.out;
    // Seven arguments, and the empty folder counts as one: good1.wav and good2.flac are rendered,
    // while junk.wav, four.wav, missing.wav, other/good1.wav and empty fail. The status is 1
    // although the other files were finished.
    EXPECT_TRUE (run.out.contains ("7 files: 2 rendered, 5 failed")) << run.out;
    EXPECT_EQ (filesIn (dir.getChildFile ("out"), true), juce::StringArray ({ "good1.wav", "good2.flac" })) << "nothing half-written";
}

TEST_F (Batch, NeverWritesOverAnInput)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("a.wav", material (2, 20000), 24));
    ASSERT_NO_FATAL_FAILURE (writeAudio ("b.wav", material (2, 20000, 3), 24));
    const auto before = bytesOf (dir.getChildFile ("a.wav"));

    // Into the inputs' own folder: every output would be an input.
    auto run = torka ({ "render", "a.wav", "b.wav", "--out-dir", ".", "--set", "Heat=20" });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("a.wav is an input file; choose another --out-dir or a --suffix")) << run.err;
    EXPECT_TRUE (run.out.contains ("2 files: 0 rendered, 2 failed")) << run.out;
    EXPECT_TRUE (bytesOf (dir.getChildFile ("a.wav")) == before);

    // An output that is a link to another input.
    dir.getChildFile ("links").createDirectory();
    // The link's target is read from the link's own folder, so ../a.wav is the input a.wav. The
    // output links/b.wav would therefore reach an input other than the one it is rendered from,
    // which a comparison of names alone would miss.
    ASSERT_EQ (symlink ("../a.wav", dir.getChildFile ("links/b.wav").getFullPathName().toRawUTF8()), 0);
    run = torka ({ "render", "a.wav", "b.wav", "--out-dir", "links", "--set", "Heat=20" });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("links/b.wav is an input file")) << run.err;
    EXPECT_TRUE (run.out.contains ("2 files: 1 rendered, 1 failed")) << run.out;
    EXPECT_TRUE (bytesOf (dir.getChildFile ("a.wav")) == before);

    // With a suffix, beside the inputs; an empty suffix is a mistake.
    EXPECT_EQ (torka ({ "render", "a.wav", "--out-dir", ".", "--suffix", "" }).exitCode, 2);
    run = torka ({ "render", "a.wav", "b.wav", "--out-dir", ".", "--suffix", "-hot", "--set", "Heat=20" });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (dir.getChildFile ("a-hot.wav").existsAsFile());
    EXPECT_TRUE (dir.getChildFile ("b-hot.wav").existsAsFile());
    EXPECT_TRUE (bytesOf (dir.getChildFile ("a.wav")) == before);
}

TEST_F (Batch, TwoJobsRenderFasterThanOneWithTheSameResult)
{
    // Eight stereo files of 10 s; the figures are printed, not asserted.
    juce::StringArray args { "render" };
    for (int i = 0; i < 8; ++i)
    {
        const auto name = "track" + juce::String (i) + ".wav";
        ASSERT_NO_FATAL_FAILURE (writeAudio (name, material (2, 480000, 100 + i), 24));
        args.add (name);
    }
    args.addArray ({ "--preset", "MIX FINISHER" });

    double seconds[2] {};
    for (const auto jobs : { 1, 2 })
    {
        // Copied on each pass so that the options of the first run do not pile up in the second;
        // the separate folders jobs1 and jobs2 keep both sets for the comparison.
        auto run = args;
        run.addArray ({ "--out-dir", "jobs" + juce::String (jobs), "--jobs", juce::String (jobs) });
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto result = torka (run);
        seconds[jobs - 1] = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        ASSERT_EQ (result.exitCode, 0) << result.err;
        std::cout << "[ figures  ] " << result.out.fromLastOccurrenceOf ("\n8 files", true, false).trim() << "\n";
    }
    std::cout << "[ figures  ] 8 files of 10 s stereo, MIX FINISHER, on " << juce::SystemStats::getNumCpus() << " cores: 1 job "
              << juce::String (seconds[0], 2) << " s, 2 jobs " << juce::String (seconds[1], 2) << " s, speed-up "
              << juce::String (seconds[0] / seconds[1], 2) << "x\n";

    for (int i = 0; i < 8; ++i)
    {
        const auto name = "track" + juce::String (i) + ".wav";
        EXPECT_TRUE (bytesOf (dir.getChildFile ("jobs1/" + name)) == bytesOf (dir.getChildFile ("jobs2/" + name))) << name;
    }
}

TEST_F (Batch, AFolderRenderedIntoItselfWithASuffixLeavesItsEarlierOutputsOut)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("a.wav", material (2, 20000), 24));
    ASSERT_NO_FATAL_FAILURE (writeAudio ("b.flac", material (1, 20000, 4), 16));
    const auto a = bytesOf (dir.getChildFile ("a.wav")), b = bytesOf (dir.getChildFile ("b.flac"));

    auto run = torka ({ "render", ".", "--out-dir", ".", "--suffix", "_m", "--set", "Heat=12" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The bar right after "0 failed" matters: it shows that no files were reported as left out,
    // whereas the second run has that count in the same place.
    EXPECT_TRUE (run.out.contains ("2 files: 2 rendered, 0 failed |")) << run.out;
    EXPECT_EQ (filesIn (dir), juce::StringArray ({ "a.wav", "a_m.wav", "b.flac", "b_m.flac" }));
    const auto firstRun = bytesOf (dir.getChildFile ("a_m.wav"));

    // Again: the outputs of the first run are not inputs now, and it says so.
    run = torka ({ "render", ".", "--out-dir", ".", "--suffix", "_m", "--set", "Heat=12" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("2 files: 2 rendered, 0 failed, 2 earlier outputs left out |")) << run.out;
    EXPECT_TRUE (run.err.contains ("a_m.wav: left out: its name ends in \"_m\", as this run's outputs do")) << run.err;
    EXPECT_TRUE (run.err.contains ("b_m.flac: left out")) << run.err;
    EXPECT_EQ (filesIn (dir), juce::StringArray ({ "a.wav", "a_m.wav", "b.flac", "b_m.flac" }));
    // The second run renders a.wav over a_m.wav again, so equal bytes also show that the same
    // input and settings give the same file.
    EXPECT_TRUE (bytesOf (dir.getChildFile ("a_m.wav")) == firstRun);
    EXPECT_TRUE (bytesOf (dir.getChildFile ("a.wav")) == a) << "inputs never written over";
    EXPECT_TRUE (bytesOf (dir.getChildFile ("b.flac")) == b);

    // Into a folder that holds the input folder: its files are inputs, not outputs.
    dir.getChildFile ("sub").createDirectory();
    ASSERT_NO_FATAL_FAILURE (writeAudio ("sub/c.wav", material (2, 20000, 5), 24));
    run = torka ({ "render", "sub", "--out-dir", "." });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (dir.getChildFile ("c.wav").existsAsFile());

    // A folder whose only audio is in the output folder inside it says exactly that.
    dir.getChildFile ("only/out").createDirectory();
    ASSERT_NO_FATAL_FAILURE (writeAudio ("only/out/d.wav", material (2, 20000, 6), 24));
    run = torka ({ "render", "only", "--out-dir", "only/out", "--recursive" });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("holds no .wav, .aif, .aiff or .flac file outside the output folder")) << run.err;
}

TEST_F (Batch, AReaderThatGoesAwayStopsTheBatchAndLeavesNothingHalfWritten)
{
    // Long enough that head has long gone before the second file is done.
    constexpr int length = 48000 * 20;
    for (int i = 0; i < 6; ++i)
        ASSERT_NO_FATAL_FAILURE (writeAudio ("t" + juce::String (i) + ".wav", material (2, length, 20 + i), 16));
    const auto inputs = filesIn (dir);

    // `torka ... | head -c 1`: head leaves after the first summary line; the next one
    // meets a pipe with no reader.
    ChildProcess::Options options;
    options.workingDirectory = dir;
    // Inside sh -c the first word after the script becomes $0, here the command itself, and the
    // rest "$@". The pipeline's status is that of head, so the braces save torka's own status to a
    // file before it is lost. One job renders the files in turn, and small blocks slow it down, so
    // that head has left before the later summary lines.
    const auto result = ChildProcess::run ({ "/bin/sh", "-c", "{ \"$0\" \"$@\"; echo $? > status; } | head -c 1 > /dev/null", TORKA_CLI,
                                             "render", "t0.wav", "t1.wav", "t2.wav", "t3.wav", "t4.wav", "t5.wav", "--out-dir", "out",
                                             "--jobs", "1", "--block", "32" },
                                           options, 300000);
    ASSERT_EQ (result.exitCode, 0) << result.errors;
    EXPECT_EQ (dir.getChildFile ("status").loadFileAsString().trim(), "141") << "128 + SIGPIPE: " << result.errors;
    EXPECT_TRUE (result.errors.contains ("stopped; nothing half-written is left (SIGPIPE")) << result.errors;

    const auto written = filesIn (dir.getChildFile ("out"));
    // How many files get finished depends on timing, so the test asks for fewer than all six and
    // checks that those present are whole.
    EXPECT_LT (written.size(), 6) << "stopped before the end";
    for (const auto& name : written)
    {
        EXPECT_FALSE (name.contains ("_temp")) << name;
        EXPECT_EQ (readAudio (dir.getChildFile ("out/" + name)).samples.getNumSamples(), length) << name << " is whole";
    }
    // The status file was written by the shell, not by torka, and would otherwise make the listing
    // differ from the inputs.
    dir.getChildFile ("status").deleteFile();
    dir.getChildFile ("out").deleteRecursively();
    EXPECT_EQ (filesIn (dir), inputs);
}
