// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fuzzers feed, shared with the regression test that replays every input a
// fuzzer ever found: a state blob into setStateInformation, and a preset document
// through the loader. Each returns false when an invariant breaks.

#include "PluginProcessor.h"
#include "PresetLibrary.h"
#include "PresetManager.h"

#include <cmath>

namespace torka::fuzz
{
// A NaN that reached a parameter would read back as NaN (a parameter clamps any number
// into its range, but not that).
inline bool parametersFinite (PluginProcessor& p)
{
    for (auto* param : p.getParameters())
        if (! std::isfinite (param->getValue()))
            return false;
    return true;
}

// The state p saves restores to itself byte for byte, in p and in a new instance.
inline bool stateReadsBack (PluginProcessor& p)
{
    juce::MemoryBlock saved, again, elsewhere;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    p.getStateInformation (again);

    PluginProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    fresh.getStateInformation (elsewhere);
    return saved == again && saved == elsewhere;
}

// Any blob: nothing crashes, parameters stay finite, and a state saved afterwards restores
// to itself byte for byte. The blob goes in twice, the second time over the state it left,
// which is rarely the default one.
inline bool runStateInput (PluginProcessor& p, const void* data, size_t size)
{
    const auto sizeInBytes = (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max());

    for (int pass = 0; pass < 2; ++pass)
    {
        p.setStateInformation (data, sizeInBytes);
        if (! parametersFinite (p) || ! stateReadsBack (p) || ! parametersFinite (p))
            return false;
    }
    return true;
}

// Any bytes as a preset file: nothing crashes, every parameter stays finite, and the
// state they leave reads back.
inline bool runPresetInput (PluginProcessor& p, const void* data, size_t size)
{
    const hoa::PresetManager manager (p.treeState, p.variableTree, "TORKA");
    const auto root = hoa::presets::parseBytes (data, size);
    if (root != nullptr && root->hasTagName ("TORKA"))
        manager.applyXmlParams (root->getFirstChildElement(), {});
    return parametersFinite (p) && stateReadsBack (p);
}
} // namespace torka::fuzz
