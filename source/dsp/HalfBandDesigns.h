// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>

namespace hoa::dsp
{
// One half-band lowpass in polyphase form: two chains of first-order allpass sections in
// z^-2, the direct path's and the delayed path's (its pure delay left out), each given
// by its coefficients.
struct HalfBandDesign
{
    // The kernels unroll a filter's sections with their states in registers, room for
    // this many at most.
    static constexpr size_t maximumSections = 8;

    // A design with more sections than there is room for does not compile (a constant
    // expression cannot throw).
    constexpr HalfBandDesign (float width, float stopband, std::initializer_list<float> direct, std::initializer_list<float> delayed)
        : transitionWidth (width), stopbandDb (stopband), numDirect ((int) direct.size()), numDelayed ((int) delayed.size())
    {
        if (direct.size() + delayed.size() > maximumSections)
            throw std::length_error ("more allpass sections than the oversampler's kernels hold");

        size_t k = 0;
        for (auto a : direct)
            coefficients[k++] = a;
        for (auto a : delayed)
            coefficients[k++] = a;
    }

    float transitionWidth, stopbandDb; // normalised to the higher rate; dB
    int numDirect, numDelayed;
    std::array<float, maximumSections> coefficients {}; // the direct path's, then the delayed path's
};

// The designs of juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod
// for the oversampler's stages at maximum quality (the first stage with half the
// transition width, each later one with its stopband 10 dB less deep), written out to
// the bit: JUCE computes them with the C library's tan, pow, sin, cos and log, whose
// last bits may differ from one processor to the next. The tests hold the table to
// JUCE's designs.
struct HalfBandStageDesigns
{
    HalfBandDesign up, down;
};

inline constexpr std::array<HalfBandStageDesigns, 4> halfBandDesigns { {
    // stage 0: up, then down
    { { 0.05f, -90.0f, { 0x1.769aep-5f, 0x1.547b2cp-2f, 0x1.538f38p-1f, 0x1.de225ap-1f }, { 0x1.583e48p-3f, 0x1.024bf4p-1f, 0x1.9b892ap-1f } },
      { 0.06f, -75.0f, { 0x1.bc2664p-5f, 0x1.88480cp-2f, 0x1.7f585ap-1f }, { 0x1.930adp-3f, 0x1.257222p-1f, 0x1.d41e4ep-1f } } },
    // stage 1
    { { 0.10f, -80.0f, { 0x1.bc423p-5f, 0x1.985e3cp-2f, 0x1.b9d05ep-1f }, { 0x1.98fc18p-3f, 0x1.3e0068p-1f } },
      { 0.12f, -65.0f, { 0x1.21db7ap-4f, 0x1.06bde6p-1f }, { 0x1.080aa4p-2f, 0x1.a2776cp-1f } } },
    // stage 2
    { { 0.10f, -70.0f, { 0x1.472204p-4f, 0x1.1734aap-1f }, { 0x1.22a428p-2f, 0x1.ab380ap-1f } },
      { 0.12f, -55.0f, { 0x1.d4e3aep-4f, 0x1.8a35fep-1f }, { 0x1.97628p-2f } } },
    // stage 3: the same filters as stage 2 (the section counts round up alike)
    { { 0.10f, -60.0f, { 0x1.472204p-4f, 0x1.1734aap-1f }, { 0x1.22a428p-2f, 0x1.ab380ap-1f } },
      { 0.12f, -45.0f, { 0x1.d4e3aep-4f, 0x1.8a35fep-1f }, { 0x1.97628p-2f } } },
} };
} // namespace hoa::dsp
