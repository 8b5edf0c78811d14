// SPDX-License-Identifier: GPL-3.0-or-later
// The factory presets where hosts look for them: the LV2 bundle's presets, listed and
// restored through lilv as jalv, Ardour and Carla do, and the VST3 preset files, loaded
// through JUCE's VST3 hosting. Each must set exactly the values of its factory document.

#include "AudioFileReading.h"
#include "ChildProcess.h"
#include "Lv2Workspace.h"
#include "HostedPlugin.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <iterator>

namespace
{
struct FactoryDocument
{
    juce::String name;
    std::vector<std::pair<juce::String, juce::String>> values; // parameter ID, value text
};

// The factory presets as the plug-in embeds them: one document per file.
std::vector<FactoryDocument> factoryDocuments()
{
    std::vector<FactoryDocument> result;
    auto files = juce::File (TORKA_RESOURCES_DIR).findChildFiles (juce::File::findFiles, false, "*.xml");
    files.sort();
    for (const auto& file : files)
    {
        FactoryDocument document { file.getFileNameWithoutExtension(), {} };
        if (const auto root = juce::parseXML (file))
            for (auto* element : root->getChildIterator())
                for (int i = 0; i < element->getNumAttributes(); ++i)
                    document.values.emplace_back (element->getAttributeName (i), element->getAttributeValue (i));
        result.push_back (std::move (document));
    }
    return result;
}

juce::StringArray factoryNames()
{
    juce::StringArray names;
    for (const auto& d : factoryDocuments())
        names.add (d.name);
    return names;
}

//==============================================================================
class Lv2Presets : public torka::test::Lv2Workspace
{
protected:
    static void SetUpTestSuite() { createWorkspace ("lv2-presets", 2); }
    static void TearDownTestSuite() { removeWorkspace(); }
};

TEST_F (Lv2Presets, Lv2infoListsTheTenFactoryPresetsByName)
{
    const auto info = run ({ "lv2info", TORKA_LV2_URI });

    // "Presets:" then one indented label a line, up to the next section.
    juce::StringArray lines, labels;
    lines.addLines (info);
    const auto start = lines.indexOf ("\tPresets: ");
    ASSERT_GE (start, 0) << info;
    for (int i = start + 1; i < lines.size() && lines[i].trim().isNotEmpty(); ++i)
        labels.add (lines[i].trim());
    labels.sort (false);

    EXPECT_EQ (labels.joinIntoString (", "), factoryNames().joinIntoString (", ")) << info;
    EXPECT_EQ (labels.size(), 10);
}

TEST_F (Lv2Presets, EachRestoredInALilvHostRendersAsTorkaRenderSampleForSample)
{
    // The host runs the plug-in for half a second before the file, as a DAW's pre-roll
    // does: the LV2 wrapper prepares the processor before the preset is restored, so the
    // controls glide to the preset's values (20 ms at most); torka render lets them
    // settle too before the file. Each preset at another block size.
    const juce::String preroll ("24000");
    const char* const blockSizes[] = { "256", "64", "1000", "512", "4096" };

    const auto listed = juce::StringArray::fromLines (run ({ TORKA_LILV_HOST, "presets", TORKA_LV2_URI }).trim());
    ASSERT_EQ (listed.size(), 10);

    const auto plain = folder().getChildFile ("plain.wav");
    run ({ TORKA_CLI, "render", input().getFullPathName(), plain.getFullPathName(), "--bits", "32" });
    const auto unprocessed = readWav (plain);

    // Sorted by label, as the factory names are.
    const auto names = factoryNames();
    for (int n = 0; n < names.size(); ++n)
    {
        const auto& name = names[n];
        const juce::String block (blockSizes[(size_t) n % std::size (blockSizes)]);
        SCOPED_TRACE ((name + ", blocks of " + block).toStdString());
        EXPECT_EQ (listed[n].fromFirstOccurrenceOf ("\t", false, false), name);

        const auto expected = folder().getChildFile (name + " - torka.wav");
        const auto hosted = folder().getChildFile (name + " - lilv.wav");
        run ({ TORKA_CLI, "render", input().getFullPathName(), expected.getFullPathName(), "--preset", name, "--block", block, "--bits", "32" });
        run ({ TORKA_LILV_HOST, "render", TORKA_LV2_URI, input().getFullPathName(), hosted.getFullPathName(),
               "--preset", name, "--block", block, "--preroll", preroll });

        const auto want = readWav (expected), got = readWav (hosted);
        ASSERT_EQ (got.getNumChannels(), 2);
        ASSERT_EQ (got.getNumSamples(), want.getNumSamples());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < want.getNumSamples(); ++i)
                ASSERT_EQ (got.getSample (c, i), want.getSample (c, i)) << "channel " << c << " frame " << i;

        // The preset really changed the sound.
        auto difference = got;
        for (int c = 0; c < 2; ++c)
            difference.addFrom (c, 0, unprocessed, c, 0, unprocessed.getNumSamples(), -1.0f);
        EXPECT_GT (difference.getMagnitude (0, difference.getNumSamples()), 1.0e-3f);
    }
}

