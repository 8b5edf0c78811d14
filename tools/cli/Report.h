// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Render.h"

// What torka prints about renders: one summary line per file, and a progress bar.
namespace torka::cli
{
juce::String decibels (double gain);  // "-3.0 dBFS", "-inf dBFS"
juce::String lufs (double loudness); // "-23.0 LUFS", "-inf LUFS"

// "NAME: 48000 Hz stereo 24-bit, 8.00 s | in: peak ..., ... LUFS | out: ... | latency 4
// samples, trimmed | 0.12 s, 66.7x real time"
juce::String summaryLine (const juce::String& name, const RenderSummary&);

// One line on stderr, redrawn in place, and only when stderr is a terminal (a log or a
// pipe gets no bar).
class ProgressBar
{
public:
    ProgressBar();
    ~ProgressBar();

    bool isShown() const noexcept { return enabled; }
    void show (double fraction, const juce::String& detail = {});
    void clear();

private:
    bool enabled;
    bool drawn = false;
};
} // namespace torka::cli
