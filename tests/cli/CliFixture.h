// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The torka command run as a user would, on real files in a temporary folder.

#include "AudioFileReading.h"
#include "AudioFiles.h"
#include "ChildProcess.h"
#include "PluginProcessor.h"
#include "Render.h"
#include "Signals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace torka::test
{
struct CommandResult
{
    int exitCode = -1;
    juce::String out, err;
};

// Noise with a sweeping level, and silence at both ends: every stage has work.
inline juce::AudioBuffer<float> material (int channels, int numSamples, int seed = 77)
{
    auto b = noise (numSamples, channels, 0.6f, seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto shape = std::sin (juce::MathConstants<float>::pi * (float) i / (float) numSamples);
            b.setSample (c, i, i < 500 || i > numSamples - 500 ? 0.0f : b.getSample (c, i) * shape * shape);
        }
    return b;
}

class Cli : public ::testing::Test
{
protected:
    ScopedTemporaryHome home;
    juce::File dir = home.get().getChildFile ("work");

    void SetUp() override { dir.createDirectory(); }

    // Runs torka in dir, its standard output and errors apart. A shell prefix (a setting
    // such as "ulimit -f 200; ", or words before the command such as "DISPLAY=:9 ") goes
    // before torka's command line in a shell.
    CommandResult torka (const juce::StringArray& args, const juce::String& shellPrefix = {})
    {
        juce::StringArray command { TORKA_CLI };
        if (shellPrefix.isNotEmpty())
            command = { "/bin/sh", "-c", shellPrefix + "\"$0\" \"$@\"", TORKA_CLI };
        command.addArray (args);

        ChildProcess::Options options;
        options.workingDirectory = dir;
        const auto result = ChildProcess::run (command, options, 300000);
        return { result.exitCode, result.output, result.errors };
    }

    // Starts torka in dir, its output and errors into files in HOME; null if it cannot start.
    std::unique_ptr<ChildProcess> startTorka (const juce::StringArray& args)
    {
        juce::StringArray command { TORKA_CLI };
        command.addArray (args);
        ChildProcess::Options options;
        options.output = home.get().getChildFile ("stdout");
        options.errors = home.get().getChildFile ("stderr");
        options.workingDirectory = dir;
        options.output.deleteFile();
        options.errors.deleteFile();
        return ChildProcess::start (command, options);
    }

    void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, int bits, double rate = 48000.0)
    {
        auto format = torka::formatForFile (file);
        ASSERT_NE (format, nullptr) << file.getFileName();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr) << file.getFullPathName();
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr) << file.getFileName();
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples())) << file.getFileName();
    }

    // Writes name in dir (through JUCE's own writer, not torka's); a failure ends the test
    // when called inside ASSERT_NO_FATAL_FAILURE.
    void writeAudio (const juce::String& name, const juce::AudioBuffer<float>& audio, int bits, double rate = 48000.0)
    {
        writeAudio (dir.getChildFile (name), audio, bits, rate);
    }

    static juce::StringArray filesIn (const juce::File& folder, bool recursive = false)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, recursive, "*"))
            names.add (f.getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // What torka's render must give: the processor, set up by setUp, fed block by block
    // as a host would: the priming silence first, then the audio and enough silence to
    // flush the latency, which is then trimmed.
    static juce::AudioBuffer<float> processorRender (const juce::AudioBuffer<float>& audio, double rate, int block,
                                                     const std::function<void (PluginProcessor&)>& setUp)
    {
        PluginProcessor processor;
        setUp (processor);
        processor.prepareToPlay (rate, block);
        const auto latency = processor.getLatencySamples();
        const auto channels = audio.getNumChannels();

        juce::AudioBuffer<float> silence (channels, (int) std::ceil (cli::primingSeconds * rate));
        silence.clear();
        processInBlocks (processor, silence, block);

        juce::AudioBuffer<float> feed (channels, audio.getNumSamples() + latency);
        feed.clear();
        for (int c = 0; c < channels; ++c)
            feed.copyFrom (c, 0, audio, c, 0, audio.getNumSamples());
        processInBlocks (processor, feed, block);

        juce::AudioBuffer<float> expected (channels, audio.getNumSamples());
        for (int c = 0; c < channels; ++c)
            expected.copyFrom (c, 0, feed, c, latency, audio.getNumSamples());
        return expected;
    }

    // Sets parameters directly, by ID and real value.
    static std::function<void (PluginProcessor&)> withValues (const std::map<juce::String, float>& realValues)
    {
        return [realValues] (PluginProcessor& processor)
        {
            for (const auto& [id, value] : realValues)
                setRealValue (processor.treeState, id, value);
        };
    }
};
} // namespace torka::test
