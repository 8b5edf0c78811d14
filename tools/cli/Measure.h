// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Settings.h"

#include <array>
#include <functional>
#include <vector>

// What a setting does to a signal, measured offline through the real processor with
// sines: the static curve, the harmonics and the small-signal frequency response.
namespace torka::cli
{
struct Measurements
{
    double sampleRate = 0.0;
    int latency = 0;

    struct Point
    {
        double x, y;
    };

    // Output level against input level of a 1 kHz sine, -60...+6 dBFS in 1 dB steps, in
    // steady state. Levels are RMS levels in dBFS of a sine (a full-scale sine reads 0).
    std::vector<Point> staticCurve;

    // The harmonics of a 1 kHz sine at one input level.
    struct Spectrum
    {
        double inputDb = 0.0;      // the sine's peak, dBFS
        double fundamentalDb = 0.0; // the output's 1 kHz component, peak dBFS
        // Index n: the n-th harmonic in dB relative to the fundamental (index 1: 0 dB;
        // index 0 unused); NaN for a harmonic above half the sample rate.
        std::array<double, 11> harmonicsDb {};
        double thdPercent = 0.0;   // harmonics 2...10 over the fundamental, RMS ratio in percent
    };
    std::array<Spectrum, 2> spectra; // at -12 and -3 dBFS

    // Gain in dB against frequency for a sine at -40 dBFS, 20 Hz...20 kHz on a log grid
    // of 30 points a decade that holds 100 Hz, 1 kHz and 10 kHz exactly.
    double responseLevelDb = -40.0;
    std::vector<Point> response;
};

constexpr double spectrumLevelsDb[] = { -12.0, -3.0 };

// Runs every measurement on a fresh processor with values, on up to `threads` threads.
// Returns false when interrupted.
bool measure (const ParameterValues& values, double sampleRate, int threads, Measurements& result);

// The amplitude of the component at frequency in x (a Hann-windowed correlation; x should
// hold many periods).
double amplitudeAt (const float* x, int numSamples, double frequency, double sampleRate);
} // namespace torka::cli
