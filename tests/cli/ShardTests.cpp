// SPDX-License-Identifier: GPL-3.0-or-later
// torka render --out-dir across workers: shards, the manifest, resume and seeded variations.

#include "Batch.h"
#include "CliFixture.h"
#include "Manifest.h"
#include "Shards.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <atomic>
#include <csignal>
#include <set>
#include <thread>

using namespace torka::test;
using torka::cli::ManifestEntry;

namespace
{
// Fixture for the sharding tests. A test writes inputs under "lib", runs the command to completion
// with torka() or in the background with start(), and compares output folders through contentsOf()
// and manifest lines through manifest() and drawnOf(). Relative paths on the command line resolve
// against dir, where the helpers look too.
class Shards : public Cli
{
protected:
    // A small library in folders, of two formats, rates and depths.
    juce::StringArray writeLibrary (int count, int length = 9000)
    {
        juce::StringArray names;
        // Index i picks folder, format, depth and rate by remainders: i = 3 gives "lib/drums/take
        // 3.flac", 16 bits at 44.1 kHz, and i = 2 lies directly in lib as a 24-bit WAV at 48 kHz.
        // An index with i % 4 == 3 is odd, so each FLAC is at 44.1 kHz. Tests below spell out some
        // of these names, so a change here must be carried there.
        for (int i = 0; i < count; ++i)
        {
            const auto name = juce::String ("lib/") + (i % 3 == 0 ? "drums/" : i % 3 == 1 ? "keys/" : "") + "take " + juce::String (i)
                              + (i % 4 == 3 ? ".flac" : ".wav");
            dir.getChildFile (name).getParentDirectory().createDirectory();
            writeAudio (name, material (1 + i % 2, length, 100 + i), i % 4 == 3 ? 16 : 24, i % 2 == 0 ? 48000.0 : 44100.0);
            names.add (name);
        }
        return names;
    }

    // Every file under a folder (its path inside it), with its bytes.
    static std::map<juce::String, juce::MemoryBlock> contentsOf (const juce::File& folder)
    {
        // The map is ordered by relative path, so two folders compare equal whatever order the
        // disk lists them in, and one extra, absent or differing file makes them unequal.
        std::map<juce::String, juce::MemoryBlock> contents;
        for (const auto& name : filesIn (folder, true))
            contents[name] = bytesOf (folder.getChildFile (name));
        return contents;
    }

    std::vector<ManifestEntry> manifest (const juce::String& name)
    {
        // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns
        // a value: the entries that could be read still go back to the caller.
        int unreadable = 0;
        auto entries = torka::cli::readManifests ({ dir.getChildFile (name) }, unreadable);
        EXPECT_EQ (unreadable, 0) << name << ": every line whole and readable";
        return entries;
    }

    std::unique_ptr<ChildProcess> start (const juce::StringArray& args, const juce::String& name)
    {
        // Returns while the process may still be running, so a test can overlap several or signal
        // one. The output files go to home and not to dir, and each of several concurrent
        // processes needs its own name or they would share a file. Callers check the result for
        // null before using it.
        juce::StringArray command { TORKA_CLI };
        command.addArray (args);
        ChildProcess::Options options;
        options.workingDirectory = dir;
        options.output = home.get().getChildFile (name + ".out");
        options.errors = home.get().getChildFile (name + ".err");
        return ChildProcess::start (command, options);
    }

    static std::map<juce::String, float> drawnOf (const std::vector<ManifestEntry>& entries, const juce::String& id)
    {
        // Keyed by the file's key, so manifests compare equal whatever the order of their lines.
        // If a key occurs twice the later line wins, and an entry that did not draw this parameter
        // is left out.
        std::map<juce::String, float> drawn;
        for (const auto& e : entries)
            for (const auto& [parameter, value] : e.drawn)
                if (parameter == id)
                    drawn[e.key] = value;
        return drawn;
    }
};

juce::StringArray with (juce::StringArray args, const juce::StringArray& more)
{
    // args is a copy, so a shared batch list stays as it was. The additions go last, which matters
    // when they repeat an option already in the list, as "--block" does in the resume test.
    args.addArray (more);
    return args;
}
} // namespace

