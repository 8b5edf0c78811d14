// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The parameter snapshot on its own, for code that reads parameter values and needs
// nothing else of the plug-in shell: the DSP builds on juce_dsp alone.
namespace juce
{
class AudioParameterFloat;
class AudioParameterBool;
} // namespace juce

namespace hoa::parameters
{
// Non-owning view of the parameter objects; the audio thread reads each value
// once per block through it.
struct parameters
{
    juce::AudioParameterFloat* input  = nullptr;
    juce::AudioParameterFloat* weight = nullptr;
    juce::AudioParameterFloat* ignite = nullptr;
    juce::AudioParameterFloat* punch  = nullptr;
    juce::AudioParameterFloat* air    = nullptr;
    juce::AudioParameterFloat* heat   = nullptr;
    juce::AudioParameterFloat* output = nullptr;
    juce::AudioParameterBool*  bypass = nullptr;
};

// A parameter's current value (one atomic load), or 0 / false for a missing one.
float valueOf (const juce::AudioParameterFloat* parameter) noexcept;
bool valueOf (const juce::AudioParameterBool* parameter) noexcept;
} // namespace hoa::parameters
