// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PluginHosting.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace torka::test
{
// A built bundle loaded through JUCE's hosting classes and prepared as a DAW would, for a
// test fixture's lifetime: load() from SetUp, released in TearDown.
class HostedPlugin
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    void load (const juce::File& bundle)
    {
        auto loaded = torka::host::loadPlugin (bundle.getLinkedTarget(), rate, block);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        plugin = std::move (loaded.instance);
        torka::host::prepareAndSettle (*plugin, rate, block);
    }

    void release()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    // LV2 parameters travel as messages that the plug-in reads, and answers, while it
    // runs: one block lets both sides agree.
    void runOneBlock()
    {
        juce::AudioBuffer<float> silence (2, block);
        silence.clear();
        torka::host::render (*plugin, silence, block);
    }

    juce::AudioProcessorParameter& param (const char* id)
    {
        auto* p = torka::host::findParameter (*plugin, id);
        if (p == nullptr)
            throw std::runtime_error (std::string ("host does not list ") + id);
        return *p;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace torka::test
