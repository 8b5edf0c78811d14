// SPDX-License-Identifier: GPL-3.0-or-later
// The built TORKA.clap in a CLAP host of the tests' own (ClapHost.h), loaded through its
// clap_entry as any CLAP host loads it: what it says about itself, parameter events that
// land on their frame, the state the other formats save, and the calls a careless host
// makes. Its sound is held to `torka render` and to the VST3's.

#include "ClapHost.h"
#include "Lv2Workspace.h"
#include "PluginHosting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using torka::test::ClapHost;
using torka::test::clapParamEvent;

constexpr double rate = 48000.0;
constexpr uint32_t block = 256;
// In samples at 48 kHz. One test holds the plug-in to this number, and others use it to line up or
// bound their comparisons.
constexpr uint32_t latency = 4;

// The ids hosts store automation by, written down once: they never change.
struct Expected
{
    clap_id id;
    const char* name;
    double minimum, maximum, defaultValue;
    bool stepped;
};
// Row order matters twice: row i is compared with the plug-in's parameter at index i, and the
// state test finds a parameter's range at index id - 1. Ids therefore have to run from 1 without
// gaps.
const Expected expectedParameters[] = {
    { 1, "Input", -30.0, 20.0, 0.0, false },  { 2, "Weight", 0.0, 100.0, 0.0, false }, { 3, "Ignite", 0.0, 100.0, 0.0, false },
    { 4, "Punch", 0.0, 1.0, 0.0, false },     { 5, "Output", -30.0, 20.0, 0.0, false }, { 6, "Air", 0.0, 10.0, 0.0, false },
    { 7, "Heat", 0.0, 30.0, 0.0, false },     { 8, "Bypass", 0.0, 1.0, 0.0, true },
};
constexpr clap_id heat = 7, ignite = 3, output = 5, bypass = 8;

// The audio files are made once for the suite, while each test gets a freshly loaded plug-in, so
// values and log lines do not carry over from one test to the next.
class Clap : public torka::test::Lv2Workspace
{
protected:
    static void SetUpTestSuite()
    {
        createWorkspace ("clap-tests", 3);
        // The tool's own bypassed render, in 32 bits, becomes the signal the tests play. Both
        // demo() and later runs of the tool read this file, so compared renders start from the
        // same samples.
        run ({ TORKA_CLI, "render", input().getFullPathName(), source().getFullPathName(), "--bypass", "--bits", "32" });
    }
    static void TearDownTestSuite() { removeWorkspace(); }

    void SetUp() override
    {
        host = std::make_unique<ClapHost> (TORKA_CLAP);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use host
        // without checking it again.
        ASSERT_TRUE (host->loaded()) << host->error;
    }

    static juce::File source() { return folder().getChildFile ("demo-float.wav"); }

    static std::array<std::vector<float>, 2> demo()
    {
        const auto audio = readWav (source());
        std::array<std::vector<float>, 2> out;
        for (int c = 0; c < 2; ++c)
            out[(size_t) c].assign (audio.getReadPointer (c), audio.getReadPointer (c) + audio.getNumSamples());
        return out;
    }

    // The first frame at which two renders differ, or -1.
    static int firstDifference (const std::array<std::vector<float>, 2>& a, const std::array<std::vector<float>, 2>& b)
    {
        // Compares exactly, with no tolerance, over the length of a's left channel; the other
        // three channels must be at least that long.
        for (size_t i = 0; i < a[0].size(); ++i)
            if (a[0][i] != b[0][i] || a[1][i] != b[1][i])
                return (int) i;
        return -1;
    }

    std::unique_ptr<ClapHost> host;
};