// One unsharded run gives the reference folder. Four processes then split the same batch, and
// their joint output, their shared manifest and the merge command's verdict are each checked
// against that reference or the list of inputs.
TEST_F (Shards, TogetherTheyRenderTheWholeBatchOnceAndTheMergedManifestSaysSo)
{
    const auto names = writeLibrary (14);
    const juce::StringArray batch { "render", "lib", "--recursive", "--preset", "WARM MASTER", "--jobs", "1" };

    const auto whole = torka (with (batch, { "--out-dir", "whole" }));
    ASSERT_EQ (whole.exitCode, 0) << whole.err;

    // Four workers at once, all appending to one manifest.
    constexpr int count = 4;
    // All workers are started before the first is waited for, so that their appends to
    // shared.jsonl can overlap. Waiting inside the first loop would run them one after another and
    // leave the concurrent case untested.
    std::vector<std::unique_ptr<ChildProcess>> workers;
    for (int k = 0; k < count; ++k)
    {
        workers.push_back (start (with (batch, { "--out-dir", "parts", "--shard", juce::String (k) + "/" + juce::String (count), "--manifest", "shared.jsonl" }),
                                  "worker" + juce::String (k)));
        ASSERT_NE (workers.back(), nullptr);
    }
    for (int k = 0; k < count; ++k)
    {
        ASSERT_TRUE (workers[(size_t) k]->waitForExit (300000));
        EXPECT_EQ (workers[(size_t) k]->exitCode, 0) << home.get().getChildFile ("worker" + juce::String (k) + ".err").loadFileAsString();
    }

    // The manifest was named relative to the working directory, so it lies beside "parts" and not
    // in it, and the comparison sees nothing but what the workers put in their output folder.
    EXPECT_EQ (contentsOf (dir.getChildFile ("parts")), contentsOf (dir.getChildFile ("whole"))) << "the same files, bit for bit";

    const auto lines = manifest ("shared.jsonl");
    ASSERT_EQ ((int) lines.size(), names.size()) << "one line per input, none lost or mixed";
    std::set<juce::String> inputs, shardsUsed;
    for (const auto& e : lines)
    {
        SCOPED_TRACE (e.key);
        EXPECT_TRUE (inputs.insert (e.input).second) << "rendered by one worker only";
        shardsUsed.insert (e.shard);
        EXPECT_EQ (e.status, "rendered");
        // The hashes and the size are taken afresh from the files on disk, so the line must
        // describe what is there after the run. juce::File expects absolute paths, so the manifest
        // has to record them that way.
        EXPECT_EQ (e.hash, torka::cli::contentHash (juce::File (e.input)));
        EXPECT_EQ (e.size, juce::File (e.input).getSize());
        EXPECT_EQ (e.outputHash, torka::cli::contentHash (juce::File (e.output)));
        EXPECT_EQ (e.preset, "WARM MASTER");
        EXPECT_EQ (e.values.size(), 8u) << "all eight parameters";
        EXPECT_GT (e.frames, 0);
        EXPECT_TRUE (e.rate == 48000.0 || e.rate == 44100.0) << e.rate;
        EXPECT_TRUE (e.bits == 16 || e.bits == 24) << e.bits;
        EXPECT_FALSE (e.version.isEmpty());
    }
    // Which shard takes a file follows from its key, so this holds for these 14 names. Fewer or
    // renamed inputs could leave one of the four shards without a file and fail here though the
    // split is right.
    EXPECT_EQ ((int) shardsUsed.size(), count) << "every worker had files of its own";

    // "--of lib" gives merge the list of expected inputs, without which it could not tell that one
    // is missing.
    auto merge = torka ({ "manifest", "merge", "shared.jsonl", "--of", "lib", "--recursive", "--out", "merged.jsonl" });
    EXPECT_EQ (merge.exitCode, 0) << merge.err;
    EXPECT_TRUE (merge.err.contains ("14 inputs: 14 done, 0 failed, 0 rendered more than once, 0 missing")) << merge.err;
    EXPECT_EQ (manifest ("merged.jsonl").size(), 14u);

    // Without the last worker's lines, its inputs are missing; the same lines twice are
    // inputs rendered twice.
    juce::StringArray partial, lost;
    for (const auto& e : lines)
        e.shard == "3/4" ? (void) lost.add (e.key) : (void) partial.add (e.toJson());
    // joinIntoString puts no newline after the last element, so one is added to end the last JSON
    // line like the others.
    dir.getChildFile ("partial.jsonl").replaceWithText (partial.joinIntoString ("\n") + "\n");
    merge = torka ({ "manifest", "merge", "partial.jsonl", "--of", "lib", "--recursive" });
    EXPECT_EQ (merge.exitCode, 1);
    for (const auto& key : lost)
        EXPECT_TRUE (merge.err.contains (key + ": in no manifest")) << merge.err;

    // The same file named twice offers each of the 14 inputs two rendered lines. There is no
    // "--of" here, so the exit code of 1 comes from the repeats.
    merge = torka ({ "manifest", "merge", "shared.jsonl", "shared.jsonl" });
    EXPECT_EQ (merge.exitCode, 1);
    EXPECT_TRUE (merge.err.contains ("14 rendered more than once")) << merge.err;
}

