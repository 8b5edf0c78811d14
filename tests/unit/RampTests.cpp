// SPDX-License-Identifier: GPL-3.0-or-later
// The controls' ramps: JUCE's smoothing timing, and a block's values, skips and spans
// exactly the values one step at a time gives.

#include "dsp/BlockRamps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using hoa::dsp::Ramp;

namespace
{
// A ramp of `steps` steps from `from` to `to`, `taken` steps on.
Ramp rampFrom (int steps, float from, float to, int taken)
{
    Ramp r (from);
    r.reset (steps);
    r.setTargetValue (to);
    for (int i = 0; i < taken; ++i)
        r.getNextValue();
    return r;
}

struct Case
{
    const char* what;
    int steps;
    float from, to;
    int taken; // steps already taken before the block
    size_t n;  // the block
};

const Case cases[] = {
    { "rising, the block well inside the ramp", 960, 0.0f, 0.75f, 10, 256 },
    { "falling, the block well inside the ramp", 3840, 1.5f, 0.1f, 1000, 1024 },
    { "the ramp ends inside the block", 300, -2.0f, 3.0f, 200, 256 },
    { "the ramp ends on the block's last sample", 300, 0.2f, 0.9f, 44, 256 },
    { "the ramp ends on the block's second last sample", 300, 0.2f, 0.9f, 45, 256 },
    { "one sample", 50, 1.0f, 0.0f, 7, 1 },
    { "one step left", 50, 1.0f, 0.0f, 49, 8 },
    { "settled", 50, 0.3f, 0.6f, 80, 64 },
    { "a ramp of one step", 1, 0.0f, 1.0f, 0, 4 },
    { "no ramp: the target at once", 0, 0.0f, 1.0f, 0, 4 },
    { "a long ramp far on", 40000, -100.0f, 100.0f, 30000, 1024 },
};

std::vector<float> oneByOne (Ramp r, size_t n)
{
    std::vector<float> v (n);
    for (auto& x : v)
        x = r.getNextValue();
    return v;
}
} // namespace

TEST (Ramps, ABlocksValuesSkipsAndSpansAreTheStepByStepValues)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto start = rampFrom (c.steps, c.from, c.to, c.taken);
        const auto expected = oneByOne (start, c.n);
        auto stepped = start;
        for (size_t i = 0; i < c.n; ++i)
            stepped.getNextValue();

        auto filled = start;
        std::vector<float> values (c.n, -1.0f);
        filled.fill (values.data(), c.n);
        EXPECT_EQ (values, expected);
        EXPECT_TRUE (hoa::dsp::sameState (filled, stepped)) << "fill leaves the ramp where the steps leave it";

        for (size_t i = 0; i < c.n; ++i)
            ASSERT_EQ (start.ahead ((int) i + 1), expected[i]) << i;

        auto skipped = start;
        skipped.skip (c.n);
        EXPECT_TRUE (hoa::dsp::sameState (skipped, stepped)) << "skip leaves the ramp where the steps leave it";

        auto spanned = start;
        const auto span = hoa::dsp::stepThrough (spanned, c.n);
        EXPECT_EQ (span.lowest, *std::min_element (expected.begin(), expected.end()));
        EXPECT_EQ (span.highest, *std::max_element (expected.begin(), expected.end()));
        EXPECT_EQ (span.last, expected.back());
        EXPECT_TRUE (hoa::dsp::sameState (spanned, stepped));
    }
}

// The ramps replace juce::SmoothedValue: the same number of steps, the same target at the
// same step, a restart from where a ramp stands, and values within rounding of JUCE's.
TEST (Ramps, KeepJuceSmoothingsTimingAndValues)
{
    struct Move
    {
        int at; // a new target after this many steps
        float target;
    };
    const std::vector<Move> moves = { { 0, 1.0f }, { 500, -0.5f }, { 2100, -0.5f }, { 2200, 0.25f }, { 2201, 0.3f }, { 6000, 0.0f } };

    Ramp ours (0.1f);
    juce::SmoothedValue<float> juces (0.1f);
    ours.reset (48000.0, 0.02);
    juces.reset (48000.0, 0.02);
    size_t next = 0;
    for (int i = 0; i < 8000; ++i)
    {
        for (; next < moves.size() && moves[next].at == i; ++next)
        {
            ours.setTargetValue (moves[next].target);
            juces.setTargetValue (moves[next].target);
        }
        ASSERT_EQ (ours.isSmoothing(), juces.isSmoothing()) << i;
        ASSERT_EQ (ours.getTargetValue(), juces.getTargetValue()) << i;
        const auto a = ours.getNextValue();
        const auto b = juces.getNextValue();
        ASSERT_NEAR (a, b, 1.0e-5f) << i;
        if (! juces.isSmoothing())
        {
            ASSERT_EQ (a, b) << "settled on the target itself, step " << i;
        }
    }
}
