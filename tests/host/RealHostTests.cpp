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
