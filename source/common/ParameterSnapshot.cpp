// SPDX-License-Identifier: GPL-3.0-or-later
#include "ParameterSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace hoa::parameters
{
float valueOf (const juce::AudioParameterFloat* parameter) noexcept
{
    // A default-constructed snapshot holds null pointers, so the test must come before get().
    return parameter != nullptr ? parameter->get() : 0.0f;
}

bool valueOf (const juce::AudioParameterBool* parameter) noexcept
{
    // && short-circuits, so get() is not reached on null; a missing bypass reads as off.
    return parameter != nullptr && parameter->get();
}
} // namespace hoa::parameters
