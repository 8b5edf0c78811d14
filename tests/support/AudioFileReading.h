// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace torka::test
{
// An audio file as JUCE's own readers see it (not torka's code): what tests compare the
// files that torka and the hosts write against.
struct Audio
{
    juce::AudioBuffer<float> samples; // empty when the file cannot be read
    double rate = 0;
    int bits = 0;
    juce::String format;
};

inline Audio readAudio (const juce::File& file)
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
} // namespace torka::test
