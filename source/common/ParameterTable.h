// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string_view>

// The eight parameters, in the order the processor registers them, with everything hosts,
// saved states and preset files rely on. The processor's layout and snapshot, `torka
// info`, the host validator and the tests' reference chain all read it from here; only
// the parameter tests keep a hand-written copy, to hold this one to. No JUCE: tools built
// on JUCE as a host read it too.
namespace hoa::parameters
{
struct ParameterInfo
{
    std::string_view id;   // what states, presets and hosts' automation key values by
    std::string_view name; // what hosts show
    float minimum, maximum, step, defaultValue;
    bool isSwitch;         // off or on: the range is 0 to 1
    std::string_view unit; // what a real value means
};

namespace ids
{
    inline constexpr std::string_view input { "inputID" };
    inline constexpr std::string_view weight { "bodyID" };
    inline constexpr std::string_view ignite { "mainID" };
    inline constexpr std::string_view punch { "punchID" };
    inline constexpr std::string_view output { "outputID" };
    inline constexpr std::string_view air { "air1ID" };
    inline constexpr std::string_view heat { "clipDrive1ID" };
    inline constexpr std::string_view bypass { "bypassID" };
} // namespace ids

inline constexpr std::array<ParameterInfo, 8> table { {
    { ids::input,  "Input",  -30.0f,  20.0f, 0.01f, 0.0f, false, "dB of input gain" },
    { ids::weight, "Weight",   0.0f, 100.0f, 0.01f, 0.0f, false, "amount" },
    { ids::ignite, "Ignite",   0.0f, 100.0f, 0.01f, 0.0f, false, "amount" },
    { ids::punch,  "Punch",    0.0f,   1.0f, 0.01f, 0.0f, false, "amount" },
    { ids::output, "Output", -30.0f,  20.0f, 0.01f, 0.0f, false, "dB of output gain" },
    { ids::air,    "Air",      0.0f,  10.0f, 0.01f, 0.0f, false, "amount" },
    { ids::heat,   "Heat",     0.0f,  30.0f, 0.01f, 0.0f, false, "dB of drive" },
    { ids::bypass, "Bypass",   0.0f,   1.0f, 1.0f,  0.0f, true,  "off or on" },
} };

// The symbol of the parameter's LV2 control port: its ID without the trailing "ID", case
// kept ("clipDrive1ID" is "clipDrive1"). Sessions and scripts refer to ports by it.
constexpr std::string_view lv2Symbol (std::string_view id)
{
    return id.size() > 2 && id.substr (id.size() - 2) == "ID" ? id.substr (0, id.size() - 2) : id;
}

// The row of an ID, or null when no parameter has it.
constexpr const ParameterInfo* find (std::string_view id)
{
    for (const auto& p : table)
        if (p.id == id)
            return &p;
    return nullptr;
}
} // namespace hoa::parameters
