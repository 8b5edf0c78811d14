// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2's parameters as control ports, through lilv as hosts drive them: their
// descriptions, values set on the ports before the plug-in runs, sessions saved with the
// ports and by release 1.2.0 (before them), and the factory presets applied through ports.
// Each render is held to what `torka render` gives for the same settings.

#include "AudioFileReading.h"
#include "ChildProcess.h"
#include "Lv2Workspace.h"
#include "common/ParameterTable.h"

#include <gtest/gtest.h>

#include <iterator>

namespace
{
namespace parameters = hoa::parameters;

juce::String toString (std::string_view s) { return juce::String (std::string (s)); }

class Lv2Ports : public torka::test::Lv2Workspace
{
protected:
    static void SetUpTestSuite() { createWorkspace ("lv2-ports", 1); }
    static void TearDownTestSuite() { removeWorkspace(); }

    // `torka render` of the demo with these settings (parameter name = value), after a
    // preset when one is named.
    static juce::AudioBuffer<float> torkaRender (const juce::String& name, const juce::StringArray& settings, const juce::String& preset = {})
    {
        const auto out = folder().getChildFile (name + " - torka.wav");
        juce::StringArray args { TORKA_CLI, "render", input().getFullPathName(), out.getFullPathName(), "--bits", "32" };
        if (preset.isNotEmpty())
            args.addArray ({ "--preset", preset });
        for (const auto& s : settings)
            args.addArray ({ "--set", s });
        run (args);
        return readWav (out);
    }

    // The demo through the LV2 in torka-lilv-host, with its options.
    static juce::AudioBuffer<float> lilvRender (const juce::String& name, const juce::StringArray& options)
    {
        const auto out = folder().getChildFile (name + " - lilv.wav");
        juce::StringArray args { TORKA_LILV_HOST, "render", TORKA_LV2_URI, input().getFullPathName(), out.getFullPathName() };
        args.addArray (options);
        run (args);
        return readWav (out);
    }

    // The largest difference from `from` seconds on.
    static float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, double from = 0.0)
    {
        EXPECT_EQ (a.getNumSamples(), b.getNumSamples());
        EXPECT_EQ (a.getNumChannels(), b.getNumChannels());
        float largest = 0.0f;
        for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
            for (int i = (int) (from * 48000.0); i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return largest;
    }

};

// What the state from release 1.2.0 holds (see fixtures/lv2-state-1.2.0/README.md).
const juce::StringArray fixtureSettings { "Input=-3", "Weight=40", "Ignite=55", "Punch=0.3", "Output=-2", "Air=4", "Heat=12" };
const juce::String fixtureState = juce::String (TORKA_HOST_FIXTURES) + "/lv2-state-1.2.0/state.ttl";
} // namespace

TEST_F (Lv2Ports, EachParameterIsAControlPortAfterTheExistingOnes)
{
    juce::StringArray lines;
    lines.addLines (run ({ TORKA_LILV_HOST, "ports", TORKA_LV2_URI }).trim());

    // JUCE's ports keep their places: 2 audio in, 2 out, atom in and out, latency, then
    // the two control inputs below; the parameters follow in the table's order.
    ASSERT_EQ (lines.size(), 2 + (int) parameters::table.size()) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].startsWith ("7\tfreeWheeling\t")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("8\tenabled\t")) << lines[1];

    // Sessions and scripts name the ports by these: they must never change.
    const char* const symbols[] = { "input", "body", "main", "punch", "output", "air1", "clipDrive1", "bypass" };
    ASSERT_EQ (std::size (symbols), parameters::table.size());

    const juce::String lv2 ("http://lv2plug.in/ns/lv2core#");
    for (size_t i = 0; i < parameters::table.size(); ++i)
    {
        const auto& row = parameters::table[i];
        SCOPED_TRACE (toString (row.id).toStdString());
        const auto fields = juce::StringArray::fromTokens (lines[(int) i + 2], "\t", "");
        ASSERT_EQ (fields.size(), 8) << lines[(int) i + 2];
        EXPECT_EQ (fields[0].getIntValue(), 9 + (int) i);
        EXPECT_EQ (fields[1], symbols[i]);
        EXPECT_EQ (toString (parameters::lv2Symbol (row.id)), symbols[i]);
        EXPECT_EQ (fields[2], toString (row.name));
        EXPECT_FLOAT_EQ (fields[3].getFloatValue(), row.minimum);
        EXPECT_FLOAT_EQ (fields[4].getFloatValue(), row.defaultValue);
        EXPECT_FLOAT_EQ (fields[5].getFloatValue(), row.maximum);
        EXPECT_EQ (fields[6], row.unit.substr (0, 2) == "dB" ? "http://lv2plug.in/ns/extensions/units#db" : "-");
        // Optional for hosts that know only the older ports; the switch is a toggle with
        // named values; every range is linear, so nothing is logarithmic.
        EXPECT_EQ (fields[7], row.isSwitch ? lv2 + "connectionOptional " + lv2 + "enumeration " + lv2 + "toggled" : lv2 + "connectionOptional");
    }
}