// An uninterrupted run gives the reference. For each signal a run is stopped part way and resumed,
// and must end with the same bytes. The output folder and manifest of the last round then serve to
// test what makes a resumed run render again.
TEST_F (Shards, AKilledRunResumedGivesTheSameOutputs)
{
    // Long files and small blocks: the run is still busy when it is stopped.
    writeLibrary (6, 48000 * 8);
    // A length of 384000 in blocks of 32 is 12000 blocks a file, and with one job the files are
    // rendered in turn. That leaves time to stop the run between its first manifest line and its
    // last.
    const juce::StringArray batch { "render", "lib", "--recursive", "--set", "Heat=20", "--jobs", "1", "--block", "32" };
    ASSERT_EQ (torka (with (batch, { "--out-dir", "whole" })).exitCode, 0);

    // SIGTERM can be handled by the process; SIGKILL cannot, so there the run gets no chance to
    // finish a line or tidy up.
    for (const auto signal : { SIGTERM, SIGKILL })
    {
        SCOPED_TRACE (signal == SIGTERM ? "SIGTERM" : "SIGKILL, as in a crash");
        // Each round starts from nothing. Lines left by the SIGTERM round would otherwise satisfy
        // the wait below at once and be counted in doneBefore.
        dir.getChildFile ("out").deleteRecursively();
        dir.getChildFile ("run.jsonl").deleteFile();
        const auto args = with (batch, { "--out-dir", "out", "--manifest", "run.jsonl" });

        auto first = start (args, "first");
        ASSERT_NE (first, nullptr);
        const auto deadline = juce::Time::getMillisecondCounter() + 120000;
        // The body is empty because waitForExit (20) is also the pause between polls. The loop
        // ends at the first manifest text, at the process's exit or at the deadline. An early exit
        // fails the next assertion; a deadline with no line written fails the check that
        // doneBefore is at least 1.
        while (dir.getChildFile ("run.jsonl").loadFileAsString().trim().isEmpty() && ! first->waitForExit (20)
               && juce::Time::getMillisecondCounter() < deadline)
        {
        }
        ASSERT_FALSE (first->waitForExit (0)) << "still at work after its first file";
        first->signal (signal);
        ASSERT_TRUE (first->waitForExit (60000));
        // manifest() also expects no unreadable line, so even after SIGKILL a line must be there
        // in full or not at all.
        const auto doneBefore = manifest ("run.jsonl").size();
        ASSERT_GE (doneBefore, 1u);
        ASSERT_LT (doneBefore, 6u) << "stopped before the end";

        const auto resumed = torka (with (args, { "--resume" }));
        ASSERT_EQ (resumed.exitCode, 0) << resumed.err;
        EXPECT_TRUE (resumed.out.contains (juce::String ((int) doneBefore) + " unchanged")) << resumed.out;

        // A crash may leave a temporary file behind; the outputs are whole and the same.
        auto outputs = contentsOf (dir.getChildFile ("out"));
        // erase returns the iterator after the removed element, and the removed one may not be
        // advanced, so the step is taken in the body and not in the loop header.
        for (auto f = outputs.begin(); f != outputs.end();)
            f = f->first.contains ("_temp") ? outputs.erase (f) : std::next (f);
        EXPECT_EQ (outputs, contentsOf (dir.getChildFile ("whole")));
        // The stopped and the resumed run wrote to the same manifest. Exit code 0 means that merge
        // finds no input missing and none rendered twice among their lines together.
        EXPECT_EQ (torka ({ "manifest", "merge", "run.jsonl", "--of", "lib", "--recursive" }).exitCode, 0);
    }

    // Once complete, a resumed run leaves everything; anything that changes the outputs
    // renders everything again: a setting, the depth, the block size, an input's content
    // or an output that is no longer what was written.
    const auto args = with (batch, { "--out-dir", "out", "--manifest", "run.jsonl", "--resume" });
    // Works on what the SIGKILL round left in "out" and run.jsonl, by now complete.
    auto again = torka (args);
    EXPECT_TRUE (again.out.contains ("6 files: 0 rendered, 0 failed, 6 unchanged")) << again.out;
    // The additions come after the batch's own options, so "--block 64" follows "--block 32" and
    // is expected to take effect. The bar straight after "0 failed" shows that no file was
    // reported as unchanged.
    for (const auto& more : { juce::StringArray { "--set", "Air=3" }, juce::StringArray { "--bits", "16" }, juce::StringArray { "--block", "64" } })
    {
        again = torka (with (args, more));
        EXPECT_TRUE (again.out.contains ("6 files: 6 rendered, 0 failed |")) << more.joinIntoString (" ") << "\n" << again.out;
    }
    // The loop left outputs made with "--block 64". This run brings the folder and manifest back
    // to the plain settings, so that the next one has no more than the two deliberate changes to
    // find.
    ASSERT_EQ (torka (args).exitCode, 0);
    // Two separate causes on two files: take 0 gets new input content, take 1 keeps its input but
    // has its output overwritten. Hence 2 rendered and 4 unchanged of 6.
    writeAudio ("lib/drums/take 0.wav", material (1, 48000, 5), 24);
    dir.getChildFile ("out/keys/take 1.wav").replaceWithText ("damaged");
    again = torka (args);
    EXPECT_TRUE (again.out.contains ("6 files: 2 rendered, 0 failed, 4 unchanged")) << again.out;
}

