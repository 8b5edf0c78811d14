// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shards.h"
#include "Arguments.h"

// Inline: only the header is needed, so the tools depend on no library of xxHash's.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdio>
#include <vector>

namespace torka::cli
{
namespace
{
    // Splits a batch of files between independent tasks and gives repeatable random values and
    // content hashes. A Shard comes from typed text or from a job scheduler's environment, and
    // takes then decides by hash alone which keys belong to it, so tasks need not talk to each
    // other. drawValue uses the same hash with a seed, which ties a value to its file and
    // parameter rather than to the order of work.
    juce::uint64 hashOf (const juce::String& text, juce::uint64 seed = 0)
    {
        const auto utf8 = text.toRawUTF8();
        return XXH3_64bits_withSeed (utf8, std::strlen (utf8), seed);
    }

    // Gives no value for text that is not a whole number or lies outside the limits, both ends
    // included.
    std::optional<int> whole (const juce::String& text, int minimum, int maximum)
    {
        return arguments::wholeNumber (text.trim(), minimum, maximum);
    }

    constexpr int maximumShards = 1000000;
} // namespace

bool Shard::takes (const juce::String& key) const
{
    // Each key has one remainder, so exactly one of the shards 0 to count - 1 takes it: a hash of
    // 10 with 4 shards goes to shard 2. All tasks must use the same count and the same key text.
    return count <= 1 || (int) (hashOf (key) % (juce::uint64) count) == index;
}

juce::String parseShard (const juce::String& text, Shard& shard)
{
    // "3/8" gives index 3 and count 8. "8/8" passes these limits and is refused by the comparison
    // below.
    const auto k = whole (text.upToFirstOccurrenceOf ("/", false, false), 0, maximumShards - 1);
    const auto n = whole (text.fromFirstOccurrenceOf ("/", false, false), 1, maximumShards);
    if (! text.containsChar ('/') || ! k.has_value() || ! n.has_value())
        return "--shard needs K/N (whole numbers, 0 <= K < N) or auto, not \"" + text + "\"";
    if (*k >= *n)
        return "--shard " + text + ": K must be below N (shards are numbered 0 to N-1)";
    shard = { *k, *n };
    return {};
}

// Slurm is asked first, Kubernetes only when there is no Slurm task ID. A shardCount of 0 or less
// means none was given, and shard is set only on success.
juce::String shardFromEnvironment (const std::function<juce::String (const char*)>& environment, int shardCount, Shard& shard)
{
    const auto id = environment ("SLURM_ARRAY_TASK_ID");
    if (id.isNotEmpty())
    {
        const auto task = whole (id, 0, std::numeric_limits<int>::max());
        const auto count = whole (environment ("SLURM_ARRAY_TASK_COUNT"), 1, maximumShards);
        const auto first = whole (environment ("SLURM_ARRAY_TASK_MIN"), 0, std::numeric_limits<int>::max());
        const auto stepText = environment ("SLURM_ARRAY_TASK_STEP");
        const auto step = stepText.isEmpty() ? std::optional<int> (1) : whole (stepText, 1, std::numeric_limits<int>::max());
        if (! task.has_value())
            return "--shard auto: SLURM_ARRAY_TASK_ID is not a whole number: \"" + id + "\"";

        // With N given, the task's ID is K: a task submitted again on its own
        // (sbatch --array=7) keeps its place, where its array alone would say 0 of 1.
        if (shardCount > 0)
        {
            if (*task >= shardCount)
                return "--shard auto: Slurm task " + id + " is not below --shard-count " + juce::String (shardCount)
                       + " (with --shard-count the array runs 0 to N-1)";
            shard = { *task, shardCount };
            return {};
        }

        if (! count.has_value() || ! first.has_value() || ! step.has_value())
            return "--shard auto: SLURM_ARRAY_TASK_ID is set, but SLURM_ARRAY_TASK_COUNT, _MIN or _STEP is missing or not a whole number";
        // An array with gaps (--array=1,4,9) has no place for each task in 0...N-1.
        const auto offset = *task - *first;
        // For --array=2-10:4 the tasks are 2, 6 and 10, so task 6 has offset 4 and becomes shard 1
        // of 3. In --array=1,4,9 with a step of 1, task 4 has offset 3, which is not below the
        // count of 3, and is refused.
        if (offset < 0 || offset % *step != 0 || offset / *step >= *count)
            return "--shard auto: Slurm task " + juce::String (*task) + " has no place among " + juce::String (*count)
                   + " tasks from " + juce::String (*first) + " in steps of " + juce::String (*step)
                   + " (give the array as a range, --array=0-N)";
        shard = { offset / *step, *count };
        return {};
    }

    const auto index = environment ("JOB_COMPLETION_INDEX");
    if (index.isNotEmpty())
    {
        const auto k = whole (index, 0, maximumShards - 1);
        if (! k.has_value())
            return "--shard auto: JOB_COMPLETION_INDEX is not a whole number: \"" + index + "\"";
        // The index alone does not tell how many tasks there are, so the count has to be given.
        if (shardCount <= 0)
            return "--shard auto under Kubernetes needs --shard-count N (the Job's completions)";
        if (*k >= shardCount)
            return "--shard auto: JOB_COMPLETION_INDEX " + index + " is not below --shard-count " + juce::String (shardCount);
        shard = { *k, shardCount };
        return {};
    }
    return "--shard auto finds neither a Slurm array task (SLURM_ARRAY_TASK_ID) nor a Kubernetes Indexed Job (JOB_COMPLETION_INDEX)";
}

// The same seed, parameter and key give the same value in any task. The separator character keeps
// the ID and key apart, so "ab" with "c" hashes differently from "a" with "bc".
float drawValue (juce::uint64 seed, const juce::String& parameterId, const juce::String& key, float low, float high)
{
    // The top 53 bits as a double in [0, 1), then onto [low, high].
    const auto bits = hashOf (parameterId + juce::String::charToString (0x1f) + key, seed) >> 11;
    // The divisor is 2 to the power 53, so bits of 2 to the power 52 give 0.5, the middle of the
    // span.
    const auto u = (double) bits * (1.0 / 9007199254740992.0);
    // The limits catch rounding that would carry the result past either end.
    return (float) juce::jlimit ((double) low, (double) high, (double) low + u * ((double) high - (double) low));
}

// Returns an empty string when the file cannot be opened or read to its end.
juce::String contentHash (const juce::File& file)
{
    std::unique_ptr<FILE, int (*) (FILE*)> stream (std::fopen (file.getFullPathName().toRawUTF8(), "rb"), &std::fclose);
    if (stream == nullptr)
        return {};

    std::unique_ptr<XXH3_state_t, XXH_errorcode (*) (XXH3_state_t*)> state (XXH3_createState(), &XXH3_freeState);
    if (state == nullptr || XXH3_128bits_reset (state.get()) != XXH_OK)
        return {};

    // Reading in pieces of 65536 bytes keeps memory use the same for any file size.
    std::vector<char> piece (1 << 16);
    for (;;)
    {
        const auto n = std::fread (piece.data(), 1, piece.size(), stream.get());
        if (n > 0)
            XXH3_128bits_update (state.get(), piece.data(), n);
        // A short read means the end of the file or an error; ferror below tells which.
        if (n < piece.size())
            break;
    }
    if (std::ferror (stream.get()))
        return {};

    // As xxh128sum prints it: the high half, then the low.
    const auto h = XXH3_128bits_digest (state.get());
    // Two halves of 16 digits, padded with zeros, and the terminating null.
    char hex[33];
    std::snprintf (hex, sizeof (hex), "%016llx%016llx", (unsigned long long) h.high64, (unsigned long long) h.low64);
    return "xxh128:" + juce::String (hex);
}
} // namespace torka::cli
