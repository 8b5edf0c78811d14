// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The CLAP's parameter ids: hosts store automation and sessions by them, so once
// released an id never changes or moves to another parameter. A new parameter takes a
// new id. No JUCE: the CLAP test host reads them too.

#include "common/ParameterTable.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace hoa::clap
{
struct ParameterId
{
    std::string_view parameter; // the parameter table's ID
    uint32_t id;
};

inline constexpr std::array<ParameterId, parameters::table.size()> parameterIds { {
    { parameters::ids::input, 1 },
    { parameters::ids::weight, 2 },
    { parameters::ids::ignite, 3 },
    { parameters::ids::punch, 4 },
    { parameters::ids::output, 5 },
    { parameters::ids::air, 6 },
    { parameters::ids::heat, 7 },
    { parameters::ids::bypass, 8 },
} };

// The table's row of a CLAP id, or -1.
constexpr int rowOfId (uint32_t id)
{
    for (size_t i = 0; i < parameters::table.size(); ++i)
        for (const auto& p : parameterIds)
            if (p.id == id && p.parameter == parameters::table[i].id)
                return (int) i;
    return -1;
}

// The CLAP id of the table's row.
constexpr uint32_t idOfRow (size_t row)
{
    for (const auto& p : parameterIds)
        if (p.parameter == parameters::table[row].id)
            return p.id;
    return 0;
}

// The plug-in's id: the reverse of the LV2 URI's domain, then its name.
inline constexpr const char* pluginId = "audio.hollowoak.torka";
} // namespace hoa::clap
