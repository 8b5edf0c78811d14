// SPDX-License-Identifier: GPL-3.0-or-later
#include "Batch.h"
#include "AudioFiles.h"
#include "Interruption.h"
#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>

namespace torka::cli
{
namespace
{
    BatchItem makeItem (const juce::File& input, const juce::File& output, const juce::String& key, const juce::String& error = {})
    {
        BatchItem item;
        item.input = input;
        item.output = output;
        item.key = key;
        item.error = error;
        return item;
    }

    // A file's key is its path inside the folder named on the command line, with '/'
    // on every system: shards and manifests agree across machines.
    juce::String keyOf (const juce::File& file, const juce::File& folder)
    {
        return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
    }

    juce::File withSuffix (const juce::File& folder, const juce::String& relativePath, const juce::String& suffix)
    {
        const auto file = folder.getChildFile (relativePath);
        return file.getSiblingFile (file.getFileNameWithoutExtension() + suffix + file.getFileExtension());
    }

    bool isHidden (const juce::File& file, const juce::File& folder)
    {
        const auto relative = file.getRelativePathFrom (folder);
        return relative.startsWithChar ('.') || relative.contains ("/.");
    }

    // The audio files of a folder, sorted by path, leaving out hidden ones (a Mac's "._"
    // companions, version control) and, when outDir lies inside the folder, anything in
    // outDir (a folder rendered into itself must not pick up its own earlier outputs).
    juce::Array<juce::File> audioFilesIn (const juce::File& folder, bool recursive, const juce::File& outDir, int& leftInOutDir)
    {
        juce::Array<juce::File> files;
        const auto outDirInside = outDir.isAChildOf (folder);
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, recursive, "*", juce::File::FollowSymlinks::noCycles))
        {
            if (formatForFile (f) == nullptr || isHidden (f, folder))
                continue;
            if (outDirInside && f.isAChildOf (outDir))
                ++leftInOutDir;
            else
                files.add (f);
        }
        files.sort();
        return files;
    }
    // The manifest's line for an item, as far as it is known before the work: the input
    // and the settings (hashed only when a manifest is kept).
    void beginRecord (BatchItem& item, const RenderOptions& options, const BatchLedger& ledger)
    {
        const auto& parameters = options.parameters;
        auto& r = item.record;
        r.block = options.blockSize;
        r.askedBits = options.bitsPerSample;
        r.input = item.input.getFullPathName();
        r.key = item.key;
        r.output = item.output.getFullPathName();
        r.preset = parameters.preset;
        for (const auto& v : parameters.values)
            r.values.emplace_back (v.id, v.real);
        r.seed = ledger.seed;
        r.version = JucePlugin_VersionString;
        r.shard = ledger.shard;
        if (ledger.manifest != nullptr || ledger.earlier != nullptr)
        {
            r.size = item.input.getSize();
            r.hash = contentHash (item.input);
        }
    }

    // An earlier line still holds when it rendered this input's content with these
    // settings into this output, and the output is still what it wrote.
    bool stillHolds (const ManifestEntry& earlier, ManifestEntry& now)
    {
        if (earlier.status != "rendered" || ! earlier.sameWork (now) || ! juce::File (now.output).existsAsFile())
            return false;
        const auto outputHash = contentHash (juce::File (now.output));
        if (outputHash != earlier.outputHash)
            return false;
        now.outputHash = outputHash;
        now.frames = earlier.frames;
        now.rate = earlier.rate;
        now.bits = earlier.bits;
        return true;
    }

    void finishRecord (BatchItem& item, const BatchLedger& ledger, double milliseconds)
    {
        auto& r = item.record;
        r.seconds = milliseconds / 1000.0;
        if (item.unchanged)
        {
            r.status = "skipped";
            r.reason = "unchanged since an earlier run";
        }
        else if (item.error.isNotEmpty())
        {
            r.status = "failed";
            r.reason = item.error;
        }
        else
        {
            r.status = "rendered";
            r.frames = item.summary.numSamples;
            r.rate = item.summary.sampleRate;
            r.bits = item.summary.bitsPerSample;
            if (ledger.manifest != nullptr)
                r.outputHash = contentHash (item.output);
        }
        // A file stopped by a signal gets no line: a resumed run renders it.
        if (ledger.manifest != nullptr && ! (item.error.isNotEmpty() && interruption::requested()))
            ledger.manifest->append (r);
    }
} // namespace