TEST_F (Lv2Ports, HeatAndIgniteSetOnTheirPortsRenderAsTorkaRender)
{
    const auto want = torkaRender ("heat ignite", { "Heat=12", "Ignite=55" });

    // Set before the first run: the first block plays them, without a glide from the
    // defaults, so the sound is torka's sample for sample from the start.
    const auto got = lilvRender ("heat ignite", { "--set", "clipDrive1=12", "--set", "main=55" });
    EXPECT_EQ (largestDifference (want, got), 0.0f);
    EXPECT_GT (largestDifference (want, lilvRender ("defaults", {}), 0.5), 1.0e-2f) << "the ports changed the sound";

    // With a pre-roll too.
    const auto settled = lilvRender ("heat ignite, pre-roll", { "--set", "clipDrive1=12", "--set", "main=55", "--preroll", "24000" });
    EXPECT_EQ (largestDifference (want, settled), 0.0f);
}

TEST_F (Lv2Ports, BypassedBeforeTheFirstRunPlaysTheInputFromTheFirstSample)
{
    // Processed, +20 dB into 30 dB of Heat would be far louder than the input. TORKA's
    // Bypass port, or the host's (lv2:enabled); the host here shifts the output back by
    // the latency, so it is the input itself.
    const auto dry = readWav (input());
    for (const auto* bypass : { "bypass=1", "enabled=0" })
    {
        SCOPED_TRACE (bypass);
        const auto got = lilvRender (juce::String ("bypassed ") + bypass, { "--set", "clipDrive1=30", "--set", "input=20", "--set", bypass });
        EXPECT_EQ (largestDifference (dry, got), 0.0f);
    }
}

TEST_F (Lv2Ports, EveryPortSetRendersAsTorkaRenderAndASessionKeepsThem)
{
    juce::StringArray ports, settings;
    const char* const values[] = { "-3", "40", "55", "0.3", "-2", "4", "12", "0" };
    for (size_t i = 0; i < parameters::table.size(); ++i)
    {
        ports.addArray ({ "--set", toString (parameters::lv2Symbol (parameters::table[i].id)) + "=" + values[i] });
        settings.add (toString (parameters::table[i].name) + "=" + values[i]);
    }
    const auto want = torkaRender ("all", settings);

    const auto session = folder().getChildFile ("session");
    auto options = ports;
    options.addArray ({ "--preroll", "24000", "--save-state", session.getFullPathName() });
    EXPECT_EQ (largestDifference (want, lilvRender ("all", options)), 0.0f);

    // The session holds the ports' values, and reopened it sounds the same.
    const auto saved = session.getChildFile ("state.ttl").loadFileAsString();
    EXPECT_TRUE (saved.contains ("lv2:symbol \"clipDrive1\" ;\n\t\tpset:value 12.0")) << saved;
    EXPECT_TRUE (saved.contains ("lv2:symbol \"main\" ;\n\t\tpset:value 55.0")) << saved;
    const auto reopened = lilvRender ("all, reopened", { "--state", session.getChildFile ("state.ttl").getFullPathName(), "--preroll", "24000" });
    EXPECT_EQ (largestDifference (want, reopened), 0.0f);
}

TEST_F (Lv2Ports, AStateSavedByRelease120RestoresItsValues)
{
    const auto want = torkaRender ("1.2.0", fixtureSettings);

    // The state has no values for the new ports, so the host leaves them at their
    // defaults: the restored values stand.
    const auto session = folder().getChildFile ("session from 1.2.0");
    const auto got = lilvRender ("1.2.0", { "--state", fixtureState, "--preroll", "24000", "--save-state", session.getFullPathName() });
    EXPECT_EQ (largestDifference (want, got), 0.0f);

    // Saved again by this release, with the ports still at the defaults the host holds
    // (a plug-in cannot set its input ports), and reopened: still the same values.
    const auto reopened = lilvRender ("1.2.0, saved again", { "--state", session.getChildFile ("state.ttl").getFullPathName(), "--preroll", "24000" });
    EXPECT_EQ (largestDifference (want, reopened), 0.0f);
}