// The same batch is run whole, in three shards one after another and with another seed. Sharding
// must change neither bytes nor drawn values, while the seed must change the values.
TEST_F (Shards, VariedValuesDependOnTheSeedAndTheFileAloneNeverOnTheShard)
{
    writeLibrary (9);
    const juce::StringArray batch { "render", "lib", "--recursive", "--preset", "HOT TAPE", "--vary", "Heat=5:25", "--vary", "air1=0:10", "--jobs", "1" };

    ASSERT_EQ (torka (with (batch, { "--out-dir", "one", "--seed", "42", "--manifest", "one.jsonl" })).exitCode, 0);
    for (const auto* shard : { "0/3", "1/3", "2/3" })
        ASSERT_EQ (torka (with (batch, { "--out-dir", "sharded", "--seed", "42", "--shard", shard, "--manifest", "sharded.jsonl" })).exitCode, 0);
    ASSERT_EQ (torka (with (batch, { "--out-dir", "other", "--seed", "43", "--manifest", "other.jsonl" })).exitCode, 0);

    EXPECT_EQ (contentsOf (dir.getChildFile ("sharded")), contentsOf (dir.getChildFile ("one")));
    const auto one = manifest ("one.jsonl"), other = manifest ("other.jsonl");
    // Heat on the command line is recorded in the manifest under the id clipDrive1ID, and air1
    // under air1ID. Two empty maps would also compare equal; the size check on heat below rules
    // that out for the first pair.
    EXPECT_EQ (drawnOf (manifest ("sharded.jsonl"), "clipDrive1ID"), drawnOf (one, "clipDrive1ID"));
    EXPECT_EQ (drawnOf (manifest ("sharded.jsonl"), "air1ID"), drawnOf (one, "air1ID"));

    const auto heat = drawnOf (one, "clipDrive1ID"), air = drawnOf (one, "air1ID");
    ASSERT_EQ (heat.size(), 9u);
    std::set<float> distinct;
    int differentSeed = 0;
    for (const auto& [key, value] : heat)
    {
        EXPECT_GE (value, 5.0f) << key;
        EXPECT_LE (value, 25.0f) << key;
        EXPECT_GE (air.at (key), 0.0f) << key;
        EXPECT_LE (air.at (key), 10.0f) << key;
        distinct.insert (value);
        differentSeed += drawnOf (other, "clipDrive1ID").at (key) != value ? 1 : 0;
    }
    // Eight of nine, here and for the other seed, lets one chance coincidence of two draws pass.
    EXPECT_GE (distinct.size(), 8u) << "each file draws its own value";
    EXPECT_GE (differentSeed, 8) << "another seed draws other values";

    // What was drawn is what was rendered: the single-file command at those values.
    const auto& e = one.front();
    // The drawn floats travel through decimal text here, so equal bytes also need that text to
    // carry enough digits to reproduce the render. one.front() exists because heat was asserted to
    // have nine entries.
    const auto single = torka ({ "render", e.input, "single.wav", "--preset", "HOT TAPE", "--set", "Heat=" + juce::String (heat.at (e.key)),
                                 "--set", "air1=" + juce::String (air.at (e.key)) });
    ASSERT_EQ (single.exitCode, 0) << single.err;
    EXPECT_EQ (bytesOf (dir.getChildFile ("single.wav")), bytesOf (juce::File (e.output))) << e.key;
}

