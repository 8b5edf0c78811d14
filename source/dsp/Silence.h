// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// Digital silence and states at rest, tested on the bits: -0 is not +0 here, as a chain
// that runs on -0 may give -0 where one that skipped would give +0.
namespace hoa::dsp
{
template <typename T>
bool allZeroBits (const T* values, size_t n)
{
    static_assert (sizeof (T) == 4 || sizeof (T) == 8);
    using Bits = std::conditional_t<sizeof (T) == 4, std::uint32_t, std::uint64_t>;
    Bits any = 0;
    for (size_t i = 0; i < n; ++i)
    {
        Bits b;
        std::memcpy (&b, values + i, sizeof (T));
        any |= b;
    }
    return any == 0;
}

template <typename T>
bool allZeroBits (const std::vector<T>& values)
{
    return allZeroBits (values.data(), values.size());
}

// States whose magnitude is at most threshold become +0, so that decays end in true
// silence instead of lingering (or sticking) just off zero.
template <typename T>
void snapToZero (std::vector<T>& states, T threshold)
{
    for (auto& v : states)
        if (! (v < -threshold || v > threshold))
            v = T (0);
}
} // namespace hoa::dsp