std::vector<std::pair<juce::File, juce::String>> listInputs (const juce::StringArray& inputs, bool recursive)
{
    std::vector<std::pair<juce::File, juce::String>> files;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (const auto& typed : inputs)
    {
        const auto input = cwd.getChildFile (typed);
        if (! input.isDirectory())
        {
            files.emplace_back (input, input.getFileName());
            continue;
        }
        int leftInOutDir = 0;
        for (const auto& f : audioFilesIn (input, recursive, {}, leftInOutDir))
            files.emplace_back (f, keyOf (f, input));
    }
    return files;
}

juce::String planBatch (const BatchRequest& request, std::vector<BatchItem>& items, std::vector<juce::File>* madeFolders)
{
    if (request.inputs.isEmpty())
        return "render --out-dir needs at least one input file or folder";
    if (request.outDir.existsAsFile())
        return request.outDir.getFullPathName() + " is a file, not a folder";

    const auto makeFolder = [&] (const juce::File& folder)
    {
        // Its missing parents first, each remembered so that an empty one can go again.
        juce::Array<juce::File> missing;
        for (auto f = folder; ! f.isDirectory() && f != f.getParentDirectory(); f = f.getParentDirectory())
            missing.insert (0, f);
        for (const auto& f : missing)
        {
            // Workers started together make the same folders: one made by another since
            // is there to use, but not ours to tidy.
            std::error_code error;
            const auto made = std::filesystem::create_directory (f.getFullPathName().toStdString(), error);
            if (error)
                return false;
            if (made && madeFolders != nullptr)
                madeFolders->push_back (f);
        }
        return true;
    };
    if (! makeFolder (request.outDir))
        return "cannot create the folder " + request.outDir.getFullPathName();

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    items.clear();
    for (const auto& typed : request.inputs)
    {
        const auto input = cwd.getChildFile (typed);
        if (! input.isDirectory())
        {
            items.push_back (makeItem (input, withSuffix (request.outDir, input.getFileName(), request.suffix), input.getFileName()));
            continue;
        }

        int leftInOutDir = 0;
        const auto files = audioFilesIn (input, request.recursive, request.outDir, leftInOutDir);
        if (files.isEmpty())
            items.push_back (makeItem (input, {}, {}, "the folder " + input.getFullPathName() + " holds no .wav, .aif, .aiff or .flac file"
                                                      + (leftInOutDir > 0 ? " outside the output folder " + request.outDir.getFullPathName() : "")
                                                      + (request.recursive ? "" : " (--recursive looks into its subfolders)")));
        for (const auto& f : files)
        {
            const auto key = keyOf (f, input);
            auto item = makeItem (f, withSuffix (request.outDir, key, request.suffix), key);
            // Outputs written beside their inputs, and this file named as they are: an
            // earlier run's output, not an input.
            if (request.suffix.isNotEmpty() && f.getFileNameWithoutExtension().endsWith (request.suffix)
                && item.output.getParentDirectory() == f.getParentDirectory())
            {
                item.skipped = true;
                item.error = "left out: its name ends in \"" + request.suffix + "\", as this run's outputs do, so it is taken for an earlier run's output";
            }
            items.push_back (item);
        }
    }

    // The same input named twice (as a file and through its folder, or by two paths) is
    // rendered once; no output may be an input, or another input's output.
    std::set<std::pair<juce::uint64, juce::uint64>> inputs;
    std::set<juce::String> outputs;
    for (auto item = items.begin(); item != items.end();)
    {
        const auto identity = fileIdentity (item->input);
        if (item->error.isEmpty() && identity.has_value() && ! inputs.insert (*identity).second)
            item = items.erase (item);
        else
            ++item;
    }

    for (auto& item : items)
    {
        if (item.error.isNotEmpty())
            continue;

        const auto output = fileIdentity (item.output);
        if (output.has_value() && inputs.count (*output) > 0)
            item.error = item.output.getFullPathName() + " is an input file; choose another --out-dir or a --suffix";
        else if (! outputs.insert (item.output.getFullPathName()).second)
            item.error = "another input renders to the same output, " + item.output.getFullPathName();
    }

    // The folders that the other shards' outputs go into, with their parents: another
    // shard may still be writing there when this one tidies, so they are not this run's
    // to remove, whoever made them.
    std::set<juce::String> othersFolders;
    for (const auto& item : items)
        if (item.key.isNotEmpty() && ! request.shard.takes (item.key) && item.error.isEmpty() && ! item.skipped)
            for (auto f = item.output.getParentDirectory(); f != f.getParentDirectory(); f = f.getParentDirectory())
                if (! othersFolders.insert (f.getFullPathName()).second)
                    break; // and its parents with it

    // The other shards' files go (after the checks above, which every shard must make
    // alike); a mistake in the arguments themselves stays, in every shard.
    items.erase (std::remove_if (items.begin(), items.end(),
                                 [&] (const BatchItem& item) { return item.key.isNotEmpty() && ! request.shard.takes (item.key); }),
                 items.end());

    for (auto& item : items)
    {
        if (item.error.isNotEmpty())
            continue;

        AudioInputFile file;
        item.error = file.open (item.input);
        item.numSamples = item.error.isEmpty() ? file.getNumSamples() : 0;
        if (item.error.isEmpty() && ! makeFolder (item.output.getParentDirectory()))
            item.error = "cannot create the folder " + item.output.getParentDirectory().getFullPathName();
        if (item.error.isEmpty())
            item.error = checkOutput (item.input, item.output);
    }
    if (madeFolders != nullptr)
        madeFolders->erase (std::remove_if (madeFolders->begin(), madeFolders->end(),
                                            [&] (const juce::File& f) { return othersFolders.count (f.getFullPathName()) > 0; }),
                            madeFolders->end());
    return {};
}