TEST_F (Shards, MistakesInTheWorkersArgumentsExitWithTwoBeforeAnyWork)
{
    writeLibrary (2);
    // Blank values override whatever the test process itself inherited, so the cases hold even
    // when the tests run inside a Slurm array or a Kubernetes job. The command is expected to
    // treat a blank variable as absent.
    const ChildProcess::Environment noScheduler { { "SLURM_ARRAY_TASK_ID", "" }, { "JOB_COMPLETION_INDEX", "" } };
    const auto slurm = [] (const char* id, const char* count, const char* first, const char* step = "")
    {
        return ChildProcess::Environment { { "SLURM_ARRAY_TASK_ID", id }, { "SLURM_ARRAY_TASK_COUNT", count },
                                           { "SLURM_ARRAY_TASK_MIN", first }, { "SLURM_ARRAY_TASK_STEP", step },
                                           { "JOB_COMPLETION_INDEX", "" } };
    };
    struct Case
    {
        juce::StringArray args;
        ChildProcess::Environment environment;
        const char* says;
    };
    // Each row pairs arguments and environment with a fragment of the expected message. Without
    // "--shard-count" a Slurm task's place is counted from the array's first id, so task 7 from 0
    // is place 7, beyond 4 tasks. With it the id itself is the index, and 7 is not below 4.
    const Case cases[] = {
        { { "--shard", "3/3" }, noScheduler, "K must be below N" },
        { { "--shard", "1/0" }, noScheduler, "--shard needs K/N" },
        { { "--shard", "-1/4" }, noScheduler, "--shard needs K/N" },
        { { "--shard", "two" }, noScheduler, "--shard needs K/N" },
        { { "--shard", "auto" }, noScheduler, "finds neither a Slurm array task" },
        { { "--shard", "auto" }, slurm ("7", "4", "0"), "Slurm task 7 has no place among 4 tasks" },
        { { "--shard", "auto" }, slurm ("3", "", "0"), "SLURM_ARRAY_TASK_COUNT, _MIN or _STEP is missing" },
        { { "--shard", "auto", "--shard-count", "4" }, slurm ("7", "1", "7"), "Slurm task 7 is not below --shard-count 4" },
        { { "--shard", "auto" }, { { "SLURM_ARRAY_TASK_ID", "" }, { "JOB_COMPLETION_INDEX", "2" } }, "needs --shard-count N" },
        { { "--shard", "auto", "--shard-count", "2" }, { { "SLURM_ARRAY_TASK_ID", "" }, { "JOB_COMPLETION_INDEX", "2" } }, "is not below --shard-count 2" },
        { { "--shard", "1/2", "--shard-count", "2" }, noScheduler, "--shard-count goes with --shard auto only" },
        { { "--resume" }, noScheduler, "--resume needs --manifest FILE" },
        { { "--vary", "Heat=10:40" }, noScheduler, "needs LO <= HI within its range of 0 to 30" },
        { { "--vary", "Heat=20:10" }, noScheduler, "needs LO <= HI" },
        { { "--vary", "Bypass=0:1" }, noScheduler, "a continuous parameter, not the switch" },
        { { "--vary", "Heat=5" }, noScheduler, "--vary needs ID=LO:HI" },
        { { "--seed", "-3" }, noScheduler, "--seed needs a whole number" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        ChildProcess::Options options;
        options.workingDirectory = dir;
        options.environment = c.environment;
        // A manifest too, but for the case that lacks one.
        const auto manifestToo = c.args.contains ("--resume") ? juce::StringArray() : juce::StringArray { "--manifest", "m.jsonl" };
        const auto result = ChildProcess::run (with (with ({ TORKA_CLI, "render", "lib", "--recursive", "--out-dir", "out" }, manifestToo), c.args),
                                               options, 60000);
        EXPECT_EQ (result.exitCode, 2) << result.errors;
        EXPECT_TRUE (result.errors.contains (c.says)) << result.errors;
        // Arguments must be checked before anything is created. The cases share one folder, so a
        // case that left "out" or m.jsonl behind would make the later ones fail here as well.
        EXPECT_FALSE (dir.getChildFile ("out").exists());
        EXPECT_FALSE (dir.getChildFile ("m.jsonl").exists());
    }

    // The same settings that fail above, where they fit.
    ChildProcess::Options options;
    options.workingDirectory = dir;
    // Id 5, two tasks, first id 3, step 2: (5 - 3) / 2 = 1, which is below 2 and so valid.
    options.environment = slurm ("5", "2", "3", "2");
    const auto stepped = ChildProcess::run ({ TORKA_CLI, "render", "lib", "--recursive", "--out-dir", "out", "--shard", "auto" }, options, 60000);
    EXPECT_EQ (stepped.exitCode, 0) << "task 5 of --array=3-5:2 is shard 1/2: " << stepped.errors;
}

TEST_F (Shards, AManifestThatCannotBeWrittenFailsTheRun)
{
    writeLibrary (2);
    // On Linux /dev/full can be opened but each write to it fails for lack of space, so the
    // trouble shows up while the manifest is written and not when the arguments are checked. Hence
    // exit code 1 and not 2.
    const auto run = torka ({ "render", "lib", "--recursive", "--out-dir", "out", "--manifest", "/dev/full" });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("cannot write every line of the manifest /dev/full")) << run.err;
    EXPECT_TRUE (run.out.contains ("2 files: 2 rendered, 0 failed")) << "the outputs themselves are whole: " << run.out;
}

