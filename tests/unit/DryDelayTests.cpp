// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/DryDelay.h"
#include "Signals.h"

#include <gtest/gtest.h>

// The block-wise delay against the plain definition, y[i] = x[i - delay], over blocks
// shorter, as long as and longer than the delay, including single samples.
TEST (DryDelay, GivesEachSampleExactlyTheDelayLater)
{
    for (const auto delay : { 0, 1, 4, 5, 300, hoa::dsp::DryDelay::longestDelay })
    {
        SCOPED_TRACE ("delay " + juce::String (delay));
        hoa::dsp::DryDelay line;
        line.prepare (2, delay);

        // The seed follows the delay, so each delay gets its own noise, repeatable from run to
        // run.
        const auto input = torka::test::noise (20000, 2, 1.0f, delay + 1);
        auto output = input;
        juce::Random random (delay);
        for (int start = 0; start < output.getNumSamples();)
        {
            // Sizes sit on either side of the delay: for 300 they are 1, 300, 301, 299 or a random
            // length up to 5000. A delay of 0 puts a 0 in the list, which the clamp below raises
            // to 1.
            const int sizes[] = { 1, delay, delay + 1, juce::jmax (1, delay - 1), 1 + random.nextInt (5000) };
            const auto n = juce::jmin (output.getNumSamples() - start, juce::jmax (1, sizes[random.nextInt (5)]));
            // Both channels take the same stretch before start moves on, since each needs its
            // samples in unbroken order.
            for (size_t c = 0; c < 2; ++c)
                line.process (c, output.getWritePointer ((int) c, start), (size_t) n);
            start += n;
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), i < delay ? 0.0f : input.getSample (c, i - delay)) << "channel " << c << " sample " << i;
    }
}

TEST (DryDelay, HoldsBackNoMoreThanTheLongestDelayAndStartsAfreshWhenReset)
{
    hoa::dsp::DryDelay line;
    line.prepare (1, 100000);
    EXPECT_EQ (line.getDelay(), hoa::dsp::DryDelay::longestDelay);

    line.prepare (1, 3);
    float a[] = { 1, 2, 3, 4, 5 };
    line.process (0, a, 5);
    line.reset();
    // The first block left 3, 4 and 5 held back. Without the reset they would come out here ahead
    // of the 6, in place of the three zeros.
    float b[] = { 6, 7, 8, 9 };
    line.process (0, b, 4);
    EXPECT_EQ (std::vector<float> (b, b + 4), (std::vector<float> { 0, 0, 0, 6 }));
}
