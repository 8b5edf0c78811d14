// SPDX-License-Identifier: GPL-3.0-or-later
#include "Report.h"

#include <cmath>
#include <iostream>
#include <unistd.h>

namespace torka::cli
{
// Turns a finished render's figures into the text torka prints, and draws the progress bar on
// stderr. decibels and lufs format single levels and give silence a "-inf" text; summaryLine joins
// them with the format, duration and speed. The bar remembers whether it has drawn, so that clear
// erases only its own line.
juce::String decibels (double gain)
{
    return gain > 0.0 ? juce::String (20.0 * std::log10 (gain), 1) + " dBFS" : juce::String ("-inf dBFS");
}

juce::String lufs (double value)
{
    return std::isfinite (value) ? juce::String (value, 1) + " LUFS" : juce::String ("-inf LUFS");
}

juce::String summaryLine (const juce::String& name, const RenderSummary& summary)
{
    // The audio's length; divided by the time spent it gives the speed, so 8 s rendered in 0.5 s
    // is 16.0x.
    const auto duration = (double) summary.numSamples / summary.sampleRate;
    const auto format = juce::String (summary.sampleRate, 0) + " Hz " + (summary.numChannels == 1 ? "mono" : "stereo") + " "
                        + juce::String (summary.bitsPerSample) + (summary.floatingPoint ? "-bit float" : "-bit");
    return name + ": " + format + ", " + juce::String (duration, 2) + " s"
           + " | in: peak " + decibels (summary.inputPeak) + ", " + lufs (summary.inputLufs)
           + " | out: peak " + decibels (summary.outputPeak) + ", " + lufs (summary.outputLufs)
           + " | latency " + juce::String (summary.latency) + " samples, trimmed"
           + " | " + juce::String (summary.seconds, 2) + " s, "
           + juce::String (summary.seconds > 0.0 ? duration / summary.seconds : 0.0, 1) + "x real time";
}

ProgressBar::ProgressBar() : enabled (isatty (STDERR_FILENO) != 0) {}

ProgressBar::~ProgressBar()
{
    clear();
}

void ProgressBar::show (double fraction, const juce::String& detail)
{
    if (! enabled)
        return;
    constexpr int width = 30;
    // Half done gives 15 of 30 marks. The limits keep both string lengths from going negative when
    // the fraction lies outside 0 to 1.
    const auto filled = juce::jlimit (0, width, (int) std::lround (fraction * width));
    // The closing escape sequence erases what a longer earlier line left behind.
    std::cerr << "\rRendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), ' ') << "] "
              << (int) std::lround (fraction * 100.0) << "%" << (detail.isNotEmpty() ? "  " + detail : juce::String()) << "\x1b[K"
              << std::flush;
    drawn = true;
}

void ProgressBar::clear()
{
    if (drawn)
        std::cerr << "\r\x1b[K" << std::flush;
    // Keeps the destructor from erasing again a line that may since hold other output.
    drawn = false;
}
} // namespace torka::cli
