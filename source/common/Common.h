// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ParameterSnapshot.h"
#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Strings shared by the processor, the presets and the editor. Saved states and
// preset files key parameter values by the ID strings, so they must never change.
// The parameters themselves are described once, in ParameterTable.h.
namespace hoa
{
namespace parameters
{
    // The ID and name strings of the parameter table, as the JUCE strings the processor,
    // the presets and the editor pass around.
    inline juce::String idOf (std::string_view id) { return juce::String (id.data(), id.size()); }
    inline juce::String nameOf (std::string_view id) { const auto* p = find (id); return juce::String (p->name.data(), p->name.size()); }

    inline const juce::String inputID  = idOf (ids::input);
    inline const juce::String weightID = idOf (ids::weight);
    inline const juce::String igniteID = idOf (ids::ignite);
    inline const juce::String punchID  = idOf (ids::punch);
    inline const juce::String airID    = idOf (ids::air);
    inline const juce::String outputID = idOf (ids::output);
    inline const juce::String heatID   = idOf (ids::heat);
    inline const juce::String bypassID = idOf (ids::bypass);

    inline const juce::String inputName  = nameOf (ids::input);
    inline const juce::String weightName = nameOf (ids::weight);
    inline const juce::String igniteName = nameOf (ids::ignite);
    inline const juce::String punchName  = nameOf (ids::punch);
    inline const juce::String airName    = nameOf (ids::air);
    inline const juce::String outputName = nameOf (ids::output);
    inline const juce::String heightName = nameOf (ids::heat);
    inline const juce::String bypassName = nameOf (ids::bypass);
} // namespace parameters

namespace TreeItems
{
    inline const juce::String presetFolder { "presetFolder" };
    inline const juce::String currentPreset { "currentPreset" };
} // namespace TreeItems

namespace Globals
{
    inline const juce::String company { "HollowOakAudio/" };
    inline const juce::String productName { "TORKA" };
} // namespace Globals
} // namespace hoa
