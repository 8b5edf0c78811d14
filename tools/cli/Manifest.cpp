// SPDX-License-Identifier: GPL-3.0-or-later
#include "Manifest.h"

#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace torka::cli
{
namespace
{
    // The float's shortest digits that read back as the same float, so a line read back
    // compares equal to the settings it was written from.
    double shortest (float value)
    {
        // std::to_chars writes no terminator, so one byte is held back for the zero that strtod
        // needs. Widening 0.1f directly would print as 0.10000000149011612; going through the text
        // "0.1" stores 0.1 instead.
        char text[32];
        const auto end = std::to_chars (text, text + sizeof (text) - 1, value).ptr;
        *end = 0;
        return std::strtod (text, nullptr);
    }

    // Properties keep the order of the pairs, which matters because sameWork() compares the lists
    // element by element. An ID that occurs twice keeps only its last value.
    juce::var pairsToObject (const std::vector<std::pair<juce::String, float>>& pairs)
    {
        auto* object = new juce::DynamicObject();
        for (const auto& [id, value] : pairs)
            object->setProperty (id, shortest (value));
        return juce::var (object);
    }

    // Anything that is not an object, including an absent property, gives an empty list; that is
    // how a line without "drawn" reads back.
    std::vector<std::pair<juce::String, float>> objectToPairs (const juce::var& v)
    {
        std::vector<std::pair<juce::String, float>> pairs;
        if (auto* object = v.getDynamicObject())
            for (const auto& property : object->getProperties())
                pairs.emplace_back (property.name.toString(), (float) (double) property.value);
        return pairs;
    }
} // namespace

juce::String ManifestEntry::toJson() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("input", input);
    o->setProperty ("key", key);
    o->setProperty ("size", size);
    o->setProperty ("hash", hash);
    o->setProperty ("preset", preset);
    o->setProperty ("values", pairsToObject (values));
    // The seed is written only along with drawn values; without them it reads back as 0.
    if (! drawn.empty())
    {
        o->setProperty ("drawn", pairsToObject (drawn));
        o->setProperty ("seed", juce::String (seed)); // a string: JSON numbers lose 64-bit seeds
    }
    o->setProperty ("block", block);
    o->setProperty ("asked_bits", askedBits);
    o->setProperty ("output", output);
    o->setProperty ("output_hash", outputHash);
    o->setProperty ("frames", frames);
    o->setProperty ("rate", rate);
    o->setProperty ("bits", bits);
    // Kept to the millisecond: 1.23456 becomes 1235 / 1000 = 1.235.
    o->setProperty ("seconds", std::round (seconds * 1000.0) / 1000.0);
    o->setProperty ("version", version);
    o->setProperty ("shard", shard);
    o->setProperty ("status", status);
    if (reason.isNotEmpty())
        o->setProperty ("reason", reason);
    // The true argument puts everything on one line, which readManifests() relies on since it
    // parses line by line.
    return juce::JSON::toString (juce::var (o), true);
}

std::optional<ManifestEntry> ManifestEntry::fromJson (const juce::String& line)
{
    juce::var v;
    // Only input and status are required. Other absent properties read as empty or zero, so a
    // missing size becomes 0 rather than the struct's -1.
    if (juce::JSON::parse (line, v).failed() || v.getDynamicObject() == nullptr || ! v.hasProperty ("input") || ! v.hasProperty ("status"))
        return std::nullopt;

    ManifestEntry e;
    e.input = v["input"].toString();
    e.key = v["key"].toString();
    e.size = (juce::int64) v["size"];
    e.hash = v["hash"].toString();
    e.preset = v["preset"].toString();
    e.values = objectToPairs (v["values"]);
    e.drawn = objectToPairs (v["drawn"]);
    e.seed = (juce::uint64) v["seed"].toString().getLargeIntValue();
    e.block = (int) v["block"];
    e.askedBits = (int) v["asked_bits"];
    e.output = v["output"].toString();
    e.outputHash = v["output_hash"].toString();
    e.frames = (juce::int64) v["frames"];
    e.rate = (double) v["rate"];
    e.bits = (int) v["bits"];
    e.seconds = (double) v["seconds"];
    e.version = v["version"].toString();
    e.shard = v["shard"].toString();
    e.status = v["status"].toString();
    e.reason = v["reason"].toString();
    return e;
}

