// SPDX-License-Identifier: GPL-3.0-or-later
// The built LV2 in Debian's simple LV2 hosts, which nobody here wrote: lv2file, GStreamer's
// LV2 elements, lilv's lv2apply and ecasound. They offer few of the features JUCE's LV2
// client asks for, or none (lv2apply and ecasound offer not even urid:map), leave the atom
// ports unconnected, set the control ports before the first run() and hand over blocks of
// their own sizes (lv2apply runs one frame at a time). Each renders torka's demo mix, and
// what it writes is held to `torka render` of the same file with the same values.

#include "Lv2Workspace.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

namespace
{
using torka::test::ChildProcess;

constexpr int latency = 4;

// A setting as each host spells it: the port's symbol and its value, and as torka takes it.
struct Setting
{
    const char* symbol;
    const char* value;
    const char* torka;
};

struct Case
{
    const char* name;
    std::vector<Setting> settings;
    const char* preset; // a factory preset's label, or nullptr
    bool airFadesIn;    // Air is up, so the first 20 ms differ from torka's
};

const Case cases[] = {
    { "Heat", { { "clipDrive1", "30", "Heat=30" } }, nullptr, false },
    { "HeatAndIgnite", { { "clipDrive1", "12", "Heat=12" }, { "main", "55", "Ignite=55" } }, nullptr, false },
    { "HotTape", {}, "HOT TAPE", true },
    // Ports set after the preset: they apply on top of it (lv2file restores the preset
    // before it connects the ports). Punch 0 is its default, HOT TAPE's is not.
    { "HotTapeWithOutputAndPunch", { { "output", "-3", "Output=-3" }, { "punch", "0.5", "Punch=0.5" } }, "HOT TAPE", true },
    { "HotTapeWithPunchAtItsDefault", { { "punch", "0", "Punch=0" } }, "HOT TAPE", true },
};

class SimpleLv2Hosts : public torka::test::Lv2Workspace
{
protected:
    static void SetUpTestSuite()
    {
        createWorkspace ("lv2-simple-hosts", 3);
        // In 32-bit float, which the hosts then write too, so that nothing is rounded.
        run ({ TORKA_CLI, "render", input().getFullPathName(), source().getFullPathName(), "--bypass", "--bits", "32" });
    }
    static void TearDownTestSuite() { removeWorkspace(); }

    static juce::File source() { return folder().getChildFile ("demo-float.wav"); }

    static void skipWithout (const char* tool)
    {
        if (! ChildProcess::isOnPath (tool))
            GTEST_SKIP() << tool << " is not installed (scripts/lib.sh installs it)";
    }

    // `torka render` of the demo mix with the case's values, 32-bit float.
    static juce::AudioBuffer<float> torkaRender (const Case& c)
    {
        const auto out = folder().getChildFile (juce::String (c.name) + " - torka.wav");
        juce::StringArray command { TORKA_CLI, "render", source().getFullPathName(), out.getFullPathName(), "--bits", "32" };
        if (c.preset != nullptr)
            command.addArray ({ "--preset", c.preset });
        for (const auto& s : c.settings)
            command.addArray ({ "--set", s.torka });
        run (command);
        return readWav (out);
    }

    // A host's output holds torka's from the latency on (the hosts do not compensate it):
    // sample for sample from the first block, except where Air fades in from dry after
    // the host prepares the plug-in (torka lets it fade in before the file), and within
    // 1e-4 once the level detectors have forgotten that (1.3 s at most).
    static void expectTorkaRender (const juce::AudioBuffer<float>& got, const Case& c, float rounding = 0.0f)
    {
        const auto want = torkaRender (c);
        ASSERT_EQ (got.getNumChannels(), 2);
        ASSERT_GE (got.getNumSamples(), want.getNumSamples());
        const auto settled = (int) (1.5 * 48000.0);
        float largest = 0.0f;
        int differing = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency; i < want.getNumSamples(); ++i)
            {
                const auto d = std::abs (got.getSample (ch, i) - want.getSample (ch, i - latency));
                differing += d > rounding ? 1 : 0;
                if (i >= settled)
                    largest = juce::jmax (largest, d);
            }
        EXPECT_LT (largest, 1.0e-4f);
        if (! c.airFadesIn)
            EXPECT_EQ (differing, 0) << "samples that differ at all, from the first block on";

        // The values really changed the sound.
        const auto plain = readWav (source());
        float change = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency; i < want.getNumSamples(); ++i)
                change = juce::jmax (change, std::abs (got.getSample (ch, i) - plain.getSample (ch, i - latency)));
        EXPECT_GT (change, 1.0e-3f);
    }

    static juce::File outputFor (const char* host, const Case& c)
    {
        return folder().getChildFile (juce::String (c.name) + " - " + host + ".wav");
    }
};

