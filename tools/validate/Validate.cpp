// SPDX-License-Identifier: GPL-3.0-or-later
// torka-validate: loads the built VST3, LV2 and CLAP the way a host does (through JUCE's
// hosting classes, and the CLAP through our own, ClapHosting.h; never the plug-in's code) and puts each through what hosts and users do to
// a plug-in: every rate and block size, automation, editors, state, threads. It prints
// each check and a final count, and exits non-zero when any check fails.
//
//   torka-validate [--state-only] BUNDLE... (needs an X display for the editor checks)
//
// --state-only runs just the state checks, the off-thread ones among them (what the
// ThreadSanitizer build runs).

#include "ParameterTable.h"
#include "PluginHosting.h"
#include "QuietXErrors.h"
#include "SignalGenerators.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

namespace
{
using torka::host::Format;

namespace parameters = hoa::parameters;

// A string_view need not end in a zero byte, so the length is passed along with the pointer.
juce::String toString (std::string_view s)
{
    return juce::String (s.data(), s.size());
}

// One Report is shared by reference between the validators of all bundles, so the counts run on
// from bundle to bundle and main turns the totals into the exit code.
struct Report
{
    int checks = 0, failures = 0, skipped = 0;

    // A skip leaves the check count alone, so it can neither pass nor fail a run.
    void skip (const juce::String& what, const juce::String& why)
    {
        ++skipped;
        std::cout << "  SKIP  " << what << "  (" << why << ")" << std::endl;
    }

    // A failure is counted and printed but stops nothing. A caller whose next steps depend on the
    // result has to branch on it itself, as run() does after a failed load.
    void check (bool ok, const juce::String& what, const juce::String& detail = {})
    {
        ++checks;
        failures += ok ? 0 : 1;
        std::cout << (ok ? "  PASS  " : "  FAIL  ") << what;
        if (detail.isNotEmpty())
            std::cout << "  (" << detail << ")";
        // endl flushes, so the lines printed so far are out even if the plug-in brings the process
        // down in the next check.
        std::cout << std::endl;
    }
};

// Call this on the message thread. Callbacks that the plug-in or the hosting classes post to that
// thread run while this loop turns, so a check that depends on one has to pump before it looks at
// the result.
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Gathers over any number of blocks: once a flag has gone false it stays false, and the peak only
// grows.
struct Health
{
    bool finite = true, subnormalFree = true;
    float peak = 0.0f;

    // Looks at the first channels of the buffer only, which must have at least that many; wider
    // buffers are passed when the plug-in has more channels than the check is about.
    void add (const juce::AudioBuffer<float>& b, int channels)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const auto x = b.getSample (c, i);
                // A bad sample clears its flag but stays out of the peak, which remains printable:
                // 0.5, infinity, -0.8 gives finite = false and a peak of 0.8.
                finite = finite && std::isfinite (x);
                subnormalFree = subnormalFree && std::fpclassify (x) != FP_SUBNORMAL;
                peak = std::isfinite (x) ? juce::jmax (peak, std::abs (x)) : peak;
            }
    }

    // The peak is not judged here, so plain silence is ok. Checks that must hear something compare
    // the peak themselves.
    bool ok() const { return finite && subnormalFree; }
    juce::String describe() const
    {
        return juce::String (finite ? "finite" : "NOT FINITE") + ", " + (subnormalFree ? "no subnormals" : "SUBNORMALS")
               + ", peak " + juce::String (peak, 3);
    }
};

// Takes one bundle from loading to unloading. The checks share the one plug-in instance and run
// one after another, so each leaves it in a condition the next can start from, and those that
// process audio prepare it for their own rate and block size first.
class Validator
{
public:
    Validator (const juce::File& b, Report& r, bool stateChecksOnly) : bundle (b), report (r), stateOnly (stateChecksOnly) {}