// Workers on one machine start at once and make the same output folders: the one that
// finds a folder just made by another goes on, and does not count it as its own to tidy.
TEST_F (Shards, WorkersMakingTheSameFoldersAtOnceAllGoOn)
{
    writeLibrary (6);
    constexpr int workers = 4;
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        torka::cli::BatchRequest request;
        request.inputs = { dir.getChildFile ("lib").getFullPathName() };
        request.outDir = dir.getChildFile ("out " + juce::String (round) + "/a/b");
        request.recursive = true;

        // Each thread counts itself in and spins until all four have arrived, so that the
        // planBatch calls start as close together as possible. The vectors are sized beforehand
        // and each thread writes its own element, so they need no lock; the results are read after
        // the joins.
        std::atomic<int> ready { 0 };
        std::vector<juce::String> errors (workers);
        std::vector<std::vector<torka::cli::BatchItem>> items (workers);
        std::vector<std::vector<juce::File>> made (workers);
        std::vector<std::thread> threads;
        for (int k = 0; k < workers; ++k)
            threads.emplace_back ([&, k]
                                  {
                                      ++ready;
                                      while (ready.load() < workers) {}
                                      errors[(size_t) k] = torka::cli::planBatch (request, items[(size_t) k], &made[(size_t) k]);
                                  });
        for (auto& t : threads)
            t.join();

        // Counts, for each folder, how many workers reported having made it. Two reports would
        // have two workers tidy one folder; none would leave it out of the map and the total below
        // five.
        std::map<juce::String, int> makers;
        for (int k = 0; k < workers; ++k)
        {
            ASSERT_EQ (errors[(size_t) k], juce::String()) << "worker " << k;
            ASSERT_EQ (items[(size_t) k].size(), 6u);
            for (const auto& item : items[(size_t) k])
                EXPECT_EQ (item.error, juce::String()) << "worker " << k << ": " << item.key;
            for (const auto& f : made[(size_t) k])
                ++makers[f.getFullPathName()];
        }
        // out N, a, b, and b's drums and keys
        EXPECT_EQ (makers.size(), 5u);
        for (const auto& [folder, n] : makers)
            EXPECT_EQ (n, 1) << folder << " made by one worker only";
    }
}

// A run tidies the empty folders it made once its renders in them failed; but not a
// folder that another shard's outputs go into, which that shard may be about to write.
TEST_F (Shards, AShardTidiesOnlyFoldersNoOtherShardWritesInto)
{
    // "mixed" holds files of both shards of two, "solo" files of shard 0 alone.
    const torka::cli::Shard first { 0, 2 };
    juce::StringArray mixed, solo;
    // Tries names until the split suits the test: mixed[0] must fall to shard 0 and mixed[1] must
    // not, which the comparison with mixed.size() == 0 expresses, and solo[0] must fall to shard
    // 0. The keys are relative to lib, as the batch will form them.
    for (int i = 0; mixed.size() < 2 || solo.size() < 1; ++i)
    {
        const auto name = "take " + juce::String (i) + ".wav";
        if (mixed.size() < 2 && first.takes ("mixed/" + name) == (mixed.size() == 0))
            mixed.add ("mixed/" + name);
        else if (solo.isEmpty() && first.takes ("solo/" + name))
            solo.add ("solo/" + name);
    }
    for (const auto& key : { mixed[0], mixed[1], solo[0] })
    {
        dir.getChildFile ("lib/" + key).getParentDirectory().createDirectory();
        ASSERT_NO_FATAL_FAILURE (writeAudio ("lib/" + key, material (2, 4000), 24));
    }

    struct Case
    {
        juce::String shard;
        juce::StringArray ownToTidy; // inside "out N", which is "."
    };
    // The single shard 0/1 may tidy all four folders. Shard 0/2 may tidy x/solo alone, since ".",
    // x and x/mixed also lead to the other shard's file. Shard 1/2 writes into x/mixed, which is
    // shared, so nothing is its own.
    const Case cases[] = {
        { "0/1", { ".", "x", "x/mixed", "x/solo" } },
        { "0/2", { "x/solo" } },
        { "1/2", {} },
    };
    for (size_t n = 0; n < std::size (cases); ++n)
    {
        const auto& c = cases[n];
        SCOPED_TRACE (c.shard);
        torka::cli::BatchRequest request;
        request.inputs = { dir.getChildFile ("lib").getFullPathName() };
        const auto top = dir.getChildFile ("out " + juce::String (n));
        request.outDir = top.getChildFile ("x");
        request.recursive = true;
        ASSERT_EQ (torka::cli::parseShard (c.shard, request.shard), juce::String());

        std::vector<torka::cli::BatchItem> items;
        std::vector<juce::File> made;
        ASSERT_EQ (torka::cli::planBatch (request, items, &made), juce::String());
        for (const auto& item : items)
        {
            // The folders must exist for this shard's items even where they are absent from the
            // tidy list: being made and being one's own to remove are separate matters.
            EXPECT_EQ (item.error, juce::String()) << item.key;
            EXPECT_TRUE (item.output.getParentDirectory().isDirectory()) << item.key << ": its folder made";
        }
        juce::StringArray ownToTidy;
        for (const auto& f : made)
            ownToTidy.add (f.getRelativePathFrom (top));
        // The lists are compared as joined text, so their order counts too: a parent comes before
        // its children.
        EXPECT_EQ (ownToTidy.joinIntoString (", "), c.ownToTidy.joinIntoString (", "));
    }
}

