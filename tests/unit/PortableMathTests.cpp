// SPDX-License-Identifier: GPL-3.0-or-later
#include "FloatDistance.h"
#include "dsp/PortableMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <vector>
#include <algorithm>

// The portable functions against long double (the C library's, which has 11 more bits
// than a double on x86-64 and 60 more on aarch64): over the ranges the sound uses and
// beyond, a double result within 1 ulp and a float result the correctly rounded one.
namespace
{
using hoa::dsp::portable::decibelsToGain;
namespace portable = hoa::dsp::portable;

// |a - exact| in ulps of the double nearest to exact.
long double doubleUlps (double a, long double exact)
{
    const auto nearest = std::fabs ((double) exact);
    const auto ulp = std::nextafter (nearest, INFINITY) - nearest;
    return std::fabs ((long double) a - exact) / (long double) ulp;
}

struct Range { const char* name; double low, high; };

// Calls fn with n + 1 points spread evenly over the range, ends included.
template <typename Fn>
void across (Range r, Fn&& fn, int n = 200000)
{
    for (int k = 0; k <= n; ++k)
        fn (r.low + (r.high - r.low) * (double) k / n);
}
} // namespace

TEST (PortableMath, DoubleResultsWithinOneUlp)
{
    struct Case { Range range; std::function<double (double)> ours; std::function<long double (long double)> exact; };
    const auto exp = [] (double x) { return portable::exp (x); };
    const auto exp10 = [] (double x) { return portable::exp10 (x); };
    const auto tan = [] (double x) { return portable::tan (x); };
    const auto expl = [] (long double x) { return std::exp (x); };
    const auto exp10l = [] (long double x) { return std::pow (10.0L, x); };
    const auto tanl = [] (long double x) { return std::tan (x); };
    const Case cases[] = {
        { { "exp, detector and punch coefficients: -0.1...0", -0.1, 0.0 }, exp, expl },
        { { "exp, -20...20", -20.0, 20.0 }, exp, expl },
        { { "exp, -700...700", -700.0, 700.0 }, exp, expl },
        { { "exp10, the shelf's gains: 0...0.1", 0.0, 0.1 }, exp10, exp10l },
        { { "exp10, +-100 dB as 0.05 dB: -5...5", -5.0, 5.0 }, exp10, exp10l },
        { { "exp10, -300...300", -300.0, 300.0 }, exp10, exp10l },
        { { "tan, filter corners: 0...0.49 pi", 0.0, 0.49 * 3.141592653589793 }, tan, tanl },
        { { "tan, -pi...pi", -3.14159, 3.14159 }, tan, tanl },
        { { "tan, -1000...1000", -1000.0, 1000.0 }, tan, tanl },
    };

    for (const auto& c : cases)
    {
        long double worst = 0.0L;
        double worstAt = 0.0;
        across (c.range, [&] (double x)
        {
            const auto e = doubleUlps (c.ours (x), c.exact ((long double) x));
            if (e > worst)
                worst = e, worstAt = x;
        });
        std::cout << c.range.name << ": worst " << (double) worst << " ulp at " << worstAt << "\n";
        EXPECT_LE (worst, 1.0L) << c.range.name << ", at " << worstAt;
    }
}

TEST (PortableMath, FloatResultsAreCorrectlyRounded)
{
    struct Case { Range range; std::function<float (float)> ours; std::function<long double (float)> exact; };
    const auto gain = [] (float db) { return decibelsToGain (db); };
    const auto gainExact = [] (float db) { return std::pow (10.0L, (long double) (db * 0.05f)); };
    const Case cases[] = {
        { { "decibelsToGain, Input and Output: -30...20 dB", -30.0, 20.0 }, gain, gainExact },
        { { "decibelsToGain, Heat's drive: 0...30 dB", 0.0, 30.0 }, gain, gainExact },
        { { "decibelsToGain, -99.99...100 dB", -99.99, 100.0 }, gain, gainExact },
        { { "exp10, the detector's thresholds: -4...-0.6", -4.0, -0.6 },
          [] (float x) { return portable::exp10 (x); }, [] (float x) { return std::pow (10.0L, (long double) x); } },
        { { "exp, coefficients: -0.1...0", -0.1, 0.0 },
          [] (float x) { return portable::exp (x); }, [] (float x) { return std::exp ((long double) x); } },
        { { "exp, -80...80", -80.0, 80.0 },
          [] (float x) { return portable::exp (x); }, [] (float x) { return std::exp ((long double) x); } },
    };

    for (const auto& c : cases)
    {
        std::int64_t worst = 0;
        float worstAt = 0.0f;
        across (c.range, [&] (double v)
        {
            const auto x = (float) v;
            const auto d = ulpDistance (c.ours (x), (float) c.exact (x));
            if (d > worst)
                worst = d, worstAt = x;
        });
        EXPECT_EQ (worst, 0) << c.range.name << ", at " << worstAt;
    }
}