void runBatch (std::vector<BatchItem>& items, const RenderOptions& options, int jobs, const BatchCallbacks& callbacks, const BatchLedger& ledger)
{
    // Longest first, so the last file to finish is a short one and no core waits long.
    std::vector<size_t> order;
    juce::int64 total = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].error.isEmpty() && ! items[i].skipped)
        {
            order.push_back (i);
            total += items[i].numSamples;
        }
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return items[a].numSamples > items[b].numSamples; });

    std::atomic<juce::int64> done { 0 };
    std::mutex mutex;
    std::vector<size_t> finished; // handed to the calling thread
    int filesDone = 0;

    const auto work = [&] (int n)
    {
        auto& item = items[order[(size_t) n]];
        if (interruption::requested())
        {
            item.error = "interrupted before it started";
        }
        else
        {
            const auto started = juce::Time::getMillisecondCounterHiRes();
            auto fileOptions = options;
            fileOptions.input = item.input;
            fileOptions.output = item.output;
            for (const auto& v : ledger.variations)
            {
                const auto value = drawValue (ledger.seed, v.id, item.key, v.low, v.high);
                item.record.drawn.emplace_back (v.id, setVaried (fileOptions.parameters, v, value));
            }
            beginRecord (item, fileOptions, ledger);

            if (ledger.earlier != nullptr)
                if (const auto earlier = ledger.earlier->find (item.input.getFullPathName()); earlier != ledger.earlier->end())
                    item.unchanged = stillHolds (earlier->second, item.record);

            juce::int64 reported = 0;
            fileOptions.progress = [&] (juce::int64 samples)
            {
                done += samples - reported;
                reported = samples;
            };
            if (! item.unchanged)
                item.error = render (fileOptions, item.summary);
            done += item.numSamples - reported; // a failed or unchanged file counts as done
            finishRecord (item, ledger, juce::Time::getMillisecondCounterHiRes() - started);
        }

        const std::lock_guard<std::mutex> lock (mutex);
        finished.push_back (order[(size_t) n]);
    };

    const auto report = [&]
    {
        std::vector<size_t> ready;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ready.swap (finished);
        }
        for (auto i : ready)
        {
            ++filesDone;
            if (callbacks.finished != nullptr)
                callbacks.finished (items[i]);
        }
        if (callbacks.progress != nullptr)
            callbacks.progress (done.load(), total, filesDone, (int) order.size());
    };

    runInParallel ((int) order.size(), jobs, work, report);
}
} // namespace torka::cli
