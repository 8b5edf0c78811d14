// SPDX-License-Identifier: GPL-3.0-or-later
// torka-presets: writes the factory presets as the preset files that hosts list, each
// holding the state the processor saves after the preset bar has picked that preset.
// Run by the build after the plug-in formats are linked.
//
//   torka-presets lv2 BUNDLE      presets.ttl in the LV2 bundle, and the presets' entries in its manifest.ttl
//   torka-presets vst3 FOLDER     one "NAME.vstpreset" per preset in FOLDER

#include "PluginProcessor.h"
#include "PresetLibrary.h"
#include "PresetManager.h"

#include "common/ParameterTable.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>

namespace
{
// The processor after picking the preset in the preset bar: every parameter reset, the
// preset applied, and its name remembered for the editor to show.
struct Picked
{
    juce::MemoryBlock state;
    std::vector<std::pair<juce::String, float>> portValues; // LV2 port symbol, real value
};

Picked pick (const hoa::presets::FactoryPreset& preset)
{
    PluginProcessor processor;
    const hoa::PresetManager manager (processor.treeState, processor.variableTree, hoa::Globals::productName);
    manager.applyDefaults();
    manager.loadEmbeddedPreset (preset.data, preset.size);
    processor.variableTree.setProperty (hoa::TreeItems::currentPreset, preset.name, nullptr);

    Picked picked;
    processor.getStateInformation (picked.state);
    for (const auto& row : hoa::parameters::table)
    {
        const juce::String id (std::string (row.id).c_str());
        picked.portValues.emplace_back (std::string (hoa::parameters::lv2Symbol (row.id)).c_str(),
                                        processor.treeState.getRawParameterValue (id)->load());
    }
    return picked;
}

juce::MemoryBlock stateAfterPicking (const hoa::presets::FactoryPreset& preset)
{
    return pick (preset).state;
}

// A Turtle decimal that reads back as the same float.
juce::String turtleNumber (float v)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", (double) v);
    juce::String s (text);
    return s.containsAnyOf (".eE") || s.containsAnyOf ("ni") ? s : s + ".0";
}

