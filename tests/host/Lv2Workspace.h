// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AudioFileReading.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <memory>

namespace torka::test
{
// A folder of the suite's own in which lilv's tools and our lilv host run as separate
// processes, with LV2_PATH holding only the bundle under test and the system's LV2
// schemas, and torka's demo mix as the material every render starts from.
class Lv2Workspace : public ::testing::Test
{
protected:
    static void createWorkspace (const char* name, double demoSeconds)
    {
        work = std::make_unique<juce::TemporaryFile> (name);
        work->getFile().createDirectory();
        const auto lv2 = work->getFile().getChildFile ("lv2");
        lv2.createDirectory();
        const juce::File bundle (TORKA_LV2_BUNDLE);
        bundle.createSymbolicLink (lv2.getChildFile (bundle.getFileName()), true);
        setenv ("LV2_PATH", (lv2.getFullPathName() + ":/usr/lib/lv2").toRawUTF8(), 1);
        run ({ TORKA_CLI, "demo-signal", input().getFullPathName(), "--seconds", juce::String (demoSeconds) });
    }

    static void removeWorkspace()
    {
        work->getFile().deleteRecursively();
        work.reset();
        unsetenv ("LV2_PATH");
    }

    static juce::File folder() { return work->getFile(); }
    static juce::File input() { return folder().getChildFile ("demo.wav"); }

    // Every LV2 host here but ours is built without the sanitizers a deep check's plug-in has.
    static ChildProcess::Options hostOptions() { return { ChildProcess::forUninstrumentedHost() }; }

    // The command's standard output; a failure fails the test.
    static juce::String run (const juce::StringArray& args)
    {
        const auto result = ChildProcess::run (args, hostOptions(), 120000);
        EXPECT_EQ (result.exitCode, 0) << args.joinIntoString (" ") << "\n" << result.errors;
        return result.output;
    }

    static juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        auto audio = readAudio (file).samples;
        if (audio.getNumSamples() == 0)
            ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return audio;
    }

private:
    inline static std::unique_ptr<juce::TemporaryFile> work;
};
} // namespace torka::test
