// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Manifest.h"
#include "Render.h"
#include "Shards.h"

#include <functional>
#include <vector>

// torka render IN... --out-dir DIR: the same settings on many files, several at a time.
// Each file is rendered exactly as the single-file command would render it.
namespace torka::cli
{
struct BatchRequest
{
    juce::StringArray inputs; // files and folders, as typed
    juce::File outDir;
    juce::String suffix;      // added to every output's name, before the extension
    bool recursive = false;   // a folder's subfolders too, into the same subfolders of outDir
    Shard shard;              // the part of the inputs this run renders
};

struct BatchItem
{
    juce::File input, output;
    juce::String key;           // its path relative to the argument it came from (Shards.h)
    juce::int64 numSamples = 0; // for the progress bar
    juce::String error;         // why this input is not or was not rendered
    bool skipped = false;       // taken for an earlier run's output (error says why): not counted
    bool unchanged = false;     // --resume: an earlier run's output still holds, left as it is
    RenderSummary summary;
    ManifestEntry record;       // what the manifest says of it, once it is done
};

// The audio files that inputs (files and folders, as typed) name, with their keys, as a
// batch reads them: a folder's files sorted by path, hidden ones left out.
std::vector<std::pair<juce::File, juce::String>> listInputs (const juce::StringArray& inputs, bool recursive);

// Every input file with its output, in the order given (a folder's files sorted by path).
// An input that cannot be rendered, or whose output would be an input or another input's
// output, carries its error and is skipped. A folder's file whose name ends in the suffix
// where the outputs go beside their inputs is an earlier run's output: marked skipped.
// Creates outDir and the subfolders it needs, listing in madeFolders (when given) those
// it made, parents first, that are its own to tidy: not those the other shards' outputs
// go into. Only the request's shard is kept, and only its files are opened.
// Returns an error message when the request as a whole cannot run.
juce::String planBatch (const BatchRequest&, std::vector<BatchItem>&, std::vector<juce::File>* madeFolders = nullptr);

struct BatchCallbacks
{
    // On the calling thread: each item as it finishes, and the samples rendered so far.
    std::function<void (const BatchItem&)> finished;
    std::function<void (juce::int64 done, juce::int64 total, int filesDone, int filesTotal)> progress;
};

// What a batch keeps a record of, and what it varies from file to file.
struct BatchLedger
{
    std::vector<Variation> variations; // each file's own value of these, drawn from the seed
    juce::uint64 seed = 0;
    ManifestWriter* manifest = nullptr; // a line for each file as it finishes
    // --resume: an earlier line for each input; a file whose output still matches the
    // line, from the same input content and settings, is left as it is.
    const std::map<juce::String, ManifestEntry>* earlier = nullptr;
    juce::String shard;
};

// Renders every item without an error, `jobs` files at a time, with options' settings,
// block size and depth; sets each item's error or summary.
void runBatch (std::vector<BatchItem>&, const RenderOptions& options, int jobs, const BatchCallbacks&, const BatchLedger& = {});
} // namespace torka::cli
