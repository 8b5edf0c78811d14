// SPDX-License-Identifier: GPL-3.0-or-later
// Loads TORKA bundles the way a DAW does and renders the demo mix through each, to show
// that the built or installed plug-ins work in a real host.
//
//   torka-host [--rate HZ] [--seconds S] [--block N] [--out DIR] BUNDLE...

#include "Arguments.h"
#include "AudioFiles.h"
#include "PluginHosting.h"
#include "SignalGenerators.h"

#include <cmath>
#include <iostream>

namespace
{
// A command-line run that takes each bundle through a host's whole cycle: load, prepare, render
// the demo mix, save and restore state, write the result as a WAV file. Arguments are parsed and
// checked before any plug-in is touched. A bundle that fails is counted and the loop goes on to
// the next, so one run reports on all of them. The exit code is 0 when nothing failed, 1 after a
// failure and 2 for a bad command line.
int usage()
{
    std::cerr << "usage: torka-host [--rate HZ] [--seconds S] [--block N] [--out DIR] BUNDLE.vst3|BUNDLE.lv2...\n";
    return 2;
}

// Peak is the largest absolute sample over all channels; RMS pools the squares of all channels
// into one mean. A constant 0.5 gives a peak of 0.500 and -6.0 dB.
juce::String levels (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += juce::square ((double) audio.getSample (c, i));
    // jmax keeps an empty buffer from dividing by zero; its RMS is then 0, which the -200 dB floor
    // below turns into a finite figure.
    const auto rms = std::sqrt (sum / juce::jmax (1, audio.getNumChannels() * audio.getNumSamples()));
    return juce::String::formatted ("peak %.3f, %.1f dB RMS", (double) audio.getMagnitude (0, audio.getNumSamples()),
                                    juce::Decibels::gainToDecibels (rms, -200.0));
}
} // namespace

int main (int argc, char** argv)
{
    // Must outlive every plug-in instance: it sets up the message manager, and makes this thread
    // the message thread that loadPlugin and prepareAndSettle need.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    double rate = 48000.0, seconds = 2.0;
    int block = 512;
    auto outDir = juce::File::getCurrentWorkingDirectory();
    juce::Array<juce::File> bundles;

    // A rejected value becomes 0, which the check after the loop catches. An option given last
    // without its value fails its hasValue test and falls through to the "--" branch, so it ends
    // in usage too. Relative paths resolve against the working directory; absolute ones are kept
    // as they are.
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto hasValue = i + 1 < argc;

        if (arg == "--rate" && hasValue)
            rate = torka::arguments::positive (argv[++i]).value_or (0.0);
        else if (arg == "--seconds" && hasValue)
            seconds = torka::arguments::positive (argv[++i]).value_or (0.0);
        else if (arg == "--block" && hasValue)
            block = torka::arguments::wholeNumber (argv[++i], 1, 65536).value_or (0);
        else if (arg == "--out" && hasValue)
            outDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg.startsWith ("--"))
            return usage();
        else
            bundles.add (juce::File::getCurrentWorkingDirectory().getChildFile (arg));
    }

    if (bundles.isEmpty() || rate <= 0.0 || seconds <= 0.0 || block <= 0)
        return usage();

    // Comes after the argument check, so a bad command line creates no folder. A folder that
    // already exists counts as success.
    if (! outDir.createDirectory())
    {
        std::cerr << "cannot create " << outDir.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;

    for (const auto& bundle : bundles)
    {
        auto loaded = torka::host::loadPlugin (bundle, rate, block);
        if (loaded.instance == nullptr)
        {
            std::cerr << "FAILED to load " << bundle.getFullPathName() << ": " << loaded.error << "\n";
            ++failures;
            continue;
        }

        auto& plugin = *loaded.instance;
        const auto format = torka::host::toString (loaded.format);
        // Has to come before the report below, because latency and, for LV2, the parameters may be
        // known only once the plug-in has settled.
        torka::host::prepareAndSettle (plugin, rate, block);

        std::cout << format << " " << bundle.getFullPathName() << "\n"
                  << "  plug-in: " << plugin.getName() << " by " << loaded.description.manufacturerName
                  << ", version " << (loaded.description.version.isNotEmpty() ? loaded.description.version : juce::String ("not given by the format")) << "\n"
                  << "  latency: " << plugin.getLatencySamples() << " samples at " << rate << " Hz\n"
                  << "  parameters:";
        for (auto* p : plugin.getParameters())
            std::cout << " " << p->getName (64) << " (" << torka::host::parameterId (*p) << ")";
        std::cout << "\n";

        const auto input = torka::signals::demoMix (rate, seconds);
        // render overwrites its buffer, so it works on a copy and the input stays intact for the
        // level comparison at the end.
        auto output = input;
        torka::host::render (plugin, output, block);
        plugin.releaseResources();

        // As a host saves a project and opens it again.
        juce::MemoryBlock state, restored;
        plugin.getStateInformation (state);
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        plugin.getStateInformation (restored);
        std::cout << "  state: " << state.getSize() << " bytes saved, restored"
                  << (restored == state ? " and saved again identically\n" : ", but saved DIFFERENTLY\n");
        // A mismatch counts as a failure but doesn't skip the bundle: the audio was rendered
        // before the state was touched and is still written.
        if (restored != state)
            ++failures;

        const auto file = outDir.getChildFile ("torka-" + format.toLowerCase() + ".wav");
        if (const auto error = torka::writeAudioFile (file, output, rate, 24); error.isNotEmpty())
        {
            std::cerr << "FAILED: " << error << "\n";
            ++failures;
            continue;
        }

        std::cout << "  rendered " << juce::String (seconds, 2) << " s of the stereo demo mix: input " << levels (input)
                  << " -> output " << levels (output) << "\n"
                  << "  wrote " << file.getFullPathName() << "\n";
    }

    return failures == 0 ? 0 : 1;
}