TEST_F (Clap, DescribesItselfAndItsParametersInTheirUnits)
{
    const auto& d = *host->descriptor;
    EXPECT_STREQ (d.id, "audio.hollowoak.torka");
    EXPECT_STREQ (d.name, "TORKA");
    EXPECT_STREQ (d.vendor, "HollowOakAudio");
    EXPECT_STREQ (d.version, TORKA_VERSION);
    std::vector<std::string> features;
    // The list ends with a null pointer. Comparing whole vectors afterwards holds the plug-in to
    // the order of the features too, not just to their presence.
    for (auto** f = d.features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "distortion", "stereo" }));

    ASSERT_NE (host->params, nullptr);
    // Has to match before the loop, which asks for info by index up to the table's size.
    ASSERT_EQ (host->params->count (host->plugin), std::size (expectedParameters));
    for (uint32_t i = 0; i < std::size (expectedParameters); ++i)
    {
        const auto& want = expectedParameters[i];
        SCOPED_TRACE (want.name);
        clap_param_info_t info {};
        ASSERT_TRUE (host->params->get_info (host->plugin, i, &info));
        EXPECT_EQ (info.id, want.id);
        EXPECT_STREQ (info.name, want.name);
        EXPECT_EQ (info.min_value, want.minimum);
        EXPECT_EQ (info.max_value, want.maximum);
        EXPECT_EQ (info.default_value, want.defaultValue);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, want.stepped);
        EXPECT_EQ (info.flags & CLAP_PARAM_IS_BYPASS, 0u) << "the host's own bypass stays apart from TORKA's";
        // Nothing has been set on this fresh instance, so each current value must equal the
        // default.
        EXPECT_EQ (host->value (want.id), want.defaultValue);
    }
    clap_param_info_t info {};
    // With eight parameters the last index is 7; index 8 is the first past the end and must be
    // refused.
    EXPECT_FALSE (host->params->get_info (host->plugin, 8, &info));

    ASSERT_NE (host->audioPorts, nullptr);
    // One stereo port in each direction, marked as the main one; that is also the layout
    // ClapHost::process() sends.
    for (const bool isInput : { true, false })
    {
        ASSERT_EQ (host->audioPorts->count (host->plugin, isInput), 1u);
        clap_audio_port_info_t port {};
        ASSERT_TRUE (host->audioPorts->get (host->plugin, 0, isInput, &port));
        EXPECT_EQ (port.channel_count, 2u);
        EXPECT_STREQ (port.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (port.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    }
}

// What `torka info` prints, the CLAP says: each parameter's name, range and default, in
// order, and at each rate the latency (which the VST3 reports too).
TEST_F (Clap, SaysWhatTorkaInfoSays)
{
    for (const double r : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (r);
        const auto info = juce::StringArray::fromLines (run ({ TORKA_CLI, "info", "--rate", juce::String ((int) r) }));
        // Counts the parameter rows recognised so far and serves as the index into the plug-in's
        // list, so the tool and the plug-in must agree on order.
        int row = 0;
        for (const auto& line : info)
        {
            // Columns may be padded with several spaces, which yield empty tokens; dropping them
            // gives each column a fixed position.
            auto words = juce::StringArray::fromTokens (line, " ", "");
            words.removeEmptyStrings();
            // A line splitting into clipDrive1ID, Heat, 0, to, 30, 0 matches: name at 1, limits at
            // 2 and 4, default at 5. The bypass row has its own branch, which takes no limits from
            // the text and expects 0 and 1.
            if (words.size() >= 6 && words[0].endsWith ("ID") && words[3] == "to")
            {
                clap_param_info_t p {};
                ASSERT_TRUE (host->params->get_info (host->plugin, (uint32_t) row++, &p));
                EXPECT_EQ (juce::String (p.name), words[1]);
                EXPECT_EQ (p.min_value, words[2].getDoubleValue()) << line;
                EXPECT_EQ (p.max_value, words[4].getDoubleValue()) << line;
                EXPECT_EQ (p.default_value, words[5].getDoubleValue()) << line;
            }
            else if (words.size() >= 3 && words[0] == "bypassID")
            {
                clap_param_info_t p {};
                ASSERT_TRUE (host->params->get_info (host->plugin, (uint32_t) row++, &p));
                EXPECT_EQ (juce::String (p.name), words[1]);
                EXPECT_EQ (p.min_value, 0.0);
                EXPECT_EQ (p.max_value, 1.0);
            }
            else if (line.startsWith ("Latency at "))
            {
                // The latency is asked for after activation at this rate, since it may depend on
                // the rate.
                ASSERT_TRUE (host->activate (r, block));
                // Cuts out the number between the colon and the next space: "Latency at 48000 Hz:
                // 4 samples" would give "4". The two are compared as text.
                EXPECT_EQ (juce::String (host->latency->get (host->plugin)), line.fromFirstOccurrenceOf (": ", false, false).upToFirstOccurrenceOf (" ", false, false));
                host->deactivate();

                auto vst3 = torka::host::loadPlugin (juce::File (TORKA_VST3_BUNDLE), r, (int) block);
                ASSERT_NE (vst3.instance, nullptr) << vst3.error;
                torka::host::prepareAndSettle (*vst3.instance, r, (int) block);
                EXPECT_EQ (vst3.instance->getLatencySamples(), (int) host->latency->get (host->plugin)) << "the VST3's latency";
                vst3.instance->releaseResources();
            }
        }
        // Without this count, a change in the tool's layout that matched no row would let the test
        // pass with nothing compared.
        EXPECT_EQ (row, 8) << "rows of torka info's table";
    }
}

// The texts are the editor's readout without the name; a host's typed text reads back.
TEST_F (Clap, ShowsAndReadsValuesAsTheEditorDoes)
{
    // The cases fix the sign rules: Input shows a plus where Heat does not, and -0.001 rounds to
    // "0.0 dB" without a stray minus.
    const struct
    {
        clap_id id;
        double value;
        const char* text;
    } shown[] = { { heat, 12.0, "12.0 dB" }, { 1, 3.0, "+3.0 dB" }, { 1, -0.001, "0.0 dB" }, { 1, -12.5, "-12.5 dB" },
                  { 4, 0.25, "0.25" },       { 2, 55.0, "55.0" },     { bypass, 1.0, "on" },   { bypass, 0.0, "off" } };
    for (const auto& c : shown)
    {
        char text[64] {};
        ASSERT_TRUE (host->params->value_to_text (host->plugin, c.id, c.value, text, sizeof (text)));
        EXPECT_STREQ (text, c.text) << c.value;
    }
    // Four bytes hold three characters and the terminator, so "12.0 dB" has to be cut to length 3.
    char tiny[4] {};
    ASSERT_TRUE (host->params->value_to_text (host->plugin, heat, 12.0, tiny, sizeof (tiny)));
    EXPECT_EQ (std::strlen (tiny), 3u) << "cut to the host's room";

    // A unit may be missing or joined to the number, spaces around it are ignored, and on and off
    // read in either case. Numbers outside the range are clamped: "-45" for Input becomes -30 and
    // "99dB" for Heat becomes 30. Text that is no value, or an unknown id such as 99, is refused.
    const struct
    {
        clap_id id;
        const char* text;
        bool reads;
        double value;
    } typed[] = { { heat, "12.0 dB", true, 12.0 }, { heat, " 7 ", true, 7.0 },  { 1, "+3.0 dB", true, 3.0 },  { 1, "-45", true, -30.0 },
                  { heat, "99dB", true, 30.0 },    { bypass, "on", true, 1.0 }, { bypass, "Off", true, 0.0 }, { heat, "loud", false, 0.0 },
                  { heat, "", false, 0.0 },        { bypass, "maybe", false, 0.0 }, { 99, "1", false, 0.0 } };
    for (const auto& c : typed)
    {
        // NaN equals nothing, itself included, so a call that returned true without writing a
        // value would fail the comparison below.
        double v = std::numeric_limits<double>::quiet_NaN();
        EXPECT_EQ (host->params->text_to_value (host->plugin, c.id, c.text, &v), c.reads) << '"' << c.text << '"';
        if (c.reads)
            EXPECT_EQ (v, c.value) << '"' << c.text << '"';
    }
}

// Values set by events before the first block play from the first sample, as the same
// values through torka do.
TEST_F (Clap, ValuesSetBeforeTheFirstBlockRenderAsTorka)
{
    ASSERT_TRUE (host->activate (rate, block));
    ASSERT_NE (host->latency, nullptr);
    EXPECT_EQ (host->latency->get (host->plugin), latency);

    // Both events sit at frame 0, so they reach the plug-in inside the first process() call, with
    // no flush() beforehand.
    const auto got = host->render (demo(), block, { clapParamEvent (0, heat, 12.0), clapParamEvent (0, ignite, 55.0) });
    EXPECT_EQ (host->value (heat), 12.0);

    const auto wantFile = folder().getChildFile ("heat-ignite - torka.wav");
    run ({ TORKA_CLI, "render", source().getFullPathName(), wantFile.getFullPathName(), "--bits", "32", "--set", "Heat=12", "--set",
           "Ignite=55" });
    const auto want = readWav (wantFile);
    const auto plain = demo();
    float largest = 0.0f, change = 0.0f;
    // The plug-in's output comes 4 frames late and the tool's file does not, so frame 4 here is
    // held against frame 0 there. The first 4 frames have no counterpart and are skipped.
    for (int c = 0; c < 2; ++c)
        for (size_t i = latency; i < got[0].size(); ++i)
        {
            largest = std::max (largest, std::abs (got[(size_t) c][i] - want.getSample (c, (int) (i - latency))));
            // Measures how far the output is from the unprocessed signal. Without it, the test
            // would also pass if neither side had applied the values.
            change = std::max (change, std::abs (got[(size_t) c][i] - plain[(size_t) c][i - latency]));
        }
    EXPECT_LT (largest, 1.0e-4f);
    EXPECT_GT (change, 1.0e-2f) << "the values changed the sound";
}

// An event inside a block takes effect at its frame, not at the block's start: the
// output first changes there, plus at most the latency.
TEST_F (Clap, AnEventInsideABlockTakesEffectAtItsFrame)
{
    ASSERT_TRUE (host->activate (rate, block));
    const auto without = host->render (demo(), block);
    host->deactivate();

    // With 256-frame blocks, 1000 lies inside a block at offset 232, 1024 is the first frame of
    // the next block, and 1279 is that block's last.
    for (const uint32_t frame : { 1000u, 1024u, 1279u })
    {
        SCOPED_TRACE (frame);
        // A new instance for each frame, so both renders start from the same state and the event
        // is the only difference between them.
        ClapHost automated (TORKA_CLAP);
        ASSERT_TRUE (automated.activate (rate, block));
        const auto with = automated.render (demo(), block, { clapParamEvent (frame, heat, 30.0) });
        const auto changedAt = firstDifference (with, without);
        // Also catches an event without effect, since firstDifference() then returns -1. Heat
        // jumps from 0 to its maximum of 30, to make the change show at once.
        EXPECT_GE (changedAt, (int) frame);
        EXPECT_LE (changedAt, (int) (frame + latency));
    }
}

// One block split at many events, in one call, sounds as the same changes at block
// boundaries do.
TEST_F (Clap, ASplitBlockSoundsAsBlocksCutAtTheSameFrames)
{
    const auto in = demo();
    std::vector<clap_event_param_value_t> events;
    // Events fall at 64, 576, 1088 and so on, two in each 1024-frame block. Even k sets Heat (k =
    // 2 gives 6 dB), odd k sets Output (k = 3 gives -1.5 dB). The last, k = 39, is at frame 20032,
    // so the signal must be longer than that.
    for (uint32_t k = 0; k < 40; ++k)
        events.push_back (clapParamEvent (k * 512 + 64, k % 2 == 0 ? heat : output, k % 2 == 0 ? 3.0 * (k % 7) : -0.5 * (k % 5)));

    ASSERT_TRUE (host->activate (rate, 1024));
    const auto split = host->render (in, 1024, events);

    // The same changes with blocks cut where the host's blocks end and at the events' frames.
    std::vector<size_t> cuts;
    for (size_t i = 1024; i < in[0].size(); i += 1024)
        cuts.push_back (i);
    // Event frames are 64 past a multiple of 512 and so never fall on a multiple of 1024. None of
    // these cuts coincides with a block end, which would make a block of no frames.
    for (const auto& e : events)
        cuts.push_back (e.header.time);
    cuts.push_back (in[0].size());
    std::sort (cuts.begin(), cuts.end());
    ClapHost cut (TORKA_CLAP);
    ASSERT_TRUE (cut.activate (rate, 1024));
    std::array<std::vector<float>, 2> out { std::vector<float> (in[0].size()), std::vector<float> (in[0].size()) };
    size_t start = 0, next = 0;
    for (const auto end : cuts)
    {
        std::vector<clap_event_param_value_t> now;
        // Events due by the start of this piece go in at its frame 0. The first piece, 0 to 64,
        // gets none; the second starts at 64 with the first Heat event.
        for (; next < events.size() && events[next].header.time <= start; ++next)
            now.push_back (clapParamEvent (0, events[next].param_id, events[next].value));
        const float* ins[] = { in[0].data() + start, in[1].data() + start };
        float* outs[] = { out[0].data() + start, out[1].data() + start };
        cut.process (ins, 2, outs, 2, (uint32_t) (end - start), now.data(), (uint32_t) now.size());
        start = end;
    }
    // Bit for bit: splitting a block at its events has to run the same arithmetic as separate
    // calls would.
    EXPECT_EQ (firstDifference (split, out), -1);
}

// A state the VST3 saved loads into the CLAP, which then sounds as the VST3 does.
TEST_F (Clap, LoadsAStateTheVst3Saved)
{
    auto vst3 = torka::host::loadPlugin (juce::File (TORKA_VST3_BUNDLE), rate, (int) block);
    ASSERT_NE (vst3.instance, nullptr) << vst3.error;
    auto& plugin = *vst3.instance;
    // The ranges are linear: a host's normalised value is the place within the range.
    const auto range = [] (clap_id id) { return expectedParameters[id - 1]; };
    const struct
    {
        const char* id;
        clap_id clapId;
        double real;
    } settings[] = { { "clipDrive1ID", heat, 18.0 }, { "mainID", ignite, 40.0 }, { "outputID", output, -6.0 } };
    for (const auto& s : settings)
    {
        auto* p = torka::host::findParameter (plugin, s.id);
        ASSERT_NE (p, nullptr) << s.id;
        const auto r = range (s.clapId);
        // Maps the real value to 0 to 1: Heat 18 of 0 to 30 gives 0.6, and Output -6 within -30 to
        // 20 gives 24 / 50 = 0.48.
        p->setValueNotifyingHost ((float) ((s.real - r.minimum) / (r.maximum - r.minimum)));
    }
    // The VST3's own state (its component's), inside what JUCE's host keeps.
    juce::MemoryBlock hostState, saved;
    plugin.getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (xml, nullptr);
    // JUCE's host wraps the plug-in's own bytes in XML, as base64 in the IComponent element.
    // MemoryBlock uses a base64 form of its own, so JUCE's matching calls have to decode it here
    // and encode it further down.
    ASSERT_TRUE (saved.fromBase64Encoding (xml->getChildElementAllSubText ("IComponent", {})));

    const std::vector<char> bytes (static_cast<const char*> (saved.getData()), static_cast<const char*> (saved.getData()) + saved.getSize());
    // At most 7 bytes per read, so the plug-in must keep reading until it has the whole state.
    ASSERT_TRUE (host->load (bytes, 7));
    for (const auto& s : settings)
        EXPECT_NEAR (host->value (s.clapId), s.real, 1.0e-4) << s.id;
    // The values changed without an event from the host, so a rescan request is how a host learns
    // to read them again.
    EXPECT_GE (host->rescans.load(), 1) << "the host hears that the values changed";

    torka::host::prepareAndSettle (plugin, rate, (int) block);
    const auto in = demo();
    juce::AudioBuffer<float> vst3Out (2, (int) in[0].size());
    for (int c = 0; c < 2; ++c)
        vst3Out.copyFrom (c, 0, in[(size_t) c].data(), (int) in[0].size());
    torka::host::render (plugin, vst3Out, (int) block);
    plugin.releaseResources();

    ASSERT_TRUE (host->activate (rate, block));
    const auto clapOut = host->render (in, block);
    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (size_t i = (size_t) (1.5 * rate); i < in[0].size(); ++i)
            largest = std::max (largest, std::abs (clapOut[(size_t) c][i] - vst3Out.getSample (c, (int) i)));
    EXPECT_LT (largest, 1.0e-4f);

    // And back: what the CLAP saves is a state the VST3 reads.
    host->flush (std::vector { clapParamEvent (0, heat, 24.0) }.data(), 1);
    const auto again = host->save();
    ASSERT_FALSE (again.empty());
    juce::MemoryBlock component (again.data(), again.size());
    // Only the text of this element is replaced. The rest of the XML stays as JUCE's host wrote
    // it, so setStateInformation() gets the wrapping it expects.
    xml->getChildByName ("IComponent")->deleteAllTextElements();
    xml->getChildByName ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock newHostState;
    juce::AudioProcessor::copyXmlToBinary (*xml, newHostState);
    plugin.setStateInformation (newHostState.getData(), (int) newHostState.getSize());
    // getValue() is normalised, and Heat runs from 0 to 30, so 0.8 times 30 gives the 24 that was
    // set in the CLAP.
    EXPECT_NEAR (torka::host::findParameter (plugin, "clipDrive1ID")->getValue() * 30.0, 24.0, 1.0e-4);
}

// A short, foreign or failing stream leaves every value as it was, and load says so.
TEST_F (Clap, AStateThatIsNotWholeChangesNothing)
{
    // Shows first that a whole state is accepted, so that the refusals below say something about
    // the damage.
    ASSERT_TRUE (host->load (host->save()));
    host->flush (std::vector { clapParamEvent (0, heat, 21.0) }.data(), 1);
    ASSERT_EQ (host->value (heat), 21.0);
    auto saved = host->save();
    ASSERT_GT (saved.size(), 40u);
    // The saved state holds 21 and the plug-in now holds 5, so even a partly applied load would
    // show as a value other than 5.
    host->flush (std::vector { clapParamEvent (0, heat, 5.0) }.data(), 1);

    // The failing read returns an error once half the bytes are passed, whereas the state cut in
    // half simply ends there; the plug-in has to refuse both.
    const struct
    {
        const char* name;
        std::vector<char> bytes;
        size_t failAt;
    } damaged[] = {
        { "empty", {}, SIZE_MAX },
        { "cut in half", std::vector<char> (saved.begin(), saved.begin() + (long) saved.size() / 2), SIZE_MAX },
        { "foreign", std::vector<char> (300, 'x'), SIZE_MAX },
        { "a read fails midway", saved, saved.size() / 2 },
    };
    for (const auto& d : damaged)
    {
        EXPECT_FALSE (host->load (d.bytes, 64, d.failAt)) << d.name;
        EXPECT_EQ (host->value (heat), 5.0) << d.name;
    }
    // The same bytes load whole afterwards, so the refused attempts left the plug-in able to take
    // a state.
    EXPECT_TRUE (host->load (saved));
    EXPECT_EQ (host->value (heat), 21.0);
}

// Calls a careless host makes: none crashes the plug-in, each is clamped or ignored as
// the other formats do, and the host's log hears what was refused.
TEST_F (Clap, TakesCarelessCallsWithoutHarm)
{
    std::vector<float> left (block, 0.25f), right (block, -0.25f), outL (block), outR (block);
    const float* ins[] = { left.data(), right.data() };
    float* outs[] = { outL.data(), outR.data() };

    EXPECT_EQ (host->process (ins, 2, outs, 2, block), CLAP_PROCESS_ERROR) << "process before activate";
    // Runs the callback the plug-in may have asked for during process(), so messages it passes on
    // from the main thread are in the log before it is searched.
    host->idle();
    EXPECT_TRUE (host->loggedSomethingWith ("not active"));

    ASSERT_TRUE (host->activate (rate, block));
    // The cases share one instance and build on each other. The two non-finite values and the
    // unknown id expect 0.0 because "below range" left Heat there. An event at frame 356 of a
    // 256-frame block still applies, and of two events out of order the later in the list wins.
    const struct
    {
        const char* name;
        std::vector<clap_event_param_value_t> events;
        double heatAfter;
        const char* logged;
    } eventCases[] = {
        { "out of range", { clapParamEvent (0, heat, 1000.0) }, 30.0, nullptr },
        { "below range", { clapParamEvent (3, heat, -5.0) }, 0.0, nullptr },
        { "not a number", { clapParamEvent (0, heat, std::numeric_limits<double>::quiet_NaN()) }, 0.0, "not a number" },
        { "infinite", { clapParamEvent (0, heat, std::numeric_limits<double>::infinity()) }, 0.0, "not a number" },
        { "an unknown id", { clapParamEvent (0, 4242, 1.0) }, 0.0, "ids it does not have" },
        { "beyond the block", { clapParamEvent (block + 100, heat, 9.0) }, 9.0, "beyond their block" },
        { "out of order", { clapParamEvent (200, heat, 4.0), clapParamEvent (10, heat, 6.0) }, 6.0, "out of time order" },
    };
    for (const auto& c : eventCases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (host->process (ins, 2, outs, 2, block, c.events.data(), (uint32_t) c.events.size()), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ (host->value (heat), c.heatAfter);
        host->idle();
        if (c.logged != nullptr)
            EXPECT_TRUE (host->loggedSomethingWith (c.logged));
    }

    // Null channel pointers inside a valid array and a null array are separate cases: the first
    // names two channels without memory, the second has no channels at all.
    const float* oneIn[] = { left.data() };
    const float* noChannels[] = { nullptr, nullptr };
    float* noOuts[] = { nullptr, nullptr };
    float* oneOut[] = { outL.data() };
    // Frame 5 lies beyond the block in the case without frames, yet the value has to apply there
    // too.
    const auto heatEvent = clapParamEvent (5, heat, 2.0);
    const struct
    {
        const char* name;
        const float* const* in;
        uint32_t numIn;
        float* const* out;
        uint32_t numOut;
        uint32_t frames;
    } bufferCases[] = {
        { "no input", nullptr, 0, outs, 2, block },
        { "null input channels", noChannels, 2, outs, 2, block },
        { "a mono input", oneIn, 1, outs, 2, block },
        { "a mono output", ins, 2, oneOut, 1, block },
        { "no output", ins, 2, nullptr, 0, block },
        { "null output channels", ins, 2, noOuts, 2, block },
        { "no frames, events only", ins, 2, outs, 2, 0 },
    };
    for (const auto& c : bufferCases)
    {
        SCOPED_TRACE (c.name);
        // Filled with 7, above the limit of 2 checked below, so a sample the plug-in leaves
        // unwritten fails the test.
        std::fill (outL.begin(), outL.end(), 7.0f);
        std::fill (outR.begin(), outR.end(), 7.0f);
        // Puts Heat back to 0, so the 2.0 read afterwards can only come from this case's event.
        host->flush (std::vector { clapParamEvent (0, heat, 0.0) }.data(), 1);
        EXPECT_EQ (host->process (c.in, c.numIn, c.out, c.numOut, c.frames, &heatEvent, 1), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ (host->value (heat), 2.0) << "events apply whatever the buffers";
        // The conditions run left to right, so the array is tested before one of its channels is
        // read. Cases without an output check no samples.
        for (uint32_t ch = 0; ch < c.numOut && c.out != nullptr && c.out[ch] != nullptr; ++ch)
            for (uint32_t i = 0; i < c.frames; ++i)
                ASSERT_TRUE (std::isfinite (c.out[ch][i]) && std::abs (c.out[ch][i]) < 2.0f) << ch << ", " << i;
    }
    // A mono input plays on both sides.
    ClapHost mono (TORKA_CLAP);
    ASSERT_TRUE (mono.activate (rate, block));
    mono.process (oneIn, 1, outs, 2, block);
    EXPECT_EQ (outL, outR);
}

// Activation at every rate hosts run at, again and again; rates that are none are refused.
TEST_F (Clap, ActivatesAtEveryRateAndRefusesNone)
{
    std::vector<float> left (block), right (block);
    for (uint32_t i = 0; i < block; ++i)
        left[i] = right[i] = 0.5f * std::sin (0.05f * (float) i);
    // The same buffers serve as input and output, so this also covers processing in place, and
    // each call's output is the next one's input.
    float* io[] = { left.data(), right.data() };
    for (const double r : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 })
    {
        SCOPED_TRACE (r);
        for (int cycle = 0; cycle < 3; ++cycle)
        {
            // The announced maximum is 1, 1001, then 2001 frames, while the block is always 256,
            // so the first cycle runs a block longer than announced.
            ASSERT_TRUE (host->activate (r, 1 + (uint32_t) cycle * 1000));
            EXPECT_EQ (host->process (io, 2, io, 2, block), CLAP_PROCESS_CONTINUE);
            EXPECT_TRUE (std::isfinite (left[10]));
            host->deactivate();
        }
    }
    // A refused activation leaves the plug-in inactive, so the activation after this loop needs no
    // deactivate() first.
    for (const double r : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_FALSE (host->activate (r, block)) << r;
    EXPECT_TRUE (host->loggedSomethingWith ("refused"));

    // A block longer than the maximum announced is processed whole, as blocks of that maximum.
    ASSERT_TRUE (host->activate (rate, 64));
    std::array<std::vector<float>, 2> longBlock { std::vector<float> (10000), std::vector<float> (10000) };
    for (size_t i = 0; i < 10000; ++i)
        longBlock[0][i] = longBlock[1][i] = 0.5f * std::sin (0.01f * (float) i);
    ClapHost inSmallBlocks (TORKA_CLAP);
    ASSERT_TRUE (inSmallBlocks.activate (rate, 64));
    // Must come before the long call below, which overwrites longBlock in place. 10000 frames make
    // 156 blocks of 64 and one of 16.
    const auto want = inSmallBlocks.render (longBlock, 64);
    float* longIo[] = { longBlock[0].data(), longBlock[1].data() };
    EXPECT_EQ (host->process (longIo, 2, longIo, 2, 10000), CLAP_PROCESS_CONTINUE);
    // The match is exact, so nothing from the earlier activations at other rates may remain in
    // host's instance either.
    EXPECT_EQ (firstDifference (longBlock, want), -1);
}

// flush() applies events when no audio runs; a call off the main thread is logged.
TEST_F (Clap, FlushAppliesEventsWithoutAudioAndThreadsAreChecked)
{
    const auto events = std::vector { clapParamEvent (0, bypass, 1.0), clapParamEvent (0, heat, 13.5) };
    // The plug-in was never activated here, so flush() is the only way these events can reach it.
    host->flush (events.data(), (uint32_t) events.size());
    EXPECT_EQ (host->value (bypass), 1.0);
    EXPECT_EQ (host->value (heat), 13.5);
    EXPECT_TRUE (host->outEvents.empty()) << "the host's own changes do not come back to it";

    // This host's audio thread is its main thread: a call from any other is off its thread.
    std::thread other ([this] { host->activate (rate, block); });
    other.join();
    EXPECT_TRUE (host->loggedSomethingWith ("activate() called off the main thread"));

    std::vector<float> left (block), right (block);
    float* io[] = { left.data(), right.data() };
    std::thread audio ([&] { host->process (io, 2, io, 2, block); });
    audio.join();
    // Back on the main thread, so a message held over from process() can be logged before the
    // search.
    host->idle();
    EXPECT_TRUE (host->loggedSomethingWith ("off the audio thread"));
}
} // namespace
