#pragma once

// The torka command run as a user would, on real files in a temporary folder.

#include "AudioFiles.h"
#include "PluginProcessor.h"
#include "Render.h"
#include "Signals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace torka::test
{
struct CommandResult
{
    int exitCode = -1;
    juce::String out, err;
};

inline juce::String quoted (const juce::String& s)
{
    return "'" + s.replace ("'", "'\\''") + "'";
}

struct Audio
{
    juce::AudioBuffer<float> samples;
    double rate = 0;
    int bits = 0;
    juce::String format;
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

    // Runs torka in dir through the shell, so stdout and stderr land apart and a limit
    // or the environment can be set first.
    CommandResult torka (const juce::StringArray& args, const juce::String& shellPrefix = {})
    {
        juce::String command = shellPrefix + quoted (TORKA_CLI);
        for (const auto& a : args)
            command << " " << quoted (a);
        const auto out = home.get().getChildFile ("stdout"), err = home.get().getChildFile ("stderr");
        command << " >" << quoted (out.getFullPathName()) << " 2>" << quoted (err.getFullPathName());

        juce::ChildProcess child;
        CommandResult run;
        if (! child.start (juce::StringArray { "/bin/sh", "-c", "cd " + quoted (dir.getFullPathName()) + " && " + command }))
            return run;
        child.waitForProcessToFinish (300000);
        run.exitCode = (int) child.getExitCode();
        run.out = out.loadFileAsString();
        run.err = err.loadFileAsString();
        out.deleteFile();
        err.deleteFile();
        return run;
    }

    // Starts torka in dir with Ctrl-C and SIGTERM at their defaults (a shell would ignore
    // them in a background job), its output into files; returns its process ID or -1.
    pid_t startTorka (const juce::StringArray& args)
    {
        std::vector<std::string> strings { TORKA_CLI };
        for (const auto& a : args)
            strings.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        const auto out = home.get().getChildFile ("stdout").getFullPathName().toStdString();
        const auto err = home.get().getChildFile ("stderr").getFullPathName().toStdString();
        const auto cwd = dir.getFullPathName().toStdString();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np (&actions, cwd.c_str());

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t defaults, none;
        sigemptyset (&defaults);
        sigaddset (&defaults, SIGINT);
        sigaddset (&defaults, SIGTERM);
        sigemptyset (&none);
        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        pid_t pid = -1;
        if (posix_spawn (&pid, strings[0].c_str(), &actions, &attributes, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
        return pid;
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

    static Audio readAudio (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        Audio a;
        if (reader == nullptr)
            return a;
        a.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&a.samples, 0, (int) reader->lengthInSamples, 0, true, true);
        a.rate = reader->sampleRate;
        a.bits = (int) reader->bitsPerSample;
        a.format = reader->getFormatName();
        return a;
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
