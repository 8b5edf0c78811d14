// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginHosting.h"

#include "ClapHosting.h"
#include "ParameterTable.h"
#include "wrapper/ClapParameters.h"

#include <cmath>

namespace torka::host
{
// Turns a bundle path into a running JUCE plug-in instance and pushes audio through it. The file
// extension picks the route: CLAP goes to loadClap, while VST3 and LV2 go through a JUCE format
// object that first lists plug-in descriptions and then creates the first one. Parameter lookup
// bridges the different IDs each format reports for the same parameter. A caller loads, checks the
// instance for null, calls prepareAndSettle, and only then reads latency or renders.
juce::String toString (Format f)
{
    return f == Format::vst3 ? "VST3" : f == Format::lv2 ? "LV2" : "CLAP";
}

std::optional<Format> formatOfBundle (const juce::File& bundle)
{
    if (bundle.hasFileExtension ("vst3"))
        return Format::vst3;
    if (bundle.hasFileExtension ("lv2"))
        return Format::lv2;
    if (bundle.hasFileExtension ("clap"))
        return Format::clap;
    return std::nullopt;
}

// The plug-in URIs that a bundle's manifest declares: other bundles in the same folder
// are loaded by lilv too, so the URI says which plug-in is this bundle's.
static juce::StringArray lv2PluginUris (const juce::File& bundle)
{
    juce::StringArray lines;
    bundle.getChildFile ("manifest.ttl").readLines (lines);

    juce::StringArray uris;
    // A subject counts only when it stands alone on its line in angle brackets and the next line
    // starts with the type. The loop stops one short of the end because it reads lines[i + 1]; a
    // missing or empty manifest gives no lines and so no URIs.
    for (int i = 0; i + 1 < lines.size(); ++i)
    {
        const auto subject = lines[i].trim();
        if (subject.startsWithChar ('<') && subject.endsWithChar ('>') && lines[i + 1].trim().startsWith ("a lv2:Plugin"))
            uris.add (subject.substring (1, subject.length() - 1));
    }
    return uris;
}

// Failure is reported through a null instance with the reason in error; nothing is thrown here.
// Callers test the instance, since format keeps its default of vst3 on the early error returns.
LoadResult loadPlugin (const juce::File& bundle, double sampleRate, int blockSize)
{
    LoadResult result;
    const auto format = formatOfBundle (bundle);

    if (! format.has_value() || ! bundle.exists())
    {
        result.error = "not a VST3 or LV2 bundle or a CLAP file: " + bundle.getFullPathName();
        return result;
    }

    // CLAP leaves before any JUCE format object is made, and the instance is moved because a
    // unique_ptr has one owner.
    if (*format == Format::clap)
    {
        auto clap = loadClap (bundle, sampleRate, blockSize);
        result.format = Format::clap;
        result.instance = std::move (clap.instance);
        result.description = clap.description;
        result.error = clap.error;
        return result;
    }

    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    juce::StringArray identifiers;

    if (*format == Format::vst3)
    {
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        identifiers.add (bundle.getFullPathName());
    }
    else
    {
        pluginFormat = std::make_unique<juce::LV2PluginFormat>();
        identifiers = lv2PluginUris (bundle);

        // lilv already knows the default folders (~/.lv2 and the system's); others are scanned.
        juce::OwnedArray<juce::PluginDescription> known;
        for (const auto& uri : identifiers)
            pluginFormat->findAllTypesForFile (known, uri);
        // Reached when none of the URIs resolved, so the parent folder is scanned, not the bundle
        // itself: an LV2 search path names the folder that holds bundles. The lookup below then
        // asks again for the same URIs.
        if (known.isEmpty())
            pluginFormat->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
    }

    juce::OwnedArray<juce::PluginDescription> descriptions;
    for (const auto& id : identifiers)
        pluginFormat->findAllTypesForFile (descriptions, id);

    if (descriptions.isEmpty())
    {
        result.error = "no plug-in found in " + bundle.getFullPathName();
        return result;
    }

    juce::AudioPluginFormatManager manager;
    // The manager takes ownership of the format, hence release(); pluginFormat is null from here
    // on.
    manager.addFormat (pluginFormat.release());

    result.format = *format;
    result.description = *descriptions.getFirst();
    // On failure this returns null and writes the reason into result.error.
    result.instance = manager.createPluginInstance (result.description, sampleRate, blockSize, result.error);
    return result;
}

// Gives an empty string for a parameter that doesn't carry a hosted ID.
juce::String parameterId (juce::AudioProcessorParameter& p)
{
    if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p))
        return withId->getParameterID();
    return {};
}

bool parameterHasId (juce::AudioProcessorParameter& p, const juce::String& id)
{
    const auto hosted = parameterId (p);

    // The VST3 wrapper publishes the ID string's hash with the top bit cleared. The LV2
    // publishes a control port whose symbol is the ID without its trailing "ID", which
    // JUCE's LV2 hosting calls "sym:SYMBOL"; before 1.4 it was a patch property, a URI
    // that ends in the ID string. The CLAP's ids are small numbers of their own.
    const auto vst3Id = juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    // For example, an ID whose symbol is "drive" is looked for as "sym:drive".
    const auto portId = "sym:" + juce::String (std::string (hoa::parameters::lv2Symbol (id.toStdString())));
    juce::String clapId;
    for (size_t row = 0; row < hoa::parameters::table.size(); ++row)
        if (hoa::parameters::table[row].id == id.toStdString())
            clapId = juce::String (hoa::clap::idOfRow (row));
    // The separator is part of the suffix test so that one ID can't match the tail of a longer
    // one: "mixID" matches "urn:x#mixID" but not "urn:x#premixID".
    return hosted == id || hosted == vst3Id || hosted == portId || hosted == clapId || hosted.endsWith (":" + id) || hosted.endsWith ("#" + id);
}

// The first match in the processor's own order wins, and null means no match. The pointer belongs
// to the processor and dies with it.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (parameterHasId (*p, id))
            return p;
    return nullptr;
}

// blockSize must be positive, or the loop would never advance.
void render (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    // JUCE wants as many channels as the larger of inputs and outputs. With a stereo buffer and a
    // four-input plug-in the block has four channels: the last two go in silent and their output
    // is dropped.
    const auto numChannels = juce::jmax (buffer.getNumChannels(),
                                         processor.getTotalNumInputChannels(),
                                         processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 samples at a block size of 512 run as 512 and then
        // 488.
        const auto n = juce::jmin (blockSize, buffer.getNumSamples() - start);
        block.setSize (numChannels, n, false, false, true);
        // Resizing keeps the old memory, so without this the channels the buffer doesn't fill
        // would still hold the previous block's output.
        block.clear();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            block.copyFrom (c, 0, buffer, c, start, n);

        processor.processBlock (block, midi);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, start, block, c, 0, n);
    }
}

void prepareAndSettle (juce::AudioProcessor& processor, double sampleRate, int blockSize, int numChannels, int waitMilliseconds)
{
    processor.prepareToPlay (sampleRate, blockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (waitMilliseconds);
    // Exactly blockSize samples long, so render makes a single processBlock call.
    juce::AudioBuffer<float> silence (numChannels, blockSize);
    silence.clear();
    render (processor, silence, blockSize);
}

} // namespace torka::host
