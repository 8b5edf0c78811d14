// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstring>
#include <type_traits>

// A ramp's values for a whole block, computed once before the stage that uses them,
// instead of a getNextValue() call per sample inside the stage: the stage's own loop then
// has no branches and the compiler vectorises it. The values are exactly those that
// getNextValue() would give, in the same order (the same float additions), so a stage
// computes what it would have computed sample by sample.
namespace hoa::dsp
{
using Ramp = juce::SmoothedValue<float>;
using ChannelRamps = std::array<Ramp, 2>;

// The values one channel's ramp takes over a block: one value when it sits still,
// otherwise one per sample.
struct RampValues
{
    const float* moving = nullptr;
    float still = 0.0f;

    bool isStill() const { return moving == nullptr; }
    bool stillAt (float v) const { return moving == nullptr && still == v; }
};

namespace detail
{
    struct RampJob
    {
        Ramp* ramp;
        float* values;
    };

    // A copy of a ramp that can tell how many steps it has left (JUCE keeps that count
    // for its subclasses).
    struct Stepper : Ramp
    {
        Stepper() = default;
        explicit Stepper (const Ramp& r) : Ramp (r) {}

        int stepsLeft() const { return this->countdown; }

        // getNextValue() for a ramp known to have at least two steps left: the compiler
        // then drops the check for the ramp's end, which it would otherwise turn into a
        // select on the critical path of every step.
        float nextOnItsWay()
        {
           #if defined(__GNUC__) || defined(__clang__)
            if (stepsLeft() < 2)
                __builtin_unreachable();
           #endif
            return getNextValue();
        }
    };

    // Steps N moving ramps n samples on in one loop: each is a chain of additions, and
    // side by side they overlap instead of waiting for one another.
    template <size_t N>
    void stepTogether (const RampJob* jobs, size_t n)
    {
        Stepper local[N]; // in registers while they run
        auto onTheirWay = n;
        for (size_t j = 0; j < N; ++j)
        {
            local[j] = Stepper (*jobs[j].ramp);
            onTheirWay = juce::jmin (onTheirWay, (size_t) juce::jmax (0, local[j].stepsLeft() - 1));
        }

        for (size_t i = 0; i < onTheirWay; ++i)
            for (size_t j = 0; j < N; ++j)
                jobs[j].values[i] = local[j].nextOnItsWay();

        // The last steps, where some ramp reaches its target.
        for (size_t i = onTheirWay; i < n; ++i)
            for (size_t j = 0; j < N; ++j)
                jobs[j].values[i] = local[j].getNextValue();

        for (size_t j = 0; j < N; ++j)
            *jobs[j].ramp = local[j];
    }

    inline void stepAll (const RampJob* jobs, size_t numJobs, size_t n)
    {
        for (; numJobs >= 4; numJobs -= 4, jobs += 4)
            stepTogether<4> (jobs, n);
        switch (numJobs)
        {
            case 3: stepTogether<3> (jobs, n); break;
            case 2: stepTogether<2> (jobs, n); break;
            case 1: stepTogether<1> (jobs, n); break;
            default: break;
        }
    }
} // namespace detail

// Two ramps in exactly the same state take the same values.
inline bool sameState (const Ramp& a, const Ramp& b)
{
    if constexpr (std::is_trivially_copyable_v<Ramp>)
        return std::memcmp (&a, &b, sizeof (Ramp)) == 0;
    else
        return false;
}

// Steps the first numChannels ramps of each control n samples on, all in one loop, and
// gives each control's values per channel; storage has room for n values for each
// control and channel (2 K arrays). A control's two channel ramps always receive the
// same targets, so they normally move in step: their values are then computed once.
template <size_t K>
std::array<std::array<RampValues, 2>, K> stepRamps (std::array<ChannelRamps*, K> controls, size_t numChannels, size_t n,
                                                    float* const* storage)
{
    std::array<std::array<RampValues, 2>, K> values {};
    std::array<bool, K> shared {};
    std::array<detail::RampJob, 2 * K> jobs {};
    size_t numJobs = 0;

    for (size_t k = 0; k < K; ++k)
    {
        auto& ramps = *controls[k];
        shared[k] = numChannels == 2 && sameState (ramps[0], ramps[1]);

        for (size_t c = 0; c < (shared[k] ? 1 : numChannels); ++c)
        {
            if (! ramps[c].isSmoothing())
            {
                values[k][c] = { nullptr, ramps[c].getTargetValue() };
                continue;
            }
            values[k][c] = { storage[2 * k + c], 0.0f };
            jobs[numJobs++] = { &ramps[c], storage[2 * k + c] };
        }
    }

    detail::stepAll (jobs.data(), numJobs, n);

    for (size_t k = 0; k < K; ++k)
        if (shared[k])
        {
            (*controls[k])[1] = (*controls[k])[0];
            values[k][1] = values[k][0];
        }

    return values;
}

// The lowest, highest and last value a ramp takes over a block.
struct RampSpan
{
    float lowest, highest, last;
};

// Steps the ramp n samples on.
inline void skipSteps (detail::Stepper& ramp, size_t n)
{
    const auto onItsWay = juce::jmin (n, (size_t) juce::jmax (0, ramp.stepsLeft() - 1));
    for (size_t i = 0; i < onItsWay; ++i)
        ramp.nextOnItsWay();
    for (size_t i = onItsWay; i < n; ++i)
        ramp.getNextValue();
}

// Steps the ramp n (at least 1) samples on, for a control whose values matter only
// through their span.
inline RampSpan stepThrough (Ramp& ramp, size_t n)
{
    jassert (n > 0);
    if (! ramp.isSmoothing())
    {
        const auto v = ramp.getTargetValue();
        return { v, v, v };
    }

    detail::Stepper local (ramp);
    auto v = local.getNextValue();
    auto lowest = v, highest = v;
    const auto onItsWay = juce::jmin (n, (size_t) juce::jmax (1, local.stepsLeft()));
    for (size_t i = 1; i < onItsWay; ++i)
    {
        v = local.nextOnItsWay();
        lowest = juce::jmin (lowest, v);
        highest = juce::jmax (highest, v);
    }
    for (size_t i = onItsWay; i < n; ++i)
    {
        v = local.getNextValue();
        lowest = juce::jmin (lowest, v);
        highest = juce::jmax (highest, v);
    }
    ramp = local;
    return { lowest, highest, v };
}

// Read per sample: a still value or the moving ones, so that a stage's loop is written
// once and compiled for each case (a still value is then hoisted out of the loop).
struct StillValue
{
    float v;
    float operator[] (size_t) const { return v; }
};

struct MovingValues
{
    const float* p;
    float operator[] (size_t i) const { return p[i]; }
};

template <typename Fn>
void withValues (RampValues a, Fn&& fn)
{
    if (a.isStill())
        fn (StillValue { a.still });
    else
        fn (MovingValues { a.moving });
}

template <typename Fn>
void withValues (RampValues a, RampValues b, Fn&& fn)
{
    withValues (a, [&] (auto va) { withValues (b, [&] (auto vb) { fn (va, vb); }); });
}
} // namespace hoa::dsp