bool ManifestEntry::sameWork (const ManifestEntry& other) const
{
    // Two empty hashes say nothing about the content, so they never match. Status is not compared:
    // a failed line can match too, and a caller that needs a finished render must check it
    // separately.
    return input == other.input && hash.isNotEmpty() && hash == other.hash && output == other.output && preset == other.preset
           && values == other.values && block == other.block && askedBits == other.askedBits;
}

ManifestWriter::~ManifestWriter()
{
    if (fd >= 0)
        ::close (fd);
}

juce::String ManifestWriter::open (const juce::File& file)
{
    // Without O_TRUNC, lines from earlier runs survive. This assignment does not take the mutex,
    // so open the writer before threads start appending.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return "cannot open the manifest " + file.getFullPathName() + ": " + juce::String (std::strerror (errno));
    return {};
}

bool ManifestWriter::append (const ManifestEntry& entry)
{
    // Formatted before locking, so threads wait on each other only for the write itself.
    const auto line = (entry.toJson() + "\n").toStdString();
    const std::lock_guard<std::mutex> lock (mutex);
    if (fd < 0)
    {
        anyFailed = true;
        return false;
    }
    // One write: with O_APPEND the line lands whole at the end, whoever else appends.
    ssize_t written;
    // An interrupted call that returns -1 has written nothing, so repeating it cannot duplicate
    // the line. A short write is not continued, as another process's line could land between the
    // two pieces; it counts as a failure.
    do
        written = ::write (fd, line.data(), line.size());
    while (written < 0 && errno == EINTR);
    const auto whole = written == (ssize_t) line.size();
    anyFailed = anyFailed || ! whole;
    return whole;
}

std::vector<ManifestEntry> readManifests (const juce::Array<juce::File>& files, int& unreadable)
{
    std::vector<ManifestEntry> entries;
    // Reset here, so the count covers this call only.
    unreadable = 0;
    for (const auto& file : files)
    {
        juce::StringArray lines;
        file.readLines (lines);
        for (const auto& line : lines)
        {
            if (line.trim().isEmpty())
                continue;
            if (auto entry = ManifestEntry::fromJson (line))
                entries.push_back (std::move (*entry));
            else
                ++unreadable;
        }
    }
    return entries;
}

// Later lines win, so the order of the entries decides the result: pass older manifests first.
MergedManifest mergeManifests (const std::vector<ManifestEntry>& all, const juce::StringArray& expectedInputs)
{
    // The pointers refer into the caller's vector; chosen entries are copied into the result.
    std::map<juce::String, std::vector<const ManifestEntry*>> byInput;
    for (const auto& e : all)
        byInput[e.input].push_back (&e);

    MergedManifest merged;
    for (const auto& [input, lines] : byInput)
    {
        const ManifestEntry* chosen = lines.back();
        int rendered = 0;
        auto done = false;
        for (const auto* e : lines)
        {
            if (e->status == "rendered")
            {
                ++rendered;
                chosen = e;
            }
            // A skipped line counts as done. With "skipped" then "failed", the chosen entry is the
            // failed line, yet the input is not listed in failed.
            done = done || e->status != "failed";
        }
        if (rendered > 1)
            merged.renderedTwice.add (input);
        if (! done)
            merged.failed.add (input);
        merged.entries.push_back (*chosen);
    }

    // Paths must match exactly, and an input repeated in the expected list is reported as often as
    // it occurs there.
    for (const auto& input : expectedInputs)
        if (byInput.count (input) == 0)
            merged.missing.add (input);
    return merged;
}
} // namespace torka::cli
