// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioFileReading.h"
#include "ChildProcess.h"
#include "HostedPlugin.h"
#include "SignalGenerators.h"
#include "TestSupport.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
using torka::host::Format;

juce::File bundleFor (Format f)
{
    return juce::File (f == Format::vst3 ? TORKA_VST3_BUNDLE : TORKA_LV2_BUNDLE);
}

class RealHost : public ::testing::TestWithParam<Format>, protected torka::test::HostedPlugin
{
protected:
    void SetUp() override { load (bundleFor (GetParam())); }
    void TearDown() override { release(); }
};

// After the 20 ms fade, every sample is the input's from exactly the reported latency before.
void expectTheInputDelayedBy (int latency, const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, double rate)
{
    for (int c = 0; c < 2; ++c)
        for (int i = (int) (0.05 * rate); i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << " sample " << i;
}
} // namespace

// Name, buses, latency, the parameters and a state round trip are torka-validate's checks,
// which CTest runs on both formats (validate.vst3, validate.lv2).

TEST_P (RealHost, HeatRaisesAQuietSineByAbout3Point6dB)
{
    param ("clipDrive1ID").setValueNotifyingHost (1.0f);
    runOneBlock();

    juce::AudioBuffer<float> input (2, (int) rate);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, 0.00316f * (float) std::sin (juce::MathConstants<double>::twoPi * 200.0 * i / rate));
    auto output = input;
    torka::host::render (*plugin, output, block);

    const auto n = input.getNumSamples();
    const auto gain = output.getRMSLevel (0, n / 2, n / 2) / input.getRMSLevel (0, n / 2, n / 2);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (gain), 3.57f, 0.1f);
}

TEST_P (RealHost, SettledBypassGivesTheDelayedInputExactly)
{
    param ("clipDrive1ID").setValueNotifyingHost (1.0f);
    param ("outputID").setValueNotifyingHost (0.0f);
    param ("bypassID").setValueNotifyingHost (1.0f);
    runOneBlock();

    const auto input = torka::signals::demoMix (rate, 0.5);
    auto output = input;
    torka::host::render (*plugin, output, block);

    expectTheInputDelayedBy (plugin->getLatencySamples(), input, output, rate);
}

TEST_P (RealHost, TheHostsOwnBypassGivesTheDelayedInputExactlyAndLeavesBypassIdAlone)
{
    // VST3: the bypass parameter JUCE's wrapper adds; LV2: the lv2:enabled port.
    auto* hostBypass = plugin->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    ASSERT_FALSE (torka::host::parameterHasId (*hostBypass, "bypassID"));

    param ("clipDrive1ID").setValueNotifyingHost (1.0f);
    hostBypass->setValueNotifyingHost (1.0f);
    runOneBlock();

    const auto input = torka::signals::demoMix (rate, 0.5);
    auto output = input;
    torka::host::render (*plugin, output, block);

    expectTheInputDelayedBy (plugin->getLatencySamples(), input, output, rate);
    EXPECT_EQ (param ("bypassID").getValue(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Formats, RealHost, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return torka::host::toString (info.param).toStdString(); });

//==============================================================================
// A host restoring a state (a session, a host's preset) while TORKA's editor is open: the
// preset bar names the preset the restored values came from, or none, and the plug-in's
// state keeps that name for the host's next save.
class RestoreWithTheEditorOpen : public RealHost
{
protected:
    // The name the preset bar keeps in the plug-in's own state, inside the host's state:
    // the VST3's component state in JUCE's XML, the LV2's state string in Turtle.
    juce::String presetName()
    {
        juce::MemoryBlock hostState, own;
        plugin->getStateInformation (hostState);
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()); xml != nullptr)
            own.fromBase64Encoding (xml->getChildElementAllSubText ("IComponent", {}));
        else
            own.fromBase64Encoding (hostState.toString().fromFirstOccurrenceOf ("StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false));
        const auto tree = juce::ValueTree::readFromData (own.getData(), own.getSize());
        return tree.isValid() ? tree.getChildWithName ("Variables")["currentPreset"].toString() : "(no state)";
    }

    juce::MemoryBlock save()
    {
        runOneBlock();
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return state;
    }

    bool restoreAndWaitForTheName (const juce::MemoryBlock& state, const juce::String& name)
    {
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        return torka::test::pumpUntil ([&]
        {
            runOneBlock();
            return presetName() == name;
        }, 3000);
    }

    torka::test::ScopedTemporaryHome home;
};

TEST_P (RestoreWithTheEditorOpen, TheBarNamesThePresetTheRestoredValuesCameFrom)
{
    // A session with HOT TAPE's values, set through the host: no preset named.
    for (const auto& [id, value] : { std::pair { "bodyID", 49.45f / 100.0f }, std::pair { "air1ID", 3.35f / 10.0f }, std::pair { "clipDrive1ID", 24.77f / 30.0f } })
        param (id).setValueNotifyingHost (value);
    const auto hotTape = save();
    ASSERT_EQ (presetName(), "");

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    torka::test::pumpMessages (300);

    EXPECT_TRUE (restoreAndWaitForTheName (hotTape, "HOT TAPE")) << presetName();

    // Saved with a knob turned since: the state still names HOT TAPE, its values no longer.
    param ("mainID").setValueNotifyingHost (0.5f);
    const auto turned = save();
    ASSERT_EQ (presetName(), "HOT TAPE");
    EXPECT_TRUE (restoreAndWaitForTheName (hotTape, "HOT TAPE")) << presetName();
    EXPECT_TRUE (restoreAndWaitForTheName (turned, "")) << presetName();
    editor.reset();
}

INSTANTIATE_TEST_SUITE_P (Formats, RestoreWithTheEditorOpen, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return torka::host::toString (info.param).toStdString(); });

