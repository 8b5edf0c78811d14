// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// One sample of one or two channels as a single value, so that a recursive filter steps
// both channels of a stereo block with one instruction per operation: its speed is
// bound by the latency of its own recursion, so two channels side by side cost what one
// does. Each lane does exactly the scalar arithmetic, so the results are bit for bit
// those of running the channels one after the other.
// Functions whose loops the compiler vectorises over samples are compiled twice, for
// plain x86-64 (SSE2) and for AVX2, and the loader picks the one the processor runs
// (function multiversioning): twice as many samples per instruction where AVX2 exists,
// and a plug-in that still loads on any x86-64 host. Every lane does the same IEEE
// arithmetic in both (no FMA, which would round differently), so the results match to
// the bit. (GCC only: Clang cannot yet clone function templates.)
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) && ! defined(HOA_DSP_PORTABLE_LANES)
 #define HOA_DSP_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
 #define HOA_DSP_VECTOR_CLONES
#endif

namespace hoa::dsp
{
#if (defined(__GNUC__) || defined(__clang__)) && ! defined(HOA_DSP_PORTABLE_LANES)
// One SSE (or NEON) register: the left channel in lane 0, the right in lane 1, the upper
// lanes idle.
using FloatPair = float __attribute__ ((vector_size (16)));
using DoublePair = double __attribute__ ((vector_size (16)));
#else
// The same arithmetic written out per lane, for compilers without vector extensions.
template <typename T, size_t lanes>
struct PairOf
{
    T v[lanes] {};

    T operator[] (size_t i) const { return v[i]; }
    T& operator[] (size_t i) { return v[i]; }

    template <typename Op>
    static PairOf map (PairOf a, PairOf b, Op op)
    {
        PairOf r;
        for (size_t i = 0; i < lanes; ++i)
            r.v[i] = op (a.v[i], b.v[i]);
        return r;
    }

    static PairOf all (T x)
    {
        PairOf r;
        for (auto& e : r.v)
            e = x;
        return r;
    }

    friend PairOf operator+ (PairOf a, PairOf b) { return map (a, b, [] (T x, T y) { return x + y; }); }
    friend PairOf operator- (PairOf a, PairOf b) { return map (a, b, [] (T x, T y) { return x - y; }); }
    friend PairOf operator* (PairOf a, PairOf b) { return map (a, b, [] (T x, T y) { return x * y; }); }
    friend PairOf operator* (T a, PairOf b) { return all (a) * b; }
    friend PairOf operator* (PairOf a, T b) { return a * all (b); }
    friend PairOf operator+ (PairOf a, T b) { return a + all (b); }
    friend PairOf operator- (T a, PairOf b) { return all (a) - b; }
};

using FloatPair = PairOf<float, 4>;
using DoublePair = PairOf<double, 2>;
#endif

// The value type of one sample of C channels (1 or 2), and the moves between it and the
// channels' own arrays or variables.
template <size_t C>
struct Frame;

template <>
struct Frame<1>
{
    using Type = float;
    using DoubleType = double;

    static Type all (float v) { return v; }
    static Type load (const float* const* x, size_t i) { return x[0][i]; }
    static void store (float* const* x, size_t i, Type v) { x[0][i] = v; }
    static Type pack (const float* v) { return v[0]; }
    static void unpack (Type v, float* out) { out[0] = v; }
    static DoubleType widen (Type v) { return (double) v; }
    static Type narrow (DoubleType v) { return (float) v; }
    static DoubleType packDouble (const double* v) { return v[0]; }
    static void unpackDouble (DoubleType v, double* out) { out[0] = v; }
};

template <>
struct Frame<2>
{
    using Type = FloatPair;
    using DoubleType = DoublePair;

    static Type all (float v) { return Type { v, v, v, v }; }
    static Type load (const float* const* x, size_t i) { return Type { x[0][i], x[1][i], 0.0f, 0.0f }; }

    static void store (float* const* x, size_t i, Type v)
    {
        x[0][i] = v[0];
        x[1][i] = v[1];
    }

    static Type pack (const float* v) { return Type { v[0], v[1], 0.0f, 0.0f }; }

    static void unpack (Type v, float* out)
    {
        out[0] = v[0];
        out[1] = v[1];
    }

    static DoubleType widen (Type v) { return DoubleType { (double) v[0], (double) v[1] }; }
    static Type narrow (DoubleType v) { return Type { (float) v[0], (float) v[1], 0.0f, 0.0f }; }
    static DoubleType packDouble (const double* v) { return DoubleType { v[0], v[1] }; }

    static void unpackDouble (DoubleType v, double* out)
    {
        out[0] = v[0];
        out[1] = v[1];
    }
};
} // namespace hoa::dsp
