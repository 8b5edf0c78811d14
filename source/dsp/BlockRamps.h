#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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

// Steps the ramp n samples on; a moving ramp's values are written to storage.
inline RampValues stepRamp (Ramp& ramp, size_t n, float* storage)
{
    if (! ramp.isSmoothing())
        return { nullptr, ramp.getTargetValue() };

    auto local = ramp; // kept in registers while it runs
    for (size_t i = 0; i < n; ++i)
        storage[i] = local.getNextValue();
    ramp = local;
    return { storage, 0.0f };
}

// Two ramps in exactly the same state take the same values.
inline bool sameState (const Ramp& a, const Ramp& b)
{
    if constexpr (std::is_trivially_copyable_v<Ramp>)
        return std::memcmp (&a, &b, sizeof (Ramp)) == 0;
    else
        return false;
}

// Steps the first numChannels ramps n samples on. Each channel has its own ramp, and
// they always receive the same targets, so they normally move in step: then the values
// are computed once, for both.
inline std::array<RampValues, 2> stepRamps (ChannelRamps& ramps, size_t numChannels, size_t n, float* storage0, float* storage1)
{
    const auto shared = numChannels == 2 && sameState (ramps[0], ramps[1]);
    std::array<RampValues, 2> values;
    values[0] = stepRamp (ramps[0], n, storage0);

    if (shared)
    {
        ramps[1] = ramps[0];
        values[1] = values[0];
    }
    else if (numChannels == 2)
    {
        values[1] = stepRamp (ramps[1], n, storage1);
    }

    return values;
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
