// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

// The controls' ramps, and their values for a whole block computed before the stage that
// uses them instead of a getNextValue() call per sample inside the stage: the stage's own
// loop then has no branches and the compiler vectorises it.
namespace hoa::dsp
{
// A linear ramp to a target over a set number of steps, with juce::SmoothedValue's
// interface and timing. Each value is computed from where the ramp set out, start + k
// step, not by adding the step to the value before: no value waits for the one before it,
// so a block's values are computed side by side and a ramp skips ahead at once. (Added
// step by step, a block of values is a chain of dependent additions, and moving controls
// spent most of their extra cost waiting on those chains.)
class Ramp
{
public:
    Ramp() = default;
    explicit Ramp (float initial) noexcept : start (initial), current (initial), target (initial) {}

    // The number of steps a change of target takes, from then on.
    void reset (double sampleRate, double rampSeconds) noexcept { reset ((int) std::floor (rampSeconds * sampleRate)); }
    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float v) noexcept
    {
        start = current = target = v;
        step = 0.0f;
        taken = countdown = 0;
    }

    // A new target restarts the ramp from the current value; the same target changes nothing.
    void setTargetValue (float v) noexcept
    {
        if (v == target)
            return;
        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (v);
            return;
        }
        target = v;
        start = current;
        taken = 0;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    int stepsLeft() const noexcept { return countdown; }

    float getNextValue() noexcept
    {
        if (! isSmoothing())
            return target;
        --countdown;
        ++taken;
        current = isSmoothing() ? at (taken) : target;
        return current;
    }

    // The value k (at least 1) steps on, without moving.
    float ahead (int k) const noexcept { return k < countdown ? at (taken + k) : target; }

    // The values of the next n steps into out, and moves on by n.
    void fill (float* out, size_t n) noexcept
    {
        const auto onItsWay = (int) juce::jmin (n, (size_t) juce::jmax (0, countdown - 1));
        for (int i = 0; i < onItsWay; ++i)
            out[i] = at (taken + 1 + i);
        std::fill (out + onItsWay, out + n, target);
        skip (n);
    }

    // Moves on by n steps.
    void skip (size_t n) noexcept
    {
        if (! isSmoothing() || n == 0)
            return;
        const auto steps = (int) juce::jmin (n, (size_t) countdown);
        taken += steps;
        countdown -= steps;
        current = isSmoothing() ? at (taken) : target;
    }

private:
    float at (int k) const noexcept { return start + (float) k * step; }

    float start = 0.0f, current = 0.0f, target = 0.0f, step = 0.0f;
    int taken = 0, countdown = 0, stepsToTarget = 0;
};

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

// Two ramps in exactly the same state take the same values.
inline bool sameState (const Ramp& a, const Ramp& b)
{
    static_assert (std::is_trivially_copyable_v<Ramp>);
    return std::memcmp (&a, &b, sizeof (Ramp)) == 0;
}

// Steps the first numChannels ramps of each control n samples on, and gives each
// control's values per channel; storage has room for n values for each
// control and channel (2 K arrays). A control's two channel ramps always receive the
// same targets, so they normally move in step: their values are then computed once.
template <size_t K>
std::array<std::array<RampValues, 2>, K> stepRamps (std::array<ChannelRamps*, K> controls, size_t numChannels, size_t n,
                                                    float* const* storage)
{
    std::array<std::array<RampValues, 2>, K> values {};
    for (size_t k = 0; k < K; ++k)
    {
        auto& ramps = *controls[k];
        const auto shared = numChannels == 2 && sameState (ramps[0], ramps[1]);

        for (size_t c = 0; c < (shared ? 1 : numChannels); ++c)
        {
            if (! ramps[c].isSmoothing())
            {
                values[k][c] = { nullptr, ramps[c].getTargetValue() };
                continue;
            }
            values[k][c] = { storage[2 * k + c], 0.0f };
            ramps[c].fill (storage[2 * k + c], n);
        }
        if (shared)
        {
            ramps[1] = ramps[0];
            values[k][1] = values[k][0];
        }
    }
    return values;
}

// The lowest, highest and last value a ramp takes over a block.
struct RampSpan
{
    float lowest, highest, last;
};

// Steps the ramp n (at least 1) samples on, for a control whose values matter only
// through their span. The values on the way rise or fall with the step (rounding keeps
// their order), so the first and the last of them bound them; the target may follow.
inline RampSpan stepThrough (Ramp& ramp, size_t n)
{
    jassert (n > 0);
    const auto onItsWay = (int) juce::jmin (n, (size_t) juce::jmax (0, ramp.stepsLeft() - 1));
    auto lowest = std::numeric_limits<float>::max(), highest = std::numeric_limits<float>::lowest();
    if (onItsWay > 0)
    {
        lowest = juce::jmin (ramp.ahead (1), ramp.ahead (onItsWay));
        highest = juce::jmax (ramp.ahead (1), ramp.ahead (onItsWay));
    }
    if ((size_t) onItsWay < n)
    {
        lowest = juce::jmin (lowest, ramp.getTargetValue());
        highest = juce::jmax (highest, ramp.getTargetValue());
    }
    ramp.skip (n);
    return { lowest, highest, ramp.getCurrentValue() };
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
