// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Distance in representable floats between a and b.
inline std::int64_t ulpDistance (float a, float b)
{
    const auto ordered = [] (float f)
    {
        std::int32_t i;
        std::memcpy (&i, &f, sizeof i);
        return i < 0 ? (std::int64_t) INT32_MIN - i : (std::int64_t) i;
    };
    return std::llabs (ordered (a) - ordered (b));
}
