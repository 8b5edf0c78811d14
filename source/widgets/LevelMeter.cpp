// SPDX-License-Identifier: GPL-3.0-or-later
#include "LevelMeter.h"

#include <functional>

namespace kestrel::gui::widgets
{
LevelMeter::LevelMeter()
{
    setOpaque (false);
}

LevelMeter::~LevelMeter() = default;

int LevelMeter::rowsFor (float value) const
{
    return juce::roundToInt ((double) getHeight() * (double) value);
}

// The editor hands over a level 30 times a second, changed or not: only rows that turn
// on or off are repainted, so a meter at rest draws nothing.
void LevelMeter::setLevel (float newLevel)
{
    const auto before = rowsFor (level);
    level = juce::jlimit (0.0f, 1.0f, newLevel);
    const auto after = rowsFor (level);

    if (after != before)
    {
        const auto h = getHeight();
        repaint (0, h - juce::jmax (before, after), getWidth(), std::abs (after - before));
    }
}

void LevelMeter::setBarWidth (float width)
{
    // The editor sets the same width on every layout.
    if (std::equal_to<float>() (width, barWidth))
        return;

    barWidth = width;
    repaint();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto h = getHeight();
    const auto rows = rowsFor (level);
    g.reduceClipRegion (0, h - rows, getWidth(), juce::jmax (0, rows));

    if (images.meterBar.isValid())
        g.drawImage (images.meterBar, { 0.0f, 0.0f, juce::jmax (0.0f, barWidth), (float) h }, juce::RectanglePlacement::stretchToFit);
}
} // namespace kestrel::gui::widgets