    void run()
    {
        // This answer serves the heading alone; the checks go by the format that the loader
        // reports below.
        const auto found = torka::host::formatOfBundle (bundle);
        std::cout << "\n" << (found ? torka::host::toString (*found) : juce::String ("?")) << "  " << bundle.getFullPathName() << std::endl;

        auto loaded = torka::host::loadPlugin (bundle, 44100.0, 512);
        // Reported before the early return, so a bundle that does not load counts as a failed
        // check and not as nothing at all.
        report.check (loaded.instance != nullptr, "loads", loaded.error);
        if (loaded.instance == nullptr)
            return;
        plugin = std::move (loaded.instance);
        format = loaded.format;

        if (stateOnly)
        {
            stateRoundTrip();
            stateFromABackgroundThread();
        }
        else
        {
            info (loaded.description);
            ratesAndBlockSizes();
            reprepareWithoutRelease();
            busLayouts();
            valueText();
            stateRoundTrip();
            editors();
            stateFromABackgroundThread();
            concurrentParameters();
        }

        // By now the editors are closed and the threads the checks started are joined, so nothing
        // here still uses the instance when it is destroyed.
        plugin->releaseResources();
        plugin.reset();
    }

private:
    // Only prepareToPlay: JUCE's VST3 host skips a prepare whose rate and block size the
    // processor already holds, so setting them first would leave the plug-in unprepared.
    void prepare (double rate, int block, int channels = 2)
    {
        torka::host::prepareAndSettle (*plugin, rate, block, channels, 50);
    }

    static juce::AudioBuffer<float> silenceOf (int n, int channels)
    {
        // A new AudioBuffer's samples are uninitialised, hence the clear.
        juce::AudioBuffer<float> b (channels, n);
        b.clear();
        return b;
    }

    // Cuts the audio into blocks, runs each through the plug-in in place and returns the health of
    // all the output. The audio is taken by value, so callers can reuse their signal. block must
    // be above zero or the loop would never advance; automateEvery of zero or less means no
    // automation.
    Health process (juce::AudioBuffer<float> audio, int block, int channels, int automateEvery = 0)
    {
        Health health;
        juce::MidiBuffer midi;
        // The fixed seed gives the same sequence of parameter values in each call, so a failure
        // can be repeated.
        juce::Random random (5);
        // processBlock reads its inputs from and writes its outputs to the same buffer, so it
        // needs room for whichever side has more channels, even when the check feeds fewer.
        const auto numChannels = juce::jmax (channels, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());

        for (int start = 0; start < audio.getNumSamples(); start += block)
        {
            // The last block is usually shorter: 22050 samples in blocks of 512 make 43 full
            // blocks and one of 34.
            const auto n = juce::jmin (block, audio.getNumSamples() - start);
            juce::AudioBuffer<float> buffer (numChannels, n);
            // Channels that get no source below must hold silence, not leftover memory.
            buffer.clear();
            for (int c = 0; c < juce::jmin (channels, audio.getNumChannels()); ++c)
                buffer.copyFrom (c, 0, audio, c, start, n);

            if (automateEvery <= 0)
            {
                plugin->processBlock (buffer, midi);
            }
            else
            {
                // Every parameter moves every automateEvery samples, as a host that splits
                // blocks at automation points would deliver it.
                for (int s = 0; s < n; s += automateEvery)
                {
                    // The list includes parameters the host added. Bypass is switched on in about
                    // one draw out of eight; a uniform random value would have it on about half
                    // the time and leave less of the processing exercised.
                    for (auto* p : plugin->getParameters())
                        p->setValue (torka::host::parameterHasId (*p, toString (parameters::ids::bypass)) ? (random.nextInt (8) == 0 ? 1.0f : 0.0f) : random.nextFloat());
                    // This buffer refers to a stretch of the outer one without copying, so the
                    // output lands where health.add looks for it. A block of 34 split every 32
                    // samples becomes parts of 32 and 2.
                    juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), numChannels, s, juce::jmin (automateEvery, n - s));
                    plugin->processBlock (part, midi);
                }
            }