TEST_F (Lv2Ports, AfterARestoreAPortAppliesOnceItChangesOrIsSetAtOnce)
{
    // The 1.2.0 state restored (Heat 12) while the host's ports stay at their defaults;
    // then the host moves Heat to 20 while it plays, a second before the file.
    auto settings = fixtureSettings;
    settings.set (settings.indexOf ("Heat=12"), "Heat=20");
    const auto want = torkaRender ("1.2.0, heat 20", settings);

    const auto got = lilvRender ("1.2.0, heat moved", { "--state", fixtureState, "--preroll", "48000", "--change-at", "512:clipDrive1=20" });
    EXPECT_EQ (largestDifference (want, got), 0.0f);

    // The same change read from a file, as more changes than a command line holds are
    // given (JUCE writes the file with Windows line ends, which the host takes too).
    const auto changes = folder().getChildFile ("heat moved.changes");
    ASSERT_TRUE (changes.replaceWithText ("512:clipDrive1=20\n"));
    const auto fromFile = lilvRender ("1.2.0, heat moved, from a file", { "--state", fixtureState, "--preroll", "48000", "--changes-from", changes.getFullPathName() });
    EXPECT_EQ (largestDifference (want, fromFile), 0.0f);

    // Only Heat moved: the other restored values stand, not the ports' defaults.
    EXPECT_GT (largestDifference (torkaRender ("heat 20 alone", { "Heat=20" }), got), 1.0e-2f);

    // As jalv's console does with "preset" and then "set": the host changes the port
    // after the restore, before the plug-in has run again. It applies just the same.
    const auto atOnce = lilvRender ("1.2.0, heat set at once", { "--state", fixtureState, "--set", "clipDrive1=20", "--preroll", "24000" });
    EXPECT_EQ (largestDifference (want, atOnce), 0.0f);
}

TEST_F (Lv2Ports, EveryFactoryPresetThroughItsPortsOrStateSoundsAsTorkaRender)
{
    const auto listed = juce::StringArray::fromLines (run ({ TORKA_LILV_HOST, "presets", TORKA_LV2_URI }).trim());
    ASSERT_EQ (listed.size(), 10);

    const auto presetsTtl = juce::File (TORKA_LV2_BUNDLE).getChildFile ("presets.ttl").loadFileAsString();
    for (const auto& line : listed)
    {
        const auto label = line.fromFirstOccurrenceOf ("\t", false, false);
        SCOPED_TRACE (label.toStdString());
        const auto viaState = lilvRender (label + " state", { "--preset", label, "--preroll", "24000" });
        const auto viaPorts = lilvRender (label + " ports", { "--preset-ports", label, "--preroll", "24000" });
        const auto viaTorka = torkaRender (label, {}, label);
        EXPECT_EQ (largestDifference (viaTorka, viaState), 0.0f) << "the preset's state";
        EXPECT_EQ (largestDifference (viaTorka, viaPorts), 0.0f) << "the preset's port values";
    }

    // Each of the ten presets gives all eight ports.
    for (const auto& row : parameters::table)
    {
        const auto symbol = "lv2:symbol \"" + toString (parameters::lv2Symbol (row.id)) + "\"";
        int count = 0;
        for (auto at = presetsTtl.indexOf (symbol); at >= 0; at = presetsTtl.indexOf (at + 1, symbol))
            ++count;
        EXPECT_EQ (count, 10) << symbol;
    }
}

TEST_F (Lv2Ports, APatchSetForA120PropertyStillSetsItsParameter)
{
    // Scripts written against 1.2 set the properties with patch:Set messages; the ports,
    // applied first in each block, leave such a message its effect.
    const juce::String uri (TORKA_LV2_URI);
    const auto got = lilvRender ("patch set", { "--patch-set", uri + ":clipDrive1ID=12", "--patch-set", uri + ":mainID=55", "--preroll", "24000" });
    EXPECT_EQ (largestDifference (torkaRender ("heat ignite", { "Heat=12", "Ignite=55" }), got), 0.0f);
}
