// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Measure.h"

#include <juce_graphics/juce_graphics.h>

// torka plot: measurements drawn in TORKA's own look (its embedded font, the editor's
// colours), and the same numbers as CSV. Drawing needs no display.
namespace torka::cli
{
struct PlotTitle
{
    juce::String heading;  // the preset, or the settings when there is none
    juce::String settings; // every parameter away from its default
};

PlotTitle plotTitle (const ParameterValues&);

juce::Image drawPlot (const Measurements&, const PlotTitle&);

// One row per number: "series,x unit,x,y unit,y". The first row that names THD ends with
// the THD in percent at -12 dBFS.
juce::String plotCsv (const Measurements&, const ParameterValues&, const PlotTitle&);
} // namespace torka::cli
