// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// torka render --manifest FILE: one JSON line for each input of a batch, saying what was
// made of it, from what and with which settings, so that a run can be checked, resumed
// and merged with other workers' afterwards.
namespace torka::cli
{
struct ManifestEntry
{
    juce::String input, key; // the input's full path, and its key (Shards.h)
    juce::int64 size = -1;
    juce::String hash;       // contentHash() of the input
    juce::String preset;
    std::vector<std::pair<juce::String, float>> values; // every parameter's value, by ID
    std::vector<std::pair<juce::String, float>> drawn;  // the values --vary drew
    juce::uint64 seed = 0;
    int block = 0, askedBits = 0; // --block, and --bits (0: as the input)
    juce::String output, outputHash;
    juce::int64 frames = 0;
    double rate = 0.0;
    int bits = 0;
    double seconds = 0.0; // taken to hash, render and hash again
    juce::String version, shard;
    juce::String status;  // "rendered", "skipped" (unchanged since an earlier run) or "failed"
    juce::String reason;  // why it was skipped or failed

    // One line of JSON, without its newline.
    juce::String toJson() const;
    static std::optional<ManifestEntry> fromJson (const juce::String& line);

    // The same input content, output and settings: an earlier line that still holds.
    bool sameWork (const ManifestEntry& other) const;
};

// Appends lines to a manifest, from any thread. Each line goes to the file in one write
// to a file opened for appending, so on a local filesystem several processes may share
// one manifest without their lines mixing; on a network filesystem (NFS, Lustre) give
// each worker its own and merge them.
class ManifestWriter
{
public:
    ManifestWriter() = default;
    ~ManifestWriter();
    ManifestWriter (const ManifestWriter&) = delete;
    ManifestWriter& operator= (const ManifestWriter&) = delete;

    // An error message, or empty once the file is open (created when missing).
    juce::String open (const juce::File&);
    // False when the line could not be written whole (a full disk, say).
    bool append (const ManifestEntry&);
    // Whether any line could not be written whole.
    bool failed() const { return anyFailed; }

private:
    std::mutex mutex;
    int fd = -1;
    bool anyFailed = false;
};

// Every line of the manifests that reads as an entry, in order; a line that does not
// (cut short by a crash of the machine, say) is counted in unreadable and left out.
std::vector<ManifestEntry> readManifests (const juce::Array<juce::File>&, int& unreadable);

// The entries for each input taken together: its last rendered line (or else its last
// line), and what a batch of all the inputs would want to know.
struct MergedManifest
{
    std::vector<ManifestEntry> entries;  // one per input, sorted by input
    juce::StringArray renderedTwice;      // inputs with more than one rendered line
    juce::StringArray failed;             // inputs whose lines all failed
    juce::StringArray missing;            // expected inputs without a line
};
MergedManifest mergeManifests (const std::vector<ManifestEntry>&, const juce::StringArray& expectedInputs);
} // namespace torka::cli
