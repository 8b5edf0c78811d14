// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// JUCE has no CLAP hosting: a CLAP plug-in as a JUCE AudioPluginInstance, driven through
// its C interface as CLAP hosts drive it (the JUCE message thread is CLAP's main thread),
// so that the demo host and the validator put TORKA.clap through what they put the
// other formats through.
namespace torka::host
{
struct ClapLoad
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::String error;
};

// The first plug-in of a .clap file. Call on the message thread.
ClapLoad loadClap (const juce::File& file, double sampleRate, int blockSize);
} // namespace torka::host