bool writeWhole (const juce::File& file, const void* data, size_t size)
{
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

bool writeWhole (const juce::File& file, const juce::String& text)
{
    return writeWhole (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
// LV2: JUCE's wrapper saves and restores the whole state as one base64 string (its own
// base64 flavour) under this key, so a preset is that string.
const juce::String pluginUri (JucePlugin_LV2URI);
const juce::String stateKey = pluginUri + ":StateString";

// Marks where the presets' entries start in manifest.ttl, so a second run replaces them.
const juce::String manifestMarker ("# Factory presets, written by torka-presets");

juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// "HOT TAPE" is <.../presets/hot-tape>; the URI stays the same as long as the name does.
juce::String presetUri (const juce::String& name)
{
    juce::String slug;
    for (auto c : name.toLowerCase())
        slug << (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128 ? juce::String::charToString (c) : juce::String ("-"));
    return pluginUri + "/presets/" + slug;
}

const char* const turtlePrefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                                   "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                   "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                   "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                   "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                   "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

juce::String presetHeader (const juce::String& name)
{
    return "<" + presetUri (name) + ">\n"
           "\ta pset:Preset ;\n"
           "\tlv2:appliesTo <" + pluginUri + "> ;\n"
           "\trdfs:label " + turtleString (name) + " ;\n";
}

int writeLv2 (const juce::File& bundle, const std::vector<hoa::presets::FactoryPreset>& factory)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! manifest.existsAsFile())
    {
        std::cerr << "torka-presets: no manifest.ttl in " << bundle.getFullPathName() << "\n";
        return 1;
    }

    juce::String presets (turtlePrefixes);
    presets << "\n<" << stateKey << ">\n"
            << "\ta rdf:Property ;\n"
            << "\trdfs:label \"TORKA state\" ;\n"
            << "\trdfs:comment \"The plug-in's whole state, as its LV2 wrapper saves it.\" ;\n"
            << "\trdfs:range atom:String .\n";

    auto entries = "\n" + manifestMarker + "\n" + turtlePrefixes;

    // The state, for hosts that restore it, and the eight port values, for hosts that
    // apply presets through ports; both give the same values.
    for (const auto& preset : factory)
    {
        const auto picked = pick (preset);
        presets << "\n" << presetHeader (preset.name) << "\tlv2:port ";
        for (size_t i = 0; i < picked.portValues.size(); ++i)
            presets << (i == 0 ? "[\n" : " , [\n")
                    << "\t\tlv2:symbol " << turtleString (picked.portValues[i].first) << " ;\n"
                    << "\t\tpset:value " << turtleNumber (picked.portValues[i].second) << "\n"
                    << "\t]";
        presets << " ;\n"
                << "\tstate:state [\n"
                << "\t\t<" << stateKey << "> " << turtleString (picked.state.toBase64Encoding()) << " ;\n"
                << "\t] .\n";
        entries << "\n" << presetHeader (preset.name) << "\trdfs:seeAlso <presets.ttl> .\n";
    }

    auto text = manifest.loadFileAsString();
    if (const auto marker = text.indexOf ("\n" + manifestMarker); marker >= 0)
        text = text.substring (0, marker);
    text = text.trimEnd() + "\n" + entries;

    if (! writeWhole (bundle.getChildFile ("presets.ttl"), presets) || ! writeWhole (manifest, text))
    {
        std::cerr << "torka-presets: cannot write in " << bundle.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}

//==============================================================================
// VST3: Steinberg's preset file. All numbers little-endian:
//   "VST3", version 1 (int32), the component's class ID as 32 ASCII hex digits,
//   the chunk list's offset (int64); the chunks; the chunk list:
//   "List", entry count (int32), per entry its ID, offset and size (int64 each).
// The one chunk, "Comp", is the component state as JUCE's VST3 wrapper writes it.

// The class ID JUCE's VST3 wrapper gives its component when it does not replace a VST2
// plug-in: two fixed words, then the manufacturer and plug-in codes.
juce::String componentClassId()
{
    juce::String id ("ABCDEF019182FAEB");
    for (const auto code : { (juce::uint32) JucePlugin_ManufacturerCode, (juce::uint32) JucePlugin_PluginCode })
        id << juce::String::toHexString ((juce::int64) code).paddedLeft ('0', 8).toUpperCase();
    return id;
}

// The wrapper appends a private section to the processor's state (the host bypass of a
// plug-in without a bypass parameter of its own) and skips it on restoring. The presets
// leave it empty, so that loading one does not touch the host's bypass switch.
juce::MemoryBlock componentState (const juce::MemoryBlock& processorState)
{
    juce::MemoryOutputStream out;
    out.write (processorState.getData(), processorState.getSize());
    out.writeInt64 (0);
    out.writeInt64 (0); // size of the private section
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

juce::MemoryBlock vstPreset (const juce::MemoryBlock& component)
{
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    const auto classId = componentClassId();

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    out.writeInt64 (headerSize + (juce::int64) component.getSize());
    out.write (component.getData(), component.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) component.getSize());
    return out.getMemoryBlock();
}

int writeVst3 (const juce::File& folder, const std::vector<hoa::presets::FactoryPreset>& factory)
{
    if (! folder.createDirectory())
    {
        std::cerr << "torka-presets: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& preset : factory)
    {
        const auto bytes = vstPreset (componentState (stateAfterPicking (preset)));
        const auto file = folder.getChildFile (preset.name + ".vstpreset");
        if (! writeWhole (file, bytes.getData(), bytes.getSize()))
        {
            std::cerr << "torka-presets: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::String format = argc == 3 ? juce::String::fromUTF8 (argv[1]) : juce::String();
    if (format != "lv2" && format != "vst3")
    {
        std::cerr << "usage: torka-presets lv2 BUNDLE | torka-presets vst3 FOLDER\n";
        return 2;
    }

    const auto factory = hoa::presets::factoryPresets();
    std::set<juce::String> uris;
    for (const auto& preset : factory)
        if (! uris.insert (presetUri (preset.name)).second)
        {
            std::cerr << "torka-presets: two presets would share the URI " << presetUri (preset.name) << "\n";
            return 1;
        }

    // The build passes folders relative to the plug-in's binary ("TORKA.so/../..").
    const juce::File target (std::filesystem::absolute (argv[2]).lexically_normal().string());
    return format == "lv2" ? writeLv2 (target, factory) : writeVst3 (target, factory);
}
