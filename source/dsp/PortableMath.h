// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

// The exponential, powers of ten and the tangent for the values the sound depends on
// (gains from decibels, filter and detector coefficients), built only from IEEE additions,
// multiplications, divisions and conversions. The C library's versions are not the same
// on every processor (glibc picks FMA variants at load time on x86-64, and aarch64 has
// its own), so a sound computed with them could change in its last bits from one machine
// to the next; these give the same bits everywhere (the build turns FMA contraction off).
// They work in double precision with the last steps carried in two doubles, within one
// unit in the last place of a double, so a float made from them is the correctly rounded
// one but in the rarest ties (the tests measure both).
namespace hoa::dsp::portable
{
namespace detail
{
    // A value carried as an unevaluated sum hi + lo with |lo| <= half an ulp of hi.
    struct Pair
    {
        double hi, lo;
    };

    // a + b exactly, when |a| >= |b| or a is 0.
    inline Pair fastTwoSum (double a, double b)
    {
        const auto s = a + b;
        return { s, b - (s - a) };
    }

    // a + b exactly, whatever their sizes.
    inline Pair twoSum (double a, double b)
    {
        const auto s = a + b;
        const auto bb = s - a;
        return { s, (a - (s - bb)) + (b - bb) };
    }

    // a * b exactly (Dekker: each factor split into two halves of 26 bits), for |a|, |b| < 2^996.
    inline Pair twoProduct (double a, double b)
    {
        constexpr double splitter = 134217729.0; // 2^27 + 1
        const auto split = [] (double v)
        {
            const auto t = splitter * v;
            const auto high = t - (t - v);
            return Pair { high, v - high };
        };
        const auto p = a * b;
        const auto [ah, al] = split (a);
        const auto [bh, bl] = split (b);
        return { p, ((ah * bh - p) + ah * bl + al * bh) + al * bl };
    }

    // (a.hi + a.lo) / (b.hi + b.lo), rounded once more to a double.
    inline double divide (Pair a, Pair b)
    {
        const auto q = a.hi / b.hi;
        const auto p = twoProduct (q, b.hi);
        const auto remainder = ((a.hi - p.hi) - p.lo) + a.lo - q * b.lo;
        return q + remainder / b.hi;
    }

    // 2^k for -1022 <= k <= 1023, from its bits.
    inline double powerOfTwo (int k)
    {
        const auto bits = (std::uint64_t) (k + 1023) << 52;
        double d;
        std::memcpy (&d, &bits, sizeof d);
        return d;
    }

    // The integer nearest to v (halves away from zero), for |v| < 2^62.
    inline double nearestInteger (double v)
    {
        return (double) (std::int64_t) (v < 0.0 ? v - 0.5 : v + 0.5);
    }