// Every gain a parameter can ask for (each 0.01 step of Input, Output and Heat, and the
// Air and Weight drives) and every Linkwitz-Riley coefficient the chain can set (each
// Heat step's corner and the fixed corners, at the usual rates and every oversampling
// factor): the float the chain uses is the correctly rounded one.
TEST (PortableMath, EveryGainAndCornerInUseIsCorrectlyRounded)
{
    for (int k = -3000; k <= 3000; ++k)
    {
        const auto db = (float) k * 0.01f;
        for (const auto d : { db, 0.8f * db * 0.1f, 0.4f * db * 0.05f })
        {
            ASSERT_EQ (decibelsToGain (d), (float) std::pow (10.0L, (long double) (d * 0.05f))) << d << " dB";
        }
    }

    const double pi = 3.141592653589793;
    for (const auto rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const auto factor : { 1.0, 2.0, 4.0, 8.0, 16.0 })
        {
            const auto fs = rate * factor;
            std::vector<float> corners { 500.0f, 8000.0f };
            for (int h = 0; h <= 3000; ++h)
            {
                const auto heat = (float) h * 0.01f;
                corners.push_back (std::min (heat * -4000.0f / 30.0f + 20000.0f, 0.49f * (float) fs));
            }
            for (const auto corner : corners)
            {
                    const auto x = pi * corner / fs;
                ASSERT_EQ ((float) portable::tan (x), (float) std::tan ((long double) x)) << corner << " Hz at " << fs;
            }
        }
}

TEST (PortableMath, DecibelsToGainKeepsJucesFloor)
{
    struct Case { float db; float gain; };
    const Case cases[] = {
        { 0.0f, 1.0f }, { 20.0f, 10.0f }, { -20.0f, 0.1f }, { -40.0f, 0.01f },
        { -100.0f, 0.0f }, { -150.0f, 0.0f }, { -std::numeric_limits<float>::infinity(), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (decibelsToGain (c.db), c.gain) << c.db << " dB";
    EXPECT_GT (decibelsToGain (-99.99f), 0.0f);
    EXPECT_EQ (decibelsToGain (-60.0f, -50.0f), 0.0f);
}

TEST (PortableMath, EdgesOfTheRange)
{
    EXPECT_EQ (portable::exp (0.0), 1.0);
    EXPECT_EQ (portable::exp (0.0f), 1.0f);
    EXPECT_EQ (portable::exp10 (0.0), 1.0);
    EXPECT_EQ (portable::tan (0.0), 0.0);
    EXPECT_EQ (portable::exp (1000.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ (portable::exp (-1000.0), 0.0);
    EXPECT_TRUE (std::isnan (portable::exp (std::nan (""))));
    // Below the smallest normal double the result is subnormal, not 0.
    EXPECT_GT (portable::exp (-740.0), 0.0);
    EXPECT_LT (portable::exp (-740.0), 1.0e-320);
    for (const auto x : { 2.0e9, std::numeric_limits<double>::infinity(), std::nan ("") })
        EXPECT_TRUE (std::isnan (portable::tan (x))) << x;
    for (const auto x : { 0.1, 0.7, 1.2, 1.5 })
        EXPECT_EQ (portable::tan (-x), -portable::tan (x)) << x;
}
