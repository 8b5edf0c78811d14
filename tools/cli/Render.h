// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Settings.h"

#include <functional>

// The offline renderer behind torka render: the same processor that hosts run, fed a
// file block by block.
namespace torka::cli
{
// Silence run through the processor before the audio, so that every control ramp has
// settled (the longest, the bypass fade and the Air fade-in, take 20 ms) and the file
// starts exactly as the settings say.
constexpr double primingSeconds = 0.1;

struct RenderOptions
{
    juce::File input, output;
    ParameterValues parameters;
    int blockSize = 512;
    int bitsPerSample = 0;                               // 0: as the input
    std::function<void (juce::int64 samples)> progress; // samples written so far; may be empty
};

struct RenderSummary
{
    double sampleRate = 0.0;
    int numChannels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::int64 numSamples = 0;
    float inputPeak = 0.0f, outputPeak = 0.0f;
    double inputLufs = 0.0, outputLufs = 0.0;
    int latency = 0;
    double seconds = 0.0;
    juce::StringArray notes; // things the user should know about a render that succeeded
};

// Checks that can be made before any work: output format, folder, not the input itself.
// Returns an error message, or an empty string.
juce::String checkOutput (const juce::File& input, const juce::File& output);

// Renders options.input into options.output. Returns an error message, or an empty
// string once the output is complete. Stops early, writing nothing, when interrupted.
juce::String render (const RenderOptions&, RenderSummary&);
} // namespace torka::cli
