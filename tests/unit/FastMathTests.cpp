// SPDX-License-Identifier: GPL-3.0-or-later
#include "FloatDistance.h"
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Sweeps each fast function over a range of inputs and bounds how far its results stray from the
// double-precision library result rounded to float. A range is walked in even or logarithmic
// steps, and the sweep hands back the largest distance in ulps along with the input that caused
// it. A second test checks odd symmetry and points that must come out exact, which a bound in ulps
// alone would not guarantee.
struct Range { float low, high; bool logarithmic; };

template <typename Fast, typename Exact>
std::int64_t worstUlp (Fast fast, Exact exact, Range r, float& worstAt)
{
    std::int64_t worst = 0;
    constexpr int steps = 400000;
    for (int k = 0; k <= steps; ++k)
    {
        const auto f = (double) k / steps;
        // Logarithmic spacing gives every decade an equal share of the steps and needs low above
        // zero. From 1e-30 to 1e30 the midpoint f = 0.5 lands near 1, whereas even steps would be
        // 2.5e24 apart and skip nearly all small inputs.
        const auto x = r.logarithmic ? (float) std::exp (std::log ((double) r.low) + (std::log ((double) r.high) - std::log ((double) r.low)) * f)
                                     : (float) (r.low + (r.high - r.low) * f);
        // The reference takes x after its rounding to float, so that rounding is not counted as an
        // error of the fast function.
        const auto d = ulpDistance (fast (x), (float) exact ((double) x));
        if (d > worst)
        {
            worst = d;
            worstAt = x;
        }
    }
    return worst;
}
} // namespace

TEST (FastMath, StaysWithinThreeUlpOfTheCorrectlyRoundedResult)
{
    using namespace hoa::dsp;
    struct Case { const char* name; float (*fast) (float); double (*exact) (double); Range range; std::int64_t maximum; };
    const Case cases[] = {
        { "atan, -100...100", fast::atan, [] (double x) { return std::atan (x); }, { -100.0f, 100.0f, false }, 3 },
        { "atan, 1e-30...1e30", fast::atan, [] (double x) { return std::atan (x); }, { 1.0e-30f, 1.0e30f, true }, 3 },
        { "atan, around the reductions", fast::atan, [] (double x) { return std::atan (x); }, { 0.40f, 2.45f, false }, 3 },
        { "tanh, -20...20", fast::tanh, [] (double x) { return std::tanh (x); }, { -20.0f, 20.0f, false }, 2 },
        { "tanh, 1e-30...20", fast::tanh, [] (double x) { return std::tanh (x); }, { 1.0e-30f, 20.0f, true }, 2 },
        { "log10, 1e-30...1e30", fast::log10, [] (double x) { return std::log10 (x); }, { 1.0e-30f, 1.0e30f, true }, 2 },
        { "log10, 0.5...2", fast::log10, [] (double x) { return std::log10 (x); }, { 0.5f, 2.0f, false }, 2 },
    };

    for (const auto& c : cases)
    {
        float at = 0.0f;
        EXPECT_LE (worstUlp (c.fast, c.exact, c.range, at), c.maximum) << c.name << ", worst at " << at;
    }
}

TEST (FastMath, KeepsSymmetryAndExactPoints)
{
    using namespace hoa::dsp;
    for (const auto x : { 0.001f, 0.3f, 1.0f, 2.0f, 7.5f, 1000.0f })
    {
        EXPECT_EQ (fast::atan (-x), -fast::atan (x)) << x;
        EXPECT_EQ (fast::tanh (-x), -fast::tanh (x)) << x;
    }
    EXPECT_EQ (fast::atan (0.0f), 0.0f);
    EXPECT_EQ (fast::tanh (0.0f), 0.0f);
    // This lies beyond the swept -20 to 20: the true value is so close to 1 that it rounds to
    // exactly 1.0f.
    EXPECT_EQ (fast::tanh (50.0f), 1.0f);
    EXPECT_EQ (fast::log10 (1.0f), 0.0f);
    EXPECT_EQ (fast::log10 (1000.0f), 3.0f);
}