//==============================================================================
// Values that the host sets before the first block (a session's, a track's): the first
// block plays them, from its first sample, without a glide from the defaults. The VST3
// here. In JUCE's LV2 hosting the first block does not yet play the values set on the
// ports, though the same LV2 does in lilv, lv2file, GStreamer and ecasound: the LV2's
// first block is shown in a lilv host (Lv2Ports in HostPortTests.cpp).
class FirstBlock : public ::testing::TestWithParam<Format>
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;
    using Settings = std::vector<std::pair<std::string_view, float>>;

    // A fresh instance, set through the host's parameters, prepared and played.
    juce::AudioBuffer<float> playFromTheFirstBlock (const Settings& settings, const juce::AudioBuffer<float>& input, int& latency,
                                                    bool hostBypass = false)
    {
        auto loaded = torka::host::loadPlugin (bundleFor (GetParam()).getLinkedTarget(), rate, block);
        EXPECT_NE (loaded.instance, nullptr) << loaded.error;
        if (loaded.instance == nullptr)
            return {};
        auto& plugin = *loaded.instance;
        for (const auto& [id, value] : settings)
        {
            const auto& row = *std::find_if (hoa::parameters::table.begin(), hoa::parameters::table.end(),
                                             [id = id] (const auto& r) { return r.id == id; });
            auto* p = torka::host::findParameter (plugin, juce::String (std::string (id)));
            EXPECT_NE (p, nullptr) << id;
            if (p != nullptr)
                p->setValueNotifyingHost ((value - row.minimum) / (row.maximum - row.minimum));
        }
        if (hostBypass)
        {
            EXPECT_NE (plugin.getBypassParameter(), nullptr);
            if (plugin.getBypassParameter() != nullptr)
                plugin.getBypassParameter()->setValueNotifyingHost (1.0f);
        }
        plugin.prepareToPlay (rate, block);
        auto output = input;
        torka::host::render (plugin, output, block);
        // The host learns the latency from its message thread (VST3) or the latency port
        // once the plug-in has run (LV2).
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        latency = plugin.getLatencySamples();
        plugin.releaseResources();
        return output;
    }

    // What `torka render` makes of the input with these settings (already aligned with it).
    juce::AudioBuffer<float> torkaRender (const juce::StringArray& settings, const juce::AudioBuffer<float>& input)
    {
        const auto in = folder.getChildFile ("in.wav"), out = folder.getChildFile ("out.wav");
        {
            auto stream = in.createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 32, {}, 0));
            EXPECT_NE (writer, nullptr);
            if (writer == nullptr)
                return {};
            stream.release();
            writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples());
        }
        juce::StringArray command { TORKA_CLI, "render", in.getFullPathName(), out.getFullPathName(), "--bits", "32",
                                    "--block", juce::String (block) };
        for (const auto& s : settings)
            command.addArray ({ "--set", s });
        const auto result = torka::test::ChildProcess::run (command, {});
        EXPECT_EQ (result.exitCode, 0) << result.errors;
        return torka::test::readAudio (out).samples;
    }

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder { juce::File::createTempFile ("torka-first-block") };
};

