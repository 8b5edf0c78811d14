// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What decides, for a file of a batch, which worker renders it and what values it draws:
// the file's key, its path relative to the argument it came from (a folder's file by its
// path inside the folder, a file named on its own by its name). Nothing else counts (not
// the order of the files, the machine or the time), so workers started anywhere with the
// same arguments agree without talking to each other.
namespace torka::cli
{
// The K-th of N disjoint parts of a batch's files (0 <= K < N).
struct Shard
{
    int index = 0, count = 1;

    bool takes (const juce::String& key) const;
    juce::String toString() const { return juce::String (index) + "/" + juce::String (count); }
};

// "K/N"; an error message (a mistake on the command line) or empty.
juce::String parseShard (const juce::String& text, Shard&);

// --shard auto: K and N from a Slurm job array or a Kubernetes Indexed Job. Under Slurm,
// with shardCount (--shard-count; 0 when not given) K is SLURM_ARRAY_TASK_ID, so a task
// submitted again alone keeps its place; without it K and N come from the whole array
// (SLURM_ARRAY_TASK_ID, _COUNT, _MIN and, for a stepped array, _STEP). Under Kubernetes
// K is JOB_COMPLETION_INDEX and N must be given. environment gives a variable's value,
// empty when unset. An error message when the values are missing or do not fit.
juce::String shardFromEnvironment (const std::function<juce::String (const char*)>& environment, int shardCount, Shard&);

// The value a file draws for a parameter, uniform between low and high: from the seed,
// the parameter's ID and the file's key alone.
float drawValue (juce::uint64 seed, const juce::String& parameterId, const juce::String& key, float low, float high);

// A file's content hash ("xxh128:" and 32 hex digits, as xxh128sum prints it), read in
// pieces: any size takes the same memory. Empty when the file cannot be read.
juce::String contentHash (const juce::File&);
} // namespace torka::cli