TEST_F (SimpleLv2Hosts, Lv2fileRendersSettingsAndPresetsAsTorka)
{
    skipWithout ("lv2file");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = outputFor ("lv2file", c);
        juce::StringArray command { "lv2file", "-i", source().getFullPathName(), "-o", out.getFullPathName(), "--ignore-clipping" };
        if (c.preset != nullptr)
            command.addArray ({ "-P", c.preset });
        for (const auto& s : c.settings)
            command.addArray ({ "-p", juce::String (s.symbol) + ":" + s.value });
        command.add (TORKA_LV2_URI);
        run (command);
        expectTorkaRender (readWav (out), c);
    }
}

TEST_F (SimpleLv2Hosts, AGStreamerPipelineRendersSettingsAsTorka)
{
    skipWithout ("gst-launch-1.0");
    skipWithout ("gst-inspect-1.0");

    // GStreamer names the element after the plug-in's URI without its scheme, every
    // character but letters, digits, '-' and '+' made '-'; its properties are the ports'
    // symbols.
    juce::String name;
    for (auto ch : juce::String (TORKA_LV2_URI).fromFirstOccurrenceOf ("://", false, false))
        name << (juce::CharacterFunctions::isLetterOrDigit (ch) || ch == '+' ? juce::String::charToString (ch) : juce::String ("-"));
    const auto inspected = ChildProcess::run ({ "gst-inspect-1.0", name }, hostOptions(), 60000);
    ASSERT_EQ (inspected.exitCode, 0) << name << "\n" << inspected.output << inspected.errors;

    for (const auto& c : cases)
    {
        if (c.preset != nullptr)
            continue; // the elements offer presets only through GstPreset, not on a pipeline
        SCOPED_TRACE (c.name);
        const auto out = outputFor ("gstreamer", c);
        // GStreamer gives every toggled port false at first, whatever its default: the
        // host's bypass port (lv2:enabled) must be set, or the element plays dry.
        juce::StringArray command { "gst-launch-1.0", "-q", "filesrc", "location=" + source().getFullPathName(), "!", "wavparse", "!",
                                    "audioconvert", "!", "audio/x-raw,format=F32LE", "!", name, "enabled=true" };
        for (const auto& s : c.settings)
            command.add (juce::String (s.symbol) + "=" + s.value);
        command.addArray ({ "!", "audioconvert", "!", "audio/x-raw,format=F32LE", "!", "wavenc", "!", "filesink",
                            "location=" + out.getFullPathName() });
        run (command);
        expectTorkaRender (readWav (out), c);
    }
}

TEST_F (SimpleLv2Hosts, Lv2applyRendersSettingsAsTorka)
{
    skipWithout ("lv2apply");
    // lv2apply runs the plug-in one frame at a time, where the stages' loops take their
    // one-sample paths: a few samples differ from torka's 512-frame blocks in the last bit.
    const auto rounding = 1.0e-6f;
    for (const auto& c : cases)
    {
        if (c.preset != nullptr)
            continue; // lv2apply takes no presets
        SCOPED_TRACE (c.name);
        const auto out = outputFor ("lv2apply", c);
        juce::StringArray command { "lv2apply", "-i", source().getFullPathName(), "-o", out.getFullPathName() };
        for (const auto& s : c.settings)
            command.addArray ({ "-c", s.symbol, s.value });
        command.add (TORKA_LV2_URI);
        run (command);
        expectTorkaRender (readWav (out), c, rounding);
    }
}
TEST_F (SimpleLv2Hosts, EcasoundRendersSettingsAsTorka)
{
    skipWithout ("ecasound");
    for (const auto& c : cases)
    {
        if (c.preset != nullptr)
            continue; // ecasound takes no presets
        SCOPED_TRACE (c.name);

        // ecasound takes every input control port's value in port order: JUCE's
        // freeWheeling and enabled, then the parameters; it lists the latency port too.
        juce::StringArray values { "0", "0", "1" };
        for (const auto& row : hoa::parameters::table)
        {
            juce::String value (row.defaultValue);
            for (const auto& s : c.settings)
                if (juce::String (std::string (hoa::parameters::lv2Symbol (row.id))) == s.symbol)
                    value = s.value;
            values.add (value);
        }
        const auto out = outputFor ("ecasound", c);
        run ({ "ecasound", "-q", "-f:f32_le,2,48000", "-i", source().getFullPathName(), "-o", out.getFullPathName(),
               "-elv2:" TORKA_LV2_URI "," + values.joinIntoString (",") });
        expectTorkaRender (readWav (out), c);
    }
}
} // namespace
