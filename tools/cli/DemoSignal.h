#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace torka::cli
{
// A short stereo demo to render: a drum pattern, a bass line and a chord pad, peaking
// about -7 dBFS as a mix would arrive for mastering. The same every time.
juce::AudioBuffer<float> demoSignal (double sampleRate, double seconds);
} // namespace torka::cli
