// SPDX-License-Identifier: GPL-3.0-or-later
// The audio thread processes while the message thread applies presets, undoes, and opens
// and closes the editor, one host thread automates every parameter and another saves and
// restores state, as hosts do from threads of their own. Run under ThreadSanitizer by
// scripts/deep-checks.sh; here it shows that all of that together keeps the audio and
// the parameters finite and leaves a state that restores to itself.

#include "PluginEditor.h"
#include "Signals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using torka::test::pumpMessages;

TEST (ThreadSafety, AudioRunsWhileTheHostAndTheEditorWork)
{
    torka::test::ScopedTemporaryHome home;
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<bool> audioFinite { true };
    std::atomic<int> blocks { 0 }, automations { 0 }, stateRounds { 0 };

    std::thread audio ([&]
    {
        auto signal = torka::test::noise (256, 2, 0.5f, 1);
        juce::MidiBuffer midi;
        while (running)
        {
            auto buffer = signal;
            processor.processBlock (buffer, midi);
            audioFinite = audioFinite && torka::test::allFinite (buffer);
            ++blocks;
        }
    });

    std::thread host ([&]
    {
        juce::Random random (2);
        while (running)
        {
            for (auto* p : processor.getParameters())
                p->setValueNotifyingHost (random.nextFloat());
            ++automations;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread stateThread ([&]
    {
        while (running)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            ++stateRounds;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    const auto end = juce::Time::getMillisecondCounter() + 4000;
    for (int round = 0; juce::Time::getMillisecondCounter() < end; ++round)
    {
        {
            std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditor());
            auto& editor = dynamic_cast<PluginEditor&> (*window);
            pumpMessages (40);

            // A preset pick through the bar, as the user would.
            auto& box = editor.presetBar().getPresetBox();
            box.setSelectedItemIndex (1 + round % 10, juce::sendNotificationAsync);
            pumpMessages (20);
            processor.beginUndoTransaction();
            processor.undo();

            processor.getStateInformation (saved);
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            pumpMessages (20);
        }
        pumpMessages (10);
    }

    running = false;
    audio.join();
    host.join();
    stateThread.join();

    EXPECT_TRUE (audioFinite);
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (automations.load(), 100);
    EXPECT_GT (stateRounds.load(), 100);
    for (auto* p : processor.getParameters())
        EXPECT_TRUE (std::isfinite (p->getValue()));

    // What was left restores to itself in a new instance.
    juce::MemoryBlock last, again;
    processor.getStateInformation (last);
    PluginProcessor restored;
    restored.setStateInformation (last.getData(), (int) last.getSize());
    restored.getStateInformation (again);
    EXPECT_EQ (last, again);
    EXPECT_EQ (restored.getVariable (hoa::TreeItems::currentPreset), processor.getVariable (hoa::TreeItems::currentPreset));
}
