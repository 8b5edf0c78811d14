// SPDX-License-Identifier: GPL-3.0-or-later
#include "JuceHalfBands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace torka::test;

// The design as the table writes it, to mend the table with.
std::string asTableEntry (float transitionWidth, float stopbandDb, const std::vector<float>& v)
{
    std::string s = "{ " + juce::String (transitionWidth).toStdString() + "f, " + juce::String (stopbandDb).toStdString() + "f, { ";
    char number[64];
    for (auto a : v)
    {
        if (std::isnan (a))
        {
            s += "}, { ";
            continue;
        }
        std::snprintf (number, sizeof number, "%af, ", (double) a);
        s += number;
    }
    return s + "} }";
}

std::int64_t ulpDistance (float a, float b)
{
    std::int32_t i, j;
    std::memcpy (&i, &a, sizeof i);
    std::memcpy (&j, &b, sizeof j);
    return std::llabs ((std::int64_t) i - j);
}
} // namespace

// The table is what JUCE's FilterDesign gives for the same widths and stopbands: to the
// bit on x86-64, where it was written from JUCE's output; elsewhere, where the C library
// that JUCE's design calls may round its last bits otherwise, within 1 ulp.
TEST (HalfBandDesigns, AreJucesDesigns)
{
   #if defined(__x86_64__)
    constexpr std::int64_t allowed = 0;
   #else
    constexpr std::int64_t allowed = 1;
   #endif

    for (size_t n = 0; n < hoa::dsp::halfBandDesigns.size(); ++n)
        for (const auto* design : { &hoa::dsp::halfBandDesigns[n].up, &hoa::dsp::halfBandDesigns[n].down })
        {
            const auto theirs = jucesHalfBandDesign (design->transitionWidth, design->stopbandDb);
            const auto ours = tableHalfBandDesign (*design);
            SCOPED_TRACE ("stage " + std::to_string (n) + (design == &hoa::dsp::halfBandDesigns[n].up ? ", up" : ", down")
                          + "; JUCE: " + asTableEntry (design->transitionWidth, design->stopbandDb, theirs));
            ASSERT_EQ (ours.size(), theirs.size());
            for (size_t k = 0; k < ours.size(); ++k)
            {
                EXPECT_EQ (std::isnan (ours[k]), std::isnan (theirs[k])) << k;
                if (! std::isnan (ours[k]) && ! std::isnan (theirs[k]))
                {
                    EXPECT_LE (ulpDistance (ours[k], theirs[k]), allowed) << k;
                }
            }
        }
}

// The oversampler's stages use JUCE's maximum-quality parameters: the first stage with
// half the transition width of the later ones, each later one 10 dB less deep.
TEST (HalfBandDesigns, FollowJucesMaximumQualityStages)
{
    for (size_t n = 0; n < hoa::dsp::halfBandDesigns.size(); ++n)
    {
        const auto first = n == 0 ? 0.5f : 1.0f;
        const auto& d = hoa::dsp::halfBandDesigns[n];
        EXPECT_EQ (d.up.transitionWidth, 0.10f * first) << n;
        EXPECT_EQ (d.up.stopbandDb, -90.0f + 10.0f * (float) n) << n;
        EXPECT_EQ (d.down.transitionWidth, 0.12f * first) << n;
        EXPECT_EQ (d.down.stopbandDb, -75.0f + 10.0f * (float) n) << n;
    }
}