            health.add (buffer, channels);
        }
        return health;
    }

    void info (const juce::PluginDescription& d)
    {
        prepare (44100.0, 512);
        report.check (plugin->getName() == "TORKA" && d.manufacturerName == "HollowOakAudio",
                      "info: name and manufacturer", plugin->getName() + " by " + d.manufacturerName);
        report.check (plugin->getTotalNumInputChannels() == 2 && plugin->getTotalNumOutputChannels() == 2 && ! plugin->acceptsMidi(),
                      "info: stereo in and out, no MIDI");
        report.check (plugin->getLatencySamples() == 4, "info: latency", juce::String (plugin->getLatencySamples()) + " samples");
        report.check (plugin->hasEditor(), "info: has an editor");

        // Each of TORKA's parameters (hosts add their own, the VST3 wrapper a bypass) by
        // its ID, with its name and its default.
        juce::String wrong;
        // Problems are collected into one text, so a single check names every parameter that is
        // off; an empty text is a pass.
        for (const auto& row : parameters::table)
        {
            auto* p = torka::host::findParameter (*plugin, toString (row.id));
            // Hosts see values from 0 to 1, so the table's real default is scaled into its range:
            // a default of 15 between 0 and 30, say, is expected at 0.5. The comparison leaves a
            // little room for float rounding.
            const auto expectedDefault = (row.defaultValue - row.minimum) / (row.maximum - row.minimum);
            if (p == nullptr)
                wrong << toString (row.id) << " missing; ";
            else if (p->getName (64) != toString (row.name) || std::abs (p->getValue() - expectedDefault) > 1.0e-6f)
                wrong << toString (row.id) << " is " << p->getName (64) << " at " << p->getValue() << "; ";
        }
        report.check (wrong.isEmpty(), "info: the eight parameters, named, at their defaults", wrong);

        // A VST3 or CLAP host shows the plug-in's own text; an LV2 host prints the real value itself.
        const auto textOf = [this] (std::string_view id, float normalised)
        {
            auto* p = torka::host::findParameter (*plugin, toString (id));
            return p != nullptr ? p->getText (normalised, 16) : juce::String ("(missing)");
        };
        // The arguments are normalised positions, not decibels: 0.6 of the input range is expected
        // to read as 0 dB and the middle of the heat range as 15 dB.
        const auto input = textOf (parameters::ids::input, 0.6f), heat = textOf (parameters::ids::heat, 0.5f),
                   bypass = textOf (parameters::ids::bypass, 0.0f);
        // The same values are worded differently by format: two decimals and no unit in VST3, one
        // decimal with the unit in CLAP. For LV2 only the numbers are compared, as the wording is
        // the host's.
        if (format == Format::vst3)
            report.check (input == "0.00" && heat == "15.00" && bypass == "Off", "info: value text", input + ", " + heat + ", " + bypass);
        else if (format == Format::clap)
            report.check (input == "0.0 dB" && heat == "15.0 dB" && bypass == "off", "info: value text as the editor shows it",
                          input + ", " + heat + ", " + bypass);
        else
            report.check (std::abs (input.getFloatValue()) < 1.0e-4f && std::abs (heat.getFloatValue() - 15.0f) < 1.0e-4f,
                          "info: values as an LV2 host shows them", input + ", " + heat);
    }

    void ratesAndBlockSizes()
    {
        // Three rates by six block sizes make 18 combinations, each prepared afresh on the same
        // instance.
        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
            for (const auto block : { 32, 64, 128, 256, 512, 1024 })
            {
                prepare (rate, block);
                const auto audio = torka::signals::stress (rate, (int) (rate * 0.5));
                const auto health = process (audio, block, 2, 32);
                // The peak has to clear 0.01 as well, or a plug-in that had gone silent would pass
                // as healthy.
                report.check (health.ok() && health.peak > 0.01f,
                              "process with every parameter automated every 32 samples at " + juce::String (rate, 0) + " Hz, block " + juce::String (block),
                              health.describe());

                // A block longer than the host said it would send. VST3 forbids it outright,
                // and JUCE's VST3 wrapper copies every block into a buffer of the declared
                // size, so only the LV2 and the CLAP (which takes one in pieces) are sent one.
                const auto longBlock = block * 2 + 17;
                if (format != Format::vst3)
                {
                    // The plug-in is still prepared for the smaller block here, and passing
                    // longBlock as the block size makes process send it all in one call: 81
                    // samples after a prepare for 32.
                    const auto longer = process (torka::signals::stress (rate, longBlock), longBlock, 2);
                    report.check (longer.ok(), "  and one block of " + juce::String (longBlock) + " samples", longer.describe());
                }
                else
                {
                    report.skip ("  one block of " + juce::String (longBlock) + " samples", "VST3 hosts may not exceed the block size they set up");
                }
            }
    }

    void reprepareWithoutRelease()
    {
        prepare (44100.0, 256);
        // The result is ignored; this pass is there to fill the plug-in's internal state at the
        // old rate before the next prepare.
        process (torka::signals::stress (44100.0, 8000), 256, 2);
        prepare (96000.0, 512); // no releaseResources in between
        const auto health = process (torka::signals::stress (96000.0, 16000), 512, 2);
        // The expected latency is the same number of samples at 96000 Hz as at 44100 Hz.
        report.check (health.ok() && plugin->getLatencySamples() == 4, "prepared again at another rate without a release",
                      health.describe() + ", latency " + juce::String (plugin->getLatencySamples()));
    }

    void busLayouts()
    {
        using Set = juce::AudioChannelSet;
        // Layouts are changed while the plug-in is released. Each branch below that prepares it
        // also releases it again before the next layout is asked for.
        plugin->releaseResources();

        // VST3 negotiates speaker arrangements; an LV2 plug-in's ports and the CLAP's
        // audio ports are fixed at stereo.
        const auto monoOk = plugin->setBusesLayout ({ { Set::mono() }, { Set::mono() } });
        if (format == Format::vst3)
        {
            report.check (monoOk, "bus layout: mono in, mono out accepted");
            if (monoOk)
            {
                prepare (48000.0, 256, 1);
                const auto health = process (torka::signals::stress (48000.0, 12000), 256, 1);
                report.check (health.ok() && health.peak > 0.01f, "  and processes mono", health.describe());
                plugin->releaseResources();
            }

            // An output channel without an input: whatever the host leaves in it must not
            // come out; the mono source plays on both sides.
            const auto monoToStereo = plugin->setBusesLayout ({ { Set::mono() }, { Set::stereo() } });
            report.check (monoToStereo, "bus layout: mono in, stereo out accepted");
            if (monoToStereo)
            {
                prepare (48000.0, 256, 2);
                juce::MidiBuffer midi;
                const auto source = torka::signals::sine (48000.0, 220.0, 0.3f, 256, 1);
                // Noise fills both channels; the source then replaces the left one, so the right
                // carries what a careless host might leave there.
                auto garbage = torka::signals::noise (256, 2, 100.0f, 9);
                float worst = 0.0f, level = 0.0f;
                for (int round = 0; round < 40; ++round)
                {
                    // Processing overwrites the block, so each round starts from a fresh copy;
                    // otherwise the noise would be gone after the first.
                    auto block = garbage;
                    block.copyFrom (0, 0, source, 0, 0, 256);
                    plugin->processBlock (block, midi);
                    for (int i = 0; i < 256; ++i)
                        worst = juce::jmax (worst, std::abs (block.getSample (1, i) - block.getSample (0, i)));
                    // Overwritten each round, so it ends as the level of the last one, while worst
                    // covers all 40 rounds from the very first sample.
                    level = block.getMagnitude (0, 0, 256);
                }
                // The two sides must match exactly, and the level must exceed 0.1 because two
                // silent outputs would match too.
                report.check (worst == 0.0f && level > 0.1f, "  and plays the mono source on both outputs",
                              "largest difference " + juce::String (worst) + ", left peak " + juce::String (level, 3));
                plugin->releaseResources();
            }
        }
        else
        {
            report.check (! monoOk && plugin->getTotalNumOutputChannels() == 2, "bus layout: fixed stereo ports kept when mono is asked for");
        }

        report.check (! plugin->setBusesLayout ({ { Set::stereo() }, { Set::create5point1() } }), "bus layout: a 5.1 output refused");
        // The checks that follow in run() prepare and process two channels, so stereo has to be
        // back before this method ends.
        const auto restored = plugin->setBusesLayout ({ { Set::stereo() }, { Set::stereo() } });
        prepare (48000.0, 256);
        const auto health = process (torka::signals::stress (48000.0, 12000), 256, 2);
        report.check (restored && plugin->getTotalNumOutputChannels() == 2 && health.ok(), "bus layout: stereo restored", health.describe());
    }

    // Compares text with text rather than value with value: the text is rounded, so the value read
    // back may differ slightly, but showing it again has to give the same words.
    void valueText()
    {
        int checked = 0, wrong = 0;
        juce::String firstWrong;
        for (auto* p : plugin->getParameters())
        {
            if (! isOurs (*p))
                continue;
            // Both ends of the range, the middle and some uneven values; eight parameters make 48
            // conversions.
            for (const auto v : { 0.0f, 0.123f, 0.5f, 0.6f, 0.999f, 1.0f })
            {
                const auto text = p->getText (v, 64);
                const auto back = p->getValueForText (text);
                const auto again = p->getText (back, 64);
                ++checked;
                if (text.isEmpty() || again != text)
                {
                    ++wrong;
                    if (firstWrong.isEmpty())
                        firstWrong = p->getName (32) + " " + juce::String (v) + ": \"" + text + "\" -> \"" + again + "\"";
                }
            }
        }
        // Without the second condition, a plug-in in which no parameter was recognised would pass
        // with nothing converted.
        report.check (wrong == 0 && checked > 0, "value to text and back, for every parameter",
                      juce::String (checked) + " conversions" + (firstWrong.isNotEmpty() ? ", first wrong: " + firstWrong : juce::String()));
    }

    // Goes by parameter ID against the table, which leaves out what a host or wrapper adds to the
    // list.
    static bool isOurs (juce::AudioProcessorParameter& p)
    {
        return std::any_of (parameters::table.begin(), parameters::table.end(),
                            [&p] (const auto& row) { return torka::host::parameterHasId (p, toString (row.id)); });
    }

    // Every TORKA parameter (not the host's own) to a random value.
    void randomiseOurs (juce::Random& random)
    {
        // The generator belongs to the caller, so a fixed seed repeats the values and two threads
        // can each bring their own; juce::Random is not made to be shared between threads.
        for (auto* p : plugin->getParameters())
            if (isOurs (*p))
                p->setValueNotifyingHost (random.nextFloat());
    }

    // Lets the host learn the plug-in's values: a VST3 host through its message thread,
    // an LV2 host from the plug-in's output port while it runs.
    void settle()
    {
        process (silenceOf (256, 2), 256, 2);
        pump (100);
    }

    // The order matters: randomise, settle, save, randomise again, settle, restore, settle,
    // compare. Each settle lets the host's view of the parameters catch up before it is read or
    // changed.
    void stateRoundTrip()
    {
        prepare (48000.0, 256);
        juce::Random random (11);
        randomiseOurs (random);
        settle();

        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        // Kept in the order of getParameters(), by which the comparison further down pairs old and
        // new values.
        std::vector<float> before;
        for (auto* p : plugin->getParameters())
            before.push_back (p->getValue());

        // Moves everything away from the saved setting. Without this, a restore that did nothing
        // would pass.
        randomiseOurs (random);
        settle();

        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        settle();
        juce::MemoryBlock again;
        plugin->getStateInformation (again);

        // An LV2 host keeps the values it sent, the plug-in the values snapped to its
        // 0.01 grid: a setting is back when it reads the same, to that grid.
        const auto sameSetting = [] (juce::AudioProcessorParameter& p, float a, float b)
        {
            // Bypass is a switch, so only the side of 0.5 counts: 0.7 and 1.0 are the same
            // setting.
            if (torka::host::parameterHasId (p, toString (parameters::ids::bypass)))
                return (a >= 0.5f) == (b >= 0.5f);
            // Equal text is enough; otherwise the numbers may differ by half a step of the 0.01
            // grid plus a little for rounding. 15.004 against 15.00 passes, 15.01 against 15.00
            // does not.
            const auto ta = p.getText (a, 64), tb = p.getText (b, 64);
            return ta == tb || std::abs (ta.getFloatValue() - tb.getFloatValue()) <= 0.0051f;
        };

        juce::String moved;
        int index = 0;
        for (auto* p : plugin->getParameters())
        {
            const auto was = before[(size_t) index++], now = p->getValue();
            if (! sameSetting (*p, was, now))
                moved << p->getName (32) << " \"" << p->getText (was, 64) << "\" -> \"" << p->getText (now, 64) << "\"; ";
        }

        // This compares the plug-in's own saved bytes, the next check the values the host holds;
        // either could be wrong while the other is right.
        report.check (again == saved, "state saved, parameters randomised, state restored and saved again: identical",
                      juce::String ((int) saved.getSize()) + " bytes");
        report.check (moved.isEmpty(), "  and every parameter back where it was", moved);
    }

    // The plug-in's editor on the desktop, given time to come up; null when it has none.
    std::unique_ptr<juce::AudioProcessorEditor> showEditor()
    {
        // The caller owns the editor. While one exists, createEditorIfNeeded hands back that same
        // object, so it must be closed before this is called again or two pointers would own it.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
            pump (300);
        }
        return editor;
    }

    void openEditor (const juce::String& what)
    {
        auto editor = showEditor();
        const auto ok = editor != nullptr;
        juce::String size;
        // The size is read before closing, and a missing editor leaves the text empty; the check
        // below then fails without touching the null pointer.
        if (ok)
            size = juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight());
        report.check (ok && editor->getWidth() == 793 && editor->getHeight() == 520, what, size);
        closeEditor (editor);
    }

    // JUCE's X11 embedding (the LV2 host's editor) answers window events with callbacks
    // it posts holding a raw pointer to itself, so those must run before it is deleted.
    static void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        if (editor != nullptr)
        {
            editor->removeFromDesktop();
            pump (50);
        }
        // The second pump runs what the deletion itself posted, so nothing is left over for the
        // next check.
        editor.reset();
        pump (50);
    }

    void editors()
    {
        prepare (48000.0, 512);
        // In a full run no earlier check creates an editor, so this is the instance's first; the
        // one after it finds whatever the first left loaded.
        openEditor ("editor opens cold at 793 x 520");
        openEditor ("editor opens warm");

        std::atomic<bool> running { true }, healthy { true };
        const auto signal = torka::signals::stress (48000.0, 2048);
        std::thread audio ([&]
        {
            // A bad pass sticks: healthy stays false and process is not called again. The signal
            // is copied on each call, so it stays unchanged.
            while (running)
                healthy = healthy && process (signal, 512, 2).ok();
        });
        for (int i = 0; i < 3; ++i)
            openEditor ("editor opens while audio runs (" + juce::String (i + 1) + ")");
        running = false;
        // The thread uses this method's locals by reference, so it must have ended before they go
        // and before healthy is judged.
        audio.join();
        report.check (healthy, "  and the audio stayed finite");
    }

    // Restores on a worker while this thread keeps the message loop turning for the editor, then
    // processes audio to see that the plug-in still works afterwards.
    void stateFromABackgroundThread()
    {
        prepare (48000.0, 512);
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);

        auto editor = showEditor();

        std::atomic<int> restores { 0 };
        std::thread worker ([&]
        {
            for (int i = 0; i < 10; ++i)
            {
                plugin->setStateInformation (saved.getData(), (int) saved.getSize());
                ++restores;
            }
        });
        // Pumps for up to 20 seconds instead of joining at once: a restore that hands work to the
        // message thread and waits for it could not finish while this thread sat in join.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (restores < 10 && juce::Time::getMillisecondCounter() < deadline)
            pump (10);
        worker.join();
        // The worker has ended, so no restore can reach the editor while it is being taken down.
        closeEditor (editor);
        const auto health = process (torka::signals::stress (48000.0, 4096), 512, 2);
        report.check (restores == 10 && health.ok(), "state set 10 times from a background thread while the editor is open",
                      health.describe());
    }

    void concurrentParameters()
    {
        prepare (48000.0, 128);
        std::atomic<bool> running { true };
        // Not atomic, so it belongs to the audio thread while that runs; this thread reads it
        // after the join.
        Health health;
        std::thread audio ([&]
        {
            juce::Random random (3);
            const auto signal = torka::signals::stress (48000.0, 128);
            juce::MidiBuffer midi;
            while (running)
            {
                randomiseOurs (random);
                auto buffer = signal;
                plugin->processBlock (buffer, midi);
                health.add (buffer, 2);
            }
        });

        juce::Random random (4);
        // Runs for 1.5 seconds; with 2 ms of pumping per round that is at most about 750 rounds of
        // changes from this side.
        const auto end = juce::Time::getMillisecondCounter() + 1500;
        while (juce::Time::getMillisecondCounter() < end)
        {
            randomiseOurs (random);
            pump (2);
        }
        running = false;
        audio.join();
        report.check (health.ok(), "parameters set from the message thread while the audio thread sets them and processes", health.describe());
    }

    juce::File bundle;
    // Replaced by the loader's answer before any check runs.
    Format format = Format::vst3;
    Report& report;
    bool stateOnly = false;
    // Set by run() after a successful load and reset at its end. The checks use it without testing
    // for null, so they may be called only in between.
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last, after everything here that relies on JUCE.
    juce::ScopedJuceInitialiser_GUI juce;
    torka::ignoreXErrors();
    Report report;

    juce::StringArray bundles;
    auto stateOnly = false;
    for (int i = 1; i < argc; ++i)
    {
        // The switch may stand anywhere among the arguments and applies to all bundles.
        if (juce::String (argv[i]) == "--state-only")
            stateOnly = true;
        else
            bundles.add (argv[i]);
    }

    if (bundles.isEmpty())
    {
        std::cerr << "usage: torka-validate [--state-only] BUNDLE.vst3|BUNDLE.lv2...\n";
        return 2;
    }

    // Relative paths are taken from the working directory; getChildFile leaves absolute ones as
    // they are. Each Validator is a temporary, gone before the next bundle loads.
    for (const auto& bundle : bundles)
        Validator (juce::File::getCurrentWorkingDirectory().getChildFile (bundle), report, stateOnly).run();

    std::cout << "\n" << report.checks << " checks, " << report.failures << " failed, " << report.skipped << " not applicable" << std::endl;
    // Zero needs at least one check and no failures; 1 means something failed, and 2 above is kept
    // for wrong usage.
    return report.failures == 0 && report.checks > 0 ? 0 : 1;
}
