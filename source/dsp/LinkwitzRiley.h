// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Lanes.h"
#include "PortableMath.h"
#include "Silence.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

namespace hoa::dsp
{
// Fourth-order Linkwitz-Riley filter (two cascaded TPT state-variable sections), with
// the same arithmetic, in the same order, as juce::dsp::LinkwitzRileyFilter<float>, so
// its output is identical sample for sample. It is inline and keeps its states in plain
// arrays, so a chain can run it for both channels in one pass with the states in
// registers, instead of one out-of-line call per sample. The per-sample steps take a
// float, or a pair of channels in lanes (Lanes.h) that each do exactly the float arithmetic.
class LinkwitzRiley
{
public:
    static constexpr size_t maximumChannels = 2;

    template <typename T>
    struct StateOf
    {
        T s1 {}, s2 {}, s3 {}, s4 {};
    };

    template <typename T>
    struct CoefficientsOf
    {
        T g {}, R2 {}, h {};
    };

    using State = StateOf<float>;
    using Coefficients = CoefficientsOf<float>;

    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        update();
        reset();
    }

    void setCutoffFrequency (float frequency)
    {
        cutoffFrequency = frequency;
        update();
    }

    void reset() { states.fill ({}); }

    // Every state exactly +0: silence in gives silence out and leaves them so.
    bool isAtRest() const
    {
        for (const auto& s : states)
        {
            const float v[] = { s.s1, s.s2, s.s3, s.s4 };
            if (! allZeroBits (v, 4))
                return false;
        }
        return true;
    }

    // States whose magnitude is at most 1e-8 become 0, so decays end in true silence.
    void snapToZero()
    {
        for (auto& s : states)
            for (auto* v : { &s.s1, &s.s2, &s.s3, &s.s4 })
                if (! (*v < -1.0e-8f || *v > 1.0e-8f))
                    *v = 0.0f;
    }

    // Splits x into the low band and its complement.
    template <typename T>
    static void split (const CoefficientsOf<T>& k, StateOf<T>& s, T x, T& low, T& high) noexcept
    {
        const auto yH = (x - (k.R2 + k.g) * s.s1 - s.s2) * k.h;
        const auto yB = k.g * yH + s.s1;
        s.s1 = k.g * yH + yB;
        const auto yL = k.g * yB + s.s2;
        s.s2 = k.g * yB + yL;

        const auto yH2 = (yL - (k.R2 + k.g) * s.s3 - s.s4) * k.h;
        const auto yB2 = k.g * yH2 + s.s3;
        s.s3 = k.g * yH2 + yB2;
        const auto yL2 = k.g * yB2 + s.s4;
        s.s4 = k.g * yB2 + yL2;

        low = yL2;
        high = yL - k.R2 * yB + yH - yL2;
    }

    // The low band alone (the complement's arithmetic is dropped by the compiler).
    template <typename T>
    static T lowpass (const CoefficientsOf<T>& k, StateOf<T>& s, T x) noexcept
    {
        T low, high;
        split (k, s, x, low, high);
        return low;
    }

    // The filters of C channels side by side for the length of one block: channel c runs
    // filters[c] with its state for channel c (one filter object may serve both).
    template <size_t C>
    struct Lanes
    {
        using T = typename Frame<C>::Type;

        explicit Lanes (std::array<LinkwitzRiley*, C> channelFilters) : filters (channelFilters)
        {
            float g[C], R2[C], h[C], s1[C], s2[C], s3[C], s4[C];
            for (size_t c = 0; c < C; ++c)
            {
                const auto& k = filters[c]->coeffs;
                const auto& s = filters[c]->states[c];
                g[c] = k.g, R2[c] = k.R2, h[c] = k.h;
                s1[c] = s.s1, s2[c] = s.s2, s3[c] = s.s3, s4[c] = s.s4;
            }
            using F = Frame<C>;
            coefficients = { F::pack (g), F::pack (R2), F::pack (h) };
            state = { F::pack (s1), F::pack (s2), F::pack (s3), F::pack (s4) };
        }

        void split (T x, T& low, T& high) { LinkwitzRiley::split (coefficients, state, x, low, high); }
        T lowpass (T x) { return LinkwitzRiley::lowpass (coefficients, state, x); }

        // Hands the states back to the channels' filters.
        void storeStates()
        {
            float s1[C], s2[C], s3[C], s4[C];
            Frame<C>::unpack (state.s1, s1);
            Frame<C>::unpack (state.s2, s2);
            Frame<C>::unpack (state.s3, s3);
            Frame<C>::unpack (state.s4, s4);
            for (size_t c = 0; c < C; ++c)
                filters[c]->states[c] = { s1[c], s2[c], s3[c], s4[c] };
        }

        std::array<LinkwitzRiley*, C> filters;
        CoefficientsOf<T> coefficients;
        StateOf<T> state;
    };

private:
    void update()
    {
        coeffs.g = (float) portable::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate);
        coeffs.R2 = (float) std::sqrt (2.0);
        coeffs.h = (float) (1.0 / (1.0 + coeffs.R2 * coeffs.g + coeffs.g * coeffs.g));
    }

    double sampleRate = 44100.0;
    float cutoffFrequency = 2000.0f;
    Coefficients coeffs;
    std::array<State, maximumChannels> states {};
};
} // namespace hoa::dsp
