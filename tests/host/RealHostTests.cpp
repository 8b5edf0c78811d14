// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostedPlugin.h"
#include "SignalGenerators.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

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