// Asks each shard in turn whether it takes a key. One taker per key means no file is lost or
// rendered twice. The spread may differ by a quarter from an even split: with 16 shards, 125 keys
// each, give or take 31.25.
TEST (ShardParts, EveryKeyFallsInExactlyOneShardAndTheShardsShareTheWork)
{
    for (const auto count : { 1, 2, 3, 7, 16 })
    {
        std::vector<int> taken ((size_t) count);
        for (int i = 0; i < 2000; ++i)
        {
            const auto key = "set " + juce::String (i % 10) + "/clip " + juce::String (i) + ".wav";
            int takers = 0;
            for (int k = 0; k < count; ++k)
                if (torka::cli::Shard { k, count }.takes (key))
                {
                    ++takers;
                    ++taken[(size_t) k];
                }
            ASSERT_EQ (takers, 1) << key << " in " << count << " shards";
        }
        for (int k = 0; k < count; ++k)
            EXPECT_NEAR (taken[(size_t) k], 2000.0 / count, 0.25 * 2000.0 / count) << k << "/" << count;
    }
}

TEST (ShardParts, DrawsDependOnSeedParameterAndKeyAndStayInRange)
{
    using torka::cli::drawValue;
    // Starting from one fixed call, each of the next three lines changes a single argument: seed,
    // parameter, then key. The last case has equal bounds, which "--vary" permits, and must return
    // that value exactly.
    EXPECT_EQ (drawValue (1, "clipDrive1ID", "a.wav", 0, 30), drawValue (1, "clipDrive1ID", "a.wav", 0, 30));
    EXPECT_NE (drawValue (1, "clipDrive1ID", "a.wav", 0, 30), drawValue (2, "clipDrive1ID", "a.wav", 0, 30));
    EXPECT_NE (drawValue (1, "clipDrive1ID", "a.wav", 0, 30), drawValue (1, "air1ID", "a.wav", 0, 30));
    EXPECT_NE (drawValue (1, "clipDrive1ID", "a.wav", 0, 30), drawValue (1, "clipDrive1ID", "b.wav", 0, 30));
    EXPECT_EQ (drawValue (9, "mainID", "a.wav", 40, 40), 40.0f);

    double sum = 0;
    for (int i = 0; i < 4000; ++i)
    {
        const auto v = drawValue (5, "mainID", juce::String (i), -2.0f, 3.0f);
        ASSERT_GE (v, -2.0f);
        ASSERT_LE (v, 3.0f);
        sum += v;
    }
    // The middle of -2 to 3 is 0.5. For a uniform draw the mean of 4000 values has a standard
    // error of about 0.023, so 0.1 is more than four of them.
    EXPECT_NEAR (sum / 4000.0, 0.5, 0.1) << "uniform over the range";
}

TEST (ShardParts, ContentHashStreamsAndIsXxh128)
{
    ScopedTemporaryHome home;
    const auto empty = home.get().getChildFile ("empty");
    empty.replaceWithText ({});
    EXPECT_EQ (torka::cli::contentHash (empty), "xxh128:99aa06d3014798d86001c324468d497f") << "as xxh128sum prints an empty file's";

    // Larger than the pieces it is read in, and not a whole number of them.
    juce::MemoryBlock bytes (200000 + 17);
    juce::Random random (3);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) random.nextInt (256);
    const auto file = home.get().getChildFile ("big");
    file.replaceWithData (bytes.getData(), bytes.getSize());
    const auto h = XXH3_128bits (bytes.getData(), bytes.getSize());
    char hex[33];
    // The high half comes first. Padding each half to 16 digits keeps leading zeros, and 32 digits
    // with the terminating null fill the 33 characters.
    std::snprintf (hex, sizeof (hex), "%016llx%016llx", (unsigned long long) h.high64, (unsigned long long) h.low64);
    EXPECT_EQ (torka::cli::contentHash (file), "xxh128:" + juce::String (hex));
    // A file that cannot be read gives an empty string, which is distinct from the hash of an
    // empty file checked above.
    EXPECT_TRUE (torka::cli::contentHash (home.get().getChildFile ("missing")).isEmpty());
}