TEST_P (FirstBlock, BypassedPlaysTheInputDelayedByTheLatencyFromSampleZero)
{
    // Processed, +20 dB into 30 dB of Heat would be far louder than the input. Bypassed
    // by TORKA's own Bypass, or by the host's (which JUCE's VST3 client adds).
    const auto input = torka::signals::demoMix (rate, 0.25);
    for (const auto hostBypass : { false, true })
    {
        SCOPED_TRACE (hostBypass ? "the host's bypass" : "TORKA's Bypass");
        int latency = 0;
        const auto output = playFromTheFirstBlock ({ { "clipDrive1ID", 30.0f }, { "inputID", 20.0f }, { "bypassID", hostBypass ? 0.0f : 1.0f } },
                                                   input, latency, hostBypass);
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
        ASSERT_GT (latency, 0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), i < latency ? 0.0f : input.getSample (c, i - latency)) << "channel " << c << " sample " << i;
    }
}

TEST_P (FirstBlock, HeatAndWeightPlayAtTheirValuesFromTheFirstBlockAsTorkaRenders)
{
    const auto input = torka::signals::demoMix (rate, 0.25);
    int latency = 0;
    const auto output = playFromTheFirstBlock ({ { "clipDrive1ID", 30.0f }, { "bodyID", 40.0f } }, input, latency);
    const auto want = torkaRender ({ "Heat=30", "Weight=40" }, input);
    ASSERT_EQ (want.getNumSamples(), input.getNumSamples());
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = latency; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), want.getSample (c, i - latency)) << "channel " << c << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Formats, FirstBlock, ::testing::Values (Format::vst3),
                          [] (const auto& info) { return torka::host::toString (info.param).toStdString(); });

//==============================================================================
// LV2 only: the plug-in cannot set its own input ports, so its editor writes every change
// it sees to them through the host. A session saved by 1.2.0 has no values for the
// parameters' ports; restored while the editor is open, the host's controls follow.
class Lv2Editor : public ::testing::Test, protected torka::test::HostedPlugin
{
protected:
    void SetUp() override { load (juce::File (TORKA_LV2_BUNDLE)); }
    void TearDown() override { release(); }

    // The 1.2.0 state as a host keeps it: Turtle about a session's own URI.
    static juce::String stateFrom120()
    {
        const auto text = juce::File (TORKA_HOST_FIXTURES).getChildFile ("lv2-state-1.2.0/state.ttl").loadFileAsString();
        return text.replace ("\n<>\n", "\n<urn:torka:session>\n");
    }

    // Runs the plug-in and the message loop for a while, the host driving the editor.
    void runAndPump (int times)
    {
        for (int i = 0; i < times; ++i)
        {
            runOneBlock();
            torka::test::pumpMessages (20);
        }
    }

    float hostsHeatInDecibels() { return param ("clipDrive1ID").getValue() * 30.0f; }

    torka::test::ScopedTemporaryHome home;
};

TEST_F (Lv2Editor, ARestoredStateReachesTheHostsControlsThroughTheOpenEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    torka::test::pumpMessages (300);

    const auto state = stateFrom120();
    plugin->setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());
    runAndPump (50);
    EXPECT_NEAR (hostsHeatInDecibels(), 12.0f, 1.0e-3f);
    EXPECT_NEAR (param ("mainID").getValue() * 100.0f, 55.0f, 1.0e-3f);
    EXPECT_NEAR (param ("outputID").getValue() * 50.0f - 30.0f, -2.0f, 1.0e-3f);

    // A control the host moves afterwards applies, and the editor does not take it back.
    param ("clipDrive1ID").setValueNotifyingHost (0.5f);
    runAndPump (50);
    EXPECT_NEAR (hostsHeatInDecibels(), 15.0f, 1.0e-3f);
    editor.reset();
}