    // e^(hi + lo), lo a small correction to hi.
    inline double exp (double hi, double lo)
    {
        if (hi != hi)
            return hi;
        if (hi > 709.8)
            return std::numeric_limits<double>::infinity();
        if (hi < -745.2)
            return 0.0;

        // hi + lo = k ln2 + r, |r| <= ln2 / 2: ln2's leading part has 32 bits, so k times
        // it is exact, and so is its subtraction from hi.
        constexpr double ln2Lead = 6.93147180369123816490e-01;
        constexpr double ln2Tail = 1.90821492927058770002e-10;
        constexpr double inverseLn2 = 1.44269504088896338700e+00;
        const auto k = nearestInteger (hi * inverseLn2);
        const auto r = ((hi - k * ln2Lead) - k * ln2Tail) + lo;

        // e^r = 1 + r + r^2 (1/2! + r/3! + ... + r^12/14!): the last term is below 2^-56.
        constexpr double c[] = { 1.0 / 2.0, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0, 1.0 / 5040.0,
                                 1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0,
                                 1.0 / 479001600.0, 1.0 / 6227020800.0, 1.0 / 87178291200.0 };
        auto q = c[12];
        for (int i = 11; i >= 0; --i)
            q = q * r + c[i];
        const auto head = fastTwoSum (1.0, r);
        const auto value = head.hi + (head.lo + r * r * q);

        const auto n = (int) k;
        if (n < -1021)
            return value * powerOfTwo (n + 1000) * powerOfTwo (-1000);
        if (n > 1023)
            return value * powerOfTwo (n - 1) * 2.0;
        return value * powerOfTwo (n);
    }
} // namespace detail

// e^x.
inline double exp (double x) { return detail::exp (x, 0.0); }

inline float exp (float x) { return (float) exp ((double) x); }

// 10^x, with x ln10 carried in two doubles.
inline double exp10 (double x)
{
    constexpr double ln10Lead = 2.30258509299404590109e+00; // ln10 rounded to a double
    constexpr double ln10Tail = -2.17075622338224935e-16;   // ln10 less ln10Lead
    const auto product = detail::twoProduct (x, ln10Lead);
    return detail::exp (product.hi, product.lo + x * ln10Tail);
}

inline float exp10 (float x) { return (float) exp10 ((double) x); }

// What juce::Decibels::decibelsToGain computes (10^(dB/20), and 0 at -100 dB or below),
// with the same float steps before the power.
inline float decibelsToGain (float decibels, float minusInfinityDb = -100.0f)
{
    return decibels > minusInfinityDb ? exp10 (decibels * 0.05f) : 0.0f;
}

// tan x, for |x| < 2^19 pi/2 (beyond it the reduction loses bits; from 2^30 on, and for
// infinities and NaN, the result is NaN).
inline double tan (double x)
{
    using namespace detail;
    if (! (x < 1073741824.0 && x > -1073741824.0))
        return std::numeric_limits<double>::quiet_NaN();

    // x = k pi/2 + r, |r| <= pi/4, r in two doubles: pi/2 in three parts of 33 bits, so
    // that k times each is exact, and a tail.
    constexpr double twoOverPi = 6.36619772367581382433e-01;
    constexpr double pio2Part1 = 1.57079632673412561417e+00;
    constexpr double pio2Part2 = 6.07710050630396597660e-11;
    constexpr double pio2Part3 = 2.02226624871116645580e-21;
    constexpr double pio2Tail = 8.47842766036889956997e-32;
    const auto k = nearestInteger (x * twoOverPi);
    const auto reduced = twoSum (x - k * pio2Part1, -(k * pio2Part2));
    const auto r = reduced.hi;
    const auto rTail = reduced.lo - k * pio2Part3 - k * pio2Tail;

    // sin r and cos r by their series (the last terms below 2^-60 for |r| <= pi/4), each
    // kept in two doubles, with r's tail added to first order.
    const auto z = r * r;
    constexpr double s[] = { -1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0, -1.0 / 39916800.0,
                             1.0 / 6227020800.0, -1.0 / 1307674368000.0, 1.0 / 355687428096000.0,
                             -1.0 / 121645100408832000.0, 1.0 / 51090942171709440000.0 };
    constexpr double c[] = { 1.0 / 24.0, -1.0 / 720.0, 1.0 / 40320.0, -1.0 / 3628800.0, 1.0 / 479001600.0,
                             -1.0 / 87178291200.0, 1.0 / 20922789888000.0, -1.0 / 6402373705728000.0,
                             1.0 / 2432902008176640000.0 };
    auto sinTail = s[9];
    for (int i = 8; i >= 0; --i)
        sinTail = sinTail * z + s[i];
    auto cosTail = c[8];
    for (int i = 7; i >= 0; --i)
        cosTail = cosTail * z + c[i];

    const auto sine = fastTwoSum (r, r * z * sinTail + rTail);
    const auto square = twoProduct (r, r);
    const auto cosHead = twoSum (1.0, -0.5 * square.hi);
    const auto cosine = fastTwoSum (cosHead.hi, cosHead.lo - 0.5 * square.lo + z * z * cosTail - rTail * r);

    // tan(r + pi/2) = -cos r / sin r.
    const auto odd = ((std::int64_t) k & 1) != 0;
    return odd ? -divide (cosine, sine) : divide (sine, cosine);
}
} // namespace hoa::dsp::portable