TEST (ShardParts, SlurmAndKubernetesGiveTheShard)
{
    struct Case
    {
        std::map<std::string, std::string> environment;
        int shardCount;
        int k, n; // -1: an error
    };
    // Without a shard count the index is (id - first) / step, with a step of 1 when none is set:
    // (14 - 10) / 2 = 2, while 13 falls between steps and is an error. A shardCount of 0 stands
    // for the option not given; Kubernetes supplies just an index here, so it then has no total
    // and fails.
    const Case cases[] = {
        { { { "SLURM_ARRAY_TASK_ID", "0" }, { "SLURM_ARRAY_TASK_COUNT", "4" }, { "SLURM_ARRAY_TASK_MIN", "0" } }, 0, 0, 4 },
        { { { "SLURM_ARRAY_TASK_ID", "12" }, { "SLURM_ARRAY_TASK_COUNT", "4" }, { "SLURM_ARRAY_TASK_MIN", "10" } }, 0, 2, 4 },
        { { { "SLURM_ARRAY_TASK_ID", "14" }, { "SLURM_ARRAY_TASK_COUNT", "4" }, { "SLURM_ARRAY_TASK_MIN", "10" }, { "SLURM_ARRAY_TASK_STEP", "2" } }, 0, 2, 4 },
        { { { "SLURM_ARRAY_TASK_ID", "13" }, { "SLURM_ARRAY_TASK_COUNT", "4" }, { "SLURM_ARRAY_TASK_MIN", "10" }, { "SLURM_ARRAY_TASK_STEP", "2" } }, 0, -1, -1 },
        { { { "SLURM_ARRAY_TASK_ID", "3" }, { "SLURM_ARRAY_TASK_COUNT", "4" }, { "SLURM_ARRAY_TASK_MIN", "0" } }, 4, 3, 4 },
        // Task 7 of 16 submitted again on its own: its array is 7 alone, the count says where it belongs.
        { { { "SLURM_ARRAY_TASK_ID", "7" }, { "SLURM_ARRAY_TASK_COUNT", "1" }, { "SLURM_ARRAY_TASK_MIN", "7" } }, 16, 7, 16 },
        { { { "SLURM_ARRAY_TASK_ID", "16" }, { "SLURM_ARRAY_TASK_COUNT", "1" }, { "SLURM_ARRAY_TASK_MIN", "16" } }, 16, -1, -1 },
        { { { "SLURM_ARRAY_TASK_ID", "9" }, { "SLURM_ARRAY_TASK_COUNT", "3" }, { "SLURM_ARRAY_TASK_MIN", "1" } }, 0, -1, -1 },
        { { { "SLURM_ARRAY_TASK_ID", "x" }, { "SLURM_ARRAY_TASK_COUNT", "3" }, { "SLURM_ARRAY_TASK_MIN", "0" } }, 0, -1, -1 },
        { { { "JOB_COMPLETION_INDEX", "5" } }, 8, 5, 8 },
        { { { "JOB_COMPLETION_INDEX", "8" } }, 8, -1, -1 },
        { { { "JOB_COMPLETION_INDEX", "0" } }, 0, -1, -1 },
        { {}, 4, -1, -1 },
    };
    for (const auto& c : cases)
    {
        juce::String trace;
        for (const auto& [name, value] : c.environment)
            trace << name << "=" << value << " ";
        SCOPED_TRACE (trace + "--shard-count " + juce::String (c.shardCount));
        // Stands in for the real environment, so the test neither reads nor alters the process's
        // own variables. A name not in the map reads as an empty string.
        const auto environment = [&] (const char* name)
        {
            const auto found = c.environment.find (name);
            return found == c.environment.end() ? juce::String() : juce::String (found->second);
        };
        torka::cli::Shard shard;
        const auto error = torka::cli::shardFromEnvironment (environment, c.shardCount, shard);
        // For an error row the message alone is checked, and the contents of shard are left
        // unexamined.
        if (c.k < 0)
        {
            EXPECT_FALSE (error.isEmpty());
            continue;
        }
        EXPECT_TRUE (error.isEmpty()) << error;
        EXPECT_EQ (shard.index, c.k);
        EXPECT_EQ (shard.count, c.n);
    }
}