//==============================================================================
// The VST3 preset files, loaded into the built VST3 as a host loads them.
class Vst3Presets : public ::testing::Test, protected torka::test::HostedPlugin
{
protected:
    void SetUp() override { load (juce::File (TORKA_VST3_BUNDLE)); }
    void TearDown() override { release(); }

    // What VST3PluginFormat::setStateFromVSTPresetFile does, through the interface that
    // replaces it: the file's component state goes to the component and its controller.
    static bool loadVstPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& bytes)
    {
        struct Loader : juce::ExtensionsVisitor
        {
            explicit Loader (const juce::MemoryBlock& b) : bytes (b) {}
            void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (bytes); }
            const juce::MemoryBlock& bytes;
            bool loaded = false;
        } loader (bytes);
        instance.getExtensions (loader);
        return loader.loaded;
    }

    static juce::File presetFile (const juce::String& name)
    {
        return juce::File (TORKA_VST3_PRESETS).getChildFile (name + ".vstpreset");
    }

};

TEST_F (Vst3Presets, OneFilePerFactoryPresetAndNoOther)
{
    juce::StringArray names;
    for (const auto& f : juce::File (TORKA_VST3_PRESETS).findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName().upToLastOccurrenceOf (".vstpreset", false, false));
    names.sort (false);
    EXPECT_EQ (names, factoryNames());
}

TEST_F (Vst3Presets, EachLoadsThroughJuceHostingWithExactlyItsValues)
{
    // In turn, so that each preset has to undo what the one before it set.
    for (const auto& document : factoryDocuments())
    {
        SCOPED_TRACE (document.name.toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (presetFile (document.name).loadFileAsData (bytes));
        ASSERT_TRUE (loadVstPreset (*plugin, bytes));

        ASSERT_EQ (document.values.size(), 8u);
        for (const auto& [id, text] : document.values)
        {
            auto* param = torka::host::findParameter (*plugin, id);
            ASSERT_NE (param, nullptr) << id;
            EXPECT_NEAR (param->getValue(), param->getValueForText (text), 1.0e-6f) << id << " = " << text;
        }

        // The editor shows the preset's name, as after picking it in the preset bar: the
        // plug-in's own state, inside the component state JUCE's host keeps.
        juce::MemoryBlock hostState, componentState;
        plugin->getStateInformation (hostState);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        ASSERT_NE (xml, nullptr);
        ASSERT_TRUE (componentState.fromBase64Encoding (xml->getChildElementAllSubText ("IComponent", {})));
        const auto tree = juce::ValueTree::readFromData (componentState.getData(), componentState.getSize());
        EXPECT_EQ (tree.getChildWithName ("Variables")["currentPreset"].toString(), document.name);
    }
}
} // namespace
