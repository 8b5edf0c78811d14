// SPDX-License-Identifier: GPL-3.0-or-later
// Proves that the audio callback neither allocates nor locks: every allocation function
// and the pthread locking calls are replaced in this executable (Counting.cpp) and
// counted while a thread-local flag is up, that is, only inside processBlock.

#include "Counting.h"
#include "PluginProcessor.h"
#include "Signals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <thread>

using torka::test::allocations;
using torka::test::Counting;
using torka::test::locks;

namespace
{
struct Layout { const char* name; juce::AudioChannelSet set; int channels; };

void moveEveryParameter (PluginProcessor& p, juce::Random& random, int blockIndex)
{
    for (auto* param : p.getParameters())
    {
        if (param->getName (32) == "Bypass")
            param->setValueNotifyingHost ((blockIndex / 7) % 2 == 0 ? 0.0f : 1.0f);
        else
            param->setValueNotifyingHost (random.nextFloat());
    }
}
} // namespace

TEST (RealtimeSafety, CountersSeeAllocationsAndLocks)
{
    juce::CriticalSection lock;
    {
        Counting scope;
        // Through volatile pointers: the compiler may leave out an allocation it can see unused.
        int* volatile p = new int (3);
        delete p;
        void* volatile q = std::malloc (64);
        std::free (q);
        const juce::ScopedLock sl (lock);
        EXPECT_GE (allocations.load(), 2);
        EXPECT_GE (locks.load(), 1);
    }
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    const int sizes[] = { 1, 2, 3, 5, 16, 63, 64, 100, 255, 256, 511, 512, 1000, 1024, 2048, 4095, 4096 };
    const Layout layouts[] = { { "mono", juce::AudioChannelSet::mono(), 1 }, { "stereo", juce::AudioChannelSet::stereo(), 2 } };

    // Now and then the host bypasses the plug-in (processBlockBypassed) for a while.
    const auto hostBypasses = [] (int block) { return (block / 7) % 3 == 2; };

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& layout : layouts)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz " + layout.name);
            PluginProcessor p;
            ASSERT_TRUE (p.setBusesLayout ({ { layout.set }, { layout.set } }));
            p.prepareToPlay (rate, 4096);

            juce::Random random (7);
            auto audio = torka::test::noise (4096, layout.channels, 0.5f, 3);
            juce::MidiBuffer midi;
            int blocks = 0, samples = 0, allocating = 0, locking = 0;

            while (samples < (int) rate) // one second of audio in varying sizes
            {
                const auto n = blocks < (int) std::size (sizes) ? sizes[blocks] : 1 + random.nextInt (4096);
                moveEveryParameter (p, random, blocks);
                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), layout.channels, 0, n);
                {
                    Counting scope;
                    if (hostBypasses (blocks))
                        p.processBlockBypassed (block, midi);
                    else
                        p.processBlock (block, midi);
                    allocating += allocations.load() > 0 ? 1 : 0;
                    locking += locks.load() > 0 ? 1 : 0;
                }
                ++blocks;
                samples += n;
            }

            EXPECT_EQ (allocating, 0) << "blocks that allocated, of " << blocks;
            EXPECT_EQ (locking, 0) << "blocks that locked, of " << blocks;
        }
}

TEST (RealtimeSafety, OnlyTheFirstBlockLongerThanPreparedGrowsTheDryBuffer)
{
    PluginProcessor p;
    p.prepareToPlay (48000.0, 512);
    auto audio = torka::test::noise (8192, 2, 0.5f, 5);
    juce::MidiBuffer midi;

    std::vector<int> counts;
    for (const auto n : { 512, 4096, 4096, 2048, 8192, 8192, 512 })
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, 0, n);
        Counting scope;
        p.processBlock (block, midi);
        counts.push_back (allocations.load());
        EXPECT_EQ (locks.load(), 0);
    }

    EXPECT_EQ (counts, (std::vector<int> { 0, 1, 0, 0, 1, 0, 0 }));
}

// A host's change on the audio thread (VST3 automation, an LV2 control port): the value at
// once, without a lock or an allocation; the listeners (the editor, the saved tree, the
// wrapper's controller) hear of it on the message thread.
TEST (RealtimeSafety, AHostsChangeOnTheAudioThreadReachesListenersOnTheMessageThread)
{
    PluginProcessor p;
    auto* heat = p.treeState.getParameter ("clipDrive1ID");
    struct Heard final : juce::AudioProcessorParameter::Listener
    {
        std::vector<float> values;
        bool offTheMessageThread = false;
        void parameterValueChanged (int, float value) override
        {
            values.push_back (value);
            offTheMessageThread |= ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        }
        void parameterGestureChanged (int, bool) override {}
    } heard;
    heat->addListener (&heard);

    int allocating = -1, locking = -1;
    bool taken = false;
    std::thread audio ([&]
    {
        Counting scope;
        taken = p.setOnAudioThread (*heat, 0.5f, hoa::wrapper::AudioThreadParameters::notifyListeners);
        allocating = allocations.load();
        locking = locks.load();
    });
    audio.join();
    EXPECT_TRUE (taken);
    EXPECT_EQ (allocating, 0);
    EXPECT_EQ (locking, 0);
    EXPECT_EQ (heat->getValue(), 0.5f) << "the value at once";
    EXPECT_TRUE (heard.values.empty()) << "the listeners later";

    EXPECT_TRUE (torka::test::pumpUntil ([&] { return ! heard.values.empty(); }));
    EXPECT_EQ (heard.values, std::vector<float> { 0.5f });
    EXPECT_FALSE (heard.offTheMessageThread);

    // The state saved before the listeners heard holds the new value all the same.
    EXPECT_TRUE (p.setOnAudioThread (*heat, 0.25f, hoa::wrapper::AudioThreadParameters::notifyListeners));
    juce::MemoryBlock state;
    p.getStateInformation (state);
    PluginProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.treeState.getParameter ("clipDrive1ID")->getValue(), 0.25f);

    // A parameter that is not the processor's own (a wrapper's host bypass) goes the usual way.
    juce::AudioParameterFloat other (juce::ParameterID { "other", 1 }, "Other", 0.0f, 1.0f, 0.0f);
    EXPECT_FALSE (p.setOnAudioThread (other, 0.3f, hoa::wrapper::AudioThreadParameters::notifyListeners));
    heat->removeListener (&heard);
}
