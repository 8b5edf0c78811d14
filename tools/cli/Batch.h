// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Render.h"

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
};

struct BatchItem
{
    juce::File input, output;
    juce::int64 numSamples = 0; // for the progress bar
    juce::String error;         // why this input is not or was not rendered
    bool skipped = false;       // taken for an earlier run's output (error says why): not counted
    RenderSummary summary;
};

// Every input file with its output, in the order given (a folder's files sorted by path).
// An input that cannot be rendered, or whose output would be an input or another input's
// output, carries its error and is skipped. A folder's file whose name ends in the suffix
// where the outputs go beside their inputs is an earlier run's output: marked skipped.
// Creates outDir and the subfolders it needs, listing in madeFolders (when given) those
// it made, parents first. Returns an error message when the request as a whole cannot run.
juce::String planBatch (const BatchRequest&, std::vector<BatchItem>&, std::vector<juce::File>* madeFolders = nullptr);

struct BatchCallbacks
{
    // On the calling thread: each item as it finishes, and the samples rendered so far.
    std::function<void (const BatchItem&)> finished;
    std::function<void (juce::int64 done, juce::int64 total, int filesDone, int filesTotal)> progress;
};

// Renders every item without an error, `jobs` files at a time, with options' settings,
// block size and depth; sets each item's error or summary.
void runBatch (std::vector<BatchItem>&, const RenderOptions& options, int jobs, const BatchCallbacks&);
} // namespace torka::cli
