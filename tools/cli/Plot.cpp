// SPDX-License-Identifier: GPL-3.0-or-later
#include "Plot.h"
#include "widgets/FontCompat.h"

#include <BinaryData.h>

#include <cmath>
#include <cstdio>

namespace torka::cli
{
namespace
{
    // The colours of the editor's pictures: a warm near-black panel, amber and ember
    // accents, cream labels and dim scale marks.
    namespace colours
    {
        // Turns one set of measurements into a picture and into CSV text. For the picture,
        // drawPlot paints the background and header, then three panels; each takes its frame and
        // inner area from drawPanel, fits Axes to the data and draws the grid before the data, so
        // that curves and bars lie on top. Axes is the single mapping from values to pixels,
        // shared by grid, curves and markers within a panel. The CSV takes its numbers straight
        // from the measurements, without the clamping the picture applies. Both outputs carry the
        // title that plotTitle derives from the settings.
        const juce::Colour backgroundTop { 0xff201c18 }, backgroundLow { 0xff121010 };
        const juce::Colour panelTop { 0xff25211d }, panelLow { 0xff171412 }, panelEdge { 0xff080706 };
        const juce::Colour copper { 0xffc7773a }, amber { 0xffffa53a }, amberHot { 0xffffc878 }, orange { 0xffff7a1f };
        const juce::Colour ember { 0xffff4a1c }, cream { 0xffeddcc2 }, dim { 0xff8d7c69 };
        const juce::Colour grid = juce::Colours::white.withAlpha (0.055f);
    } // namespace colours

    // The header, the panels and their trims are laid out in fixed pixels for this size, so a
    // change here means checking those numbers too.
    constexpr int width = 1600, height = 1040;

    // The embedded JetBrains Mono, so the picture is the same on every machine.
    struct Fonts
    {
        // The typefaces are built when a Fonts is constructed; drawPlot makes one and passes it by
        // reference, so the font data is loaded once per picture.
        juce::Typeface::Ptr light = juce::Typeface::createSystemTypefaceFor (BinaryData::JetBrainsMonoLight_ttf,
                                                                             (size_t) BinaryData::JetBrainsMonoLight_ttfSize);
        juce::Typeface::Ptr bold = juce::Typeface::createSystemTypefaceFor (BinaryData::JetBrainsMonoBold_ttf,
                                                                            (size_t) BinaryData::JetBrainsMonoBold_ttfSize);

        // The tracking is a fraction of the font's height: 0.2 at height 72 adds about 14 pixels
        // between letters.
        juce::Font get (bool isBold, float size, float tracking = 0.0f) const
        {
            return hoa::compat::fontFor (isBold ? bold : light).withHeight (size).withExtraKerningFactor (tracking);
        }
    };

    // Six significant digits by default, so 0.01234567 becomes 0.0123457 and 1234567 becomes
    // 1.23457e+06. snprintf cuts off anything that would not fit in the buffer.
    juce::String number (double value, const char* format = "%.6g")
    {
        char text[64];
        std::snprintf (text, sizeof (text), format, value);
        return text;
    }

    // Only a positive value needs a sign added, as a negative one brings its own: 1.5 with two
    // decimals gives "+1.50", and zero stays unsigned.
    juce::String signedDb (double value, int decimals)
    {
        return (value > 0.0 ? "+" : "") + juce::String (value, decimals);
    }

    // Small values keep more decimals: 2.5 gives "2.50 %" and 0.5 gives "0.500 %". Below 0.001
    // three decimals would show little but zeros, so a bound is printed instead, and a value that
    // is not finite becomes a dash.
    juce::String percent (double value)
    {
        if (! std::isfinite (value))
            return "-";
        if (value < 0.001)
            return "< 0.001 %";
        return juce::String (value, value >= 1.0 ? 2 : 3) + " %";
    }

    // Maps data values to pixels inside area. x1 must differ from x0 and y1 from y0, as both
    // differences are divisors; with logX, x0, x1 and each x must also be above zero.
    struct Axes
    {
        juce::Rectangle<float> area;
        double x0, x1, y0, y1;
        bool logX = false;

        // On the log axis from 20 to 20000 Hz, 200 Hz gives log 10 / log 1000, a third of the way
        // across. Unlike py, this does not clamp, so an x outside the range lands outside the
        // area.
        float px (double x) const
        {
            const auto t = logX ? std::log (x / x0) / std::log (x1 / x0) : (x - x0) / (x1 - x0);
            return area.getX() + (float) t * area.getWidth();
        }

        // Pixels count downwards, so the height is taken off the bottom edge. Values beyond
        // y0...y1 are held at the plot's edge instead of running into the neighbouring labels.
        float py (double y) const
        {
            return area.getBottom() - (float) ((juce::jlimit (y0, y1, y) - y0) / (y1 - y0)) * area.getHeight();
        }
    };

    struct Tick
    {
        double value;
        juce::String label; // empty: a line without a label
    };

    // A rounded, recessed panel with its title; returns the area left for the plot.
    juce::Rectangle<float> drawPanel (juce::Graphics& g, const Fonts& fonts, juce::Rectangle<float> r,
                                      const juce::String& title, const juce::String& subtitle)
    {
        // The shadow goes first, shifted down by 4 pixels, so that the panel painted over it
        // leaves just its lower rim showing.
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (r.translated (0.0f, 4.0f), 14.0f);
        g.setGradientFill (juce::ColourGradient (colours::panelTop, 0.0f, r.getY(), colours::panelLow, 0.0f, r.getBottom(), false));
        g.fillRoundedRectangle (r, 14.0f);
        g.setColour (colours::panelEdge);
        g.drawRoundedRectangle (r.reduced (0.5f), 14.0f, 1.5f);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        // A faint highlight under the top edge, inset by the corner radius of 14 so that it does
        // not cross the rounded corners.
        g.drawHorizontalLine ((int) r.getY() + 2, r.getX() + 14.0f, r.getRight() - 14.0f);

        // The title and subtitle share one 30 pixel strip, one aligned left and the other right.
        // Removing the strip from inner makes the returned area start below it.
        auto inner = r.reduced (28.0f, 22.0f);
        auto head = inner.removeFromTop (30.0f);
        g.setColour (colours::cream);
        g.setFont (fonts.get (true, 21.0f, 0.16f));
        g.drawText (title, head, juce::Justification::centredLeft, false);
        g.setColour (colours::dim);
        g.setFont (fonts.get (false, 16.0f));
        g.drawText (subtitle, head, juce::Justification::centredRight, false);
        return inner;
    }

    // Grid lines, tick labels and axis titles around a plot area.
    void drawGrid (juce::Graphics& g, const Fonts& fonts, const Axes& axes, const std::vector<Tick>& xTicks,
                   const std::vector<Tick>& yTicks, const juce::String& xTitle, const juce::String& yTitle)
    {
        // The labels lie outside the area, so callers must leave room: tick numbers and the x
        // title reach 48 pixels below it, and the y title reaches 98 pixels to its left. The
        // panels trim 56 and 100 for this.
        const auto& a = axes.area;
        g.setFont (fonts.get (false, 15.0f));

        for (const auto& t : xTicks)
        {
            const auto x = axes.px (t.value);
            // Unlabelled ticks get a fainter line, so the labelled ones stand out on the dense log
            // grid.
            g.setColour (t.label.isEmpty() ? colours::grid.withMultipliedAlpha (0.55f) : colours::grid);
            g.drawVerticalLine (juce::roundToInt (x), a.getY(), a.getBottom());
            if (t.label.isNotEmpty())
            {
                g.setColour (colours::dim);
                g.drawText (t.label, juce::Rectangle<float> (x - 40.0f, a.getBottom() + 6.0f, 80.0f, 20.0f), juce::Justification::centredTop, false);
            }
        }
        for (const auto& t : yTicks)
        {
            const auto y = axes.py (t.value);
            // The zero line is picked out in copper. The exact comparison holds because the tick
            // values are whole numbers reached in whole steps, with no rounding error.
            g.setColour (t.value == 0.0 ? colours::copper.withAlpha (0.45f) : colours::grid);
            g.drawHorizontalLine (juce::roundToInt (y), a.getX(), a.getRight());
            g.setColour (colours::dim);
            g.drawText (t.label, juce::Rectangle<float> (a.getX() - 70.0f, y - 10.0f, 60.0f, 20.0f), juce::Justification::centredRight, false);
        }

        g.setColour (juce::Colours::white.withAlpha (0.14f));
        g.drawRect (a, 1.0f);

        g.setColour (colours::dim);
        g.setFont (fonts.get (false, 15.0f, 0.12f));
        g.drawText (xTitle, juce::Rectangle<float> (a.getX(), a.getBottom() + 28.0f, a.getWidth(), 20.0f), juce::Justification::centred, false);

        // The y title is laid out flat around this point and then turned a quarter anticlockwise,
        // so its rectangle is as wide as the plot is high. The saved state undoes the rotation on
        // return.
        const auto centre = juce::Point<float> (a.getX() - 88.0f, a.getCentreY());
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
        g.drawText (yTitle, juce::Rectangle<float> (centre.x - a.getHeight() / 2.0f, centre.y - 10.0f, a.getHeight(), 20.0f),
                    juce::Justification::centred, false);
    }

    // A measured curve with a soft glow, clipped to the plot.
    void drawCurve (juce::Graphics& g, const Axes& axes, const std::vector<Measurements::Point>& points, juce::Colour colour)
    {
        // A point that is not finite, such as the level of pure silence in dB, is drawn at the
        // bottom of the axis, which keeps the path in one piece and free of coordinates that
        // cannot be drawn.
        juce::Path path;
        for (size_t i = 0; i < points.size(); ++i)
        {
            const juce::Point<float> at (axes.px (points[i].x), axes.py (std::isfinite (points[i].y) ? points[i].y : axes.y0));
            i == 0 ? path.startNewSubPath (at) : path.lineTo (at);
        }
        juce::Graphics::ScopedSaveState state (g);
        // The 2 pixel allowance keeps the full 2.8 pixel line visible where it runs along the
        // plot's edge; the wider glow is cut there.
        g.reduceClipRegion (axes.area.expanded (2.0f).toNearestInt());
        // The wide, faint stroke must come first, or it would tint the sharp line.
        g.setColour (colour.withAlpha (0.16f));
        g.strokePath (path, juce::PathStrokeType (9.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (2.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The line sample takes the first 34 pixels of r and the text starts at 46, leaving a gap of
    // 12.
    void legendLine (juce::Graphics& g, const Fonts& fonts, juce::Rectangle<float> r, juce::Colour colour, bool dashed, const juce::String& text)
    {
        const auto y = r.getCentreY();
        juce::Path line;
        line.addLineSegment ({ r.getX(), y, r.getX() + 34.0f, y }, 0.0f);
        g.setColour (colour);
        if (dashed)
        {
            const float dashes[] = { 6.0f, 5.0f };
            juce::Path dashedLine;
            // createDashedStroke returns the outlines of the dashes, already 2 pixels thick, hence
            // the fill here where the solid line is stroked.
            juce::PathStrokeType (2.0f).createDashedStroke (dashedLine, line, dashes, 2);
            g.fillPath (dashedLine);
        }
        else
        {
            g.strokePath (line, juce::PathStrokeType (2.8f));
        }
        g.setColour (colours::cream.withAlpha (0.85f));
        g.setFont (fonts.get (false, 15.0f));
        g.drawText (text, r.withTrimmedLeft (46.0f), juce::Justification::centredLeft, false);
    }

    // Rounds a range outwards to whole steps.
    void snapRange (double& lo, double& hi, double step)
    {
        // With a step of 6, -61 goes to -66, while 6 stays at 6. The small tolerance stops a bound
        // that is a whole step but for rounding error from gaining an extra one.
        lo = std::floor (lo / step + 1e-9) * step;
        hi = std::ceil (hi / step - 1e-9) * step;
    }

    // The x axis is fixed at the measured input range; the y axis starts from the same range and
    // can only grow, apart from its lower limit of -96.
    void drawStaticCurve (juce::Graphics& g, const Fonts& fonts, juce::Rectangle<float> r, const Measurements& m)
    {
        auto area = drawPanel (g, fonts, r, "STATIC CURVE", "1 kHz sine, steady state");
        area = area.withTrimmedTop (22.0f).withTrimmedLeft (100.0f).withTrimmedBottom (56.0f).withTrimmedRight (8.0f);

        // The input's range, widened when the output leaves it by more than a trace.
        double lo = -60.0, hi = 6.0;
        for (const auto& p : m.staticCurve)
            if (std::isfinite (p.y))
            {
                // An output of -60.3 leaves the range alone and py holds it at the edge; -75
                // widens it, and the snap then gives -78.
                lo = p.y < lo - 0.5 ? p.y : lo;
                hi = p.y > hi + 0.5 ? p.y : hi;
            }
        snapRange (lo, hi, 6.0);
        // Keeps a nearly silent output from squeezing the rest of the curve into a thin band;
        // lower points sit on the bottom edge. -96 is a multiple of 6, so the ticks stay on the
        // same steps.
        lo = juce::jmax (lo, -96.0);
        const Axes axes { area, -60.0, 6.0, lo, hi };

        std::vector<Tick> xTicks, yTicks;
        for (int x = -60; x <= 6; x += 6)
            xTicks.push_back ({ (double) x, x > 0 ? "+" + juce::String (x) : juce::String (x) });
        // The usual range of -60 to 6 spans 66 dB and gets a line every 6 dB. Past 72 dB the
        // spacing doubles to keep the labels apart.
        const auto yStep = hi - lo > 72.0 ? 12.0 : 6.0;
        // The margin on hi guards the top tick against rounding in the sum.
        for (auto y = lo; y <= hi + 1e-9; y += yStep)
            yTicks.push_back ({ y, y > 0.0 ? "+" + juce::String ((int) y) : juce::String ((int) y) });
        drawGrid (g, fonts, axes, xTicks, yTicks, "INPUT LEVEL  dBFS", "OUTPUT LEVEL  dBFS");

        // Unity, for reference: the output equal to the input.
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (area.toNearestInt());
            juce::Path unity, dashed;
            // Both ends are inside the axes, since lo is at most -60 and hi at least 6. When the y
            // range has grown, the line is no longer the plot's diagonal.
            unity.addLineSegment ({ axes.px (-60.0), axes.py (-60.0), axes.px (6.0), axes.py (6.0) }, 0.0f);
            const float dashes[] = { 7.0f, 6.0f };
            juce::PathStrokeType (1.6f).createDashedStroke (dashed, unity, dashes, 2);
            g.setColour (colours::dim.withAlpha (0.7f));
            g.fillPath (dashed);
        }
        drawCurve (g, axes, m.staticCurve, colours::amber);

        // Below the unity line, where a curve seldom goes.
        auto legend = juce::Rectangle<float> (area.getRight() - 300.0f, area.getBottom() - 62.0f, 290.0f, 22.0f);
        legendLine (g, fonts, legend, colours::amber, false, "output");
        legendLine (g, fonts, legend.translated (0.0f, 24.0f), colours::dim, true, "unity (output = input)");
    }

    // Draws two bars for each harmonic, one per input level, rising from a floor of -140 dB
    // relative to the fundamental.
    void drawHarmonics (juce::Graphics& g, const Fonts& fonts, juce::Rectangle<float> r, const Measurements& m)
    {
        auto area = drawPanel (g, fonts, r, "HARMONICS", "1 kHz sine, 2nd to 10th");
        // The 70 pixels trimmed from the top hold the two legend rows, which start 58 pixels above
        // the plot and end 8 above it.
        area = area.withTrimmedTop (70.0f).withTrimmedLeft (100.0f).withTrimmedBottom (56.0f).withTrimmedRight (8.0f);

        constexpr double floorDb = -140.0;
        // Half an order of margin at each side gives nine equal slots with each harmonic in the
        // middle of its own: order 2 sits at 0.5 / 9 of the width. This must match the slot width
        // below.
        const Axes axes { area, 1.5, 10.5, floorDb, 0.0 };

        std::vector<Tick> xTicks, yTicks;
        for (int y = (int) floorDb; y <= 0; y += 20)
            yTicks.push_back ({ (double) y, juce::String (y) });
        // xTicks is deliberately empty: the loop below writes the order numbers itself, so no
        // vertical lines run behind the bars.
        drawGrid (g, fonts, axes, xTicks, yTicks, "HARMONIC  (x 1 kHz)", "dB RE FUNDAMENTAL");

        // Indexed by spectrum, for bars and legend alike, so it needs an entry for each element of
        // m.spectra.
        const juce::Colour barColours[] = { colours::amber, colours::ember };
        const auto slot = area.getWidth() / 9.0f;
        auto anyVisible = false;
        g.setFont (fonts.get (false, 15.0f));
        for (int n = 2; n <= 10; ++n)
        {
            const auto centre = axes.px (n);
            g.setColour (colours::dim);
            g.drawText (juce::String (n), juce::Rectangle<float> (centre - 30.0f, area.getBottom() + 6.0f, 60.0f, 20.0f),
                        juce::Justification::centredTop, false);

            for (size_t s = 0; s < m.spectra.size(); ++s)
            {
                const auto db = m.spectra[s].harmonicsDb[(size_t) n];
                // Skips harmonics above half the sample rate, which are NaN, and those within 3 dB
                // of the floor, whose bars would be mere slivers.
                if (! std::isfinite (db) || db <= floorDb + 3.0)
                    continue;
                anyVisible = true;
                const auto barWidth = slot * 0.3f;
                // The first level's bar ends 2 pixels left of the centre and the second starts 2
                // pixels right of it. Together they fill 0.6 of the slot, which leaves a clear gap
                // to the next harmonic.
                const auto x = centre + (s == 0 ? -barWidth - 2.0f : 2.0f);
                // A harmonic stronger than the fundamental, above 0 dB, is held by py at the top
                // of the plot.
                const juce::Rectangle<float> bar (x, axes.py (db), barWidth, area.getBottom() - axes.py (db));
                g.setGradientFill (juce::ColourGradient (barColours[s], 0.0f, bar.getY(), barColours[s].darker (1.2f), 0.0f, area.getBottom(), false));
                g.fillRect (bar);
                g.setColour (barColours[s].brighter (0.3f));
                g.fillRect (bar.withHeight (2.0f));
            }
        }
        // With no bar drawn for either level, a line of text tells an empty result from a failed
        // picture.
        if (! anyVisible)
        {
            g.setColour (colours::dim);
            g.setFont (fonts.get (false, 17.0f));
            g.drawText ("every harmonic lies below " + juce::String ((int) floorDb) + " dB", area.withTrimmedTop (area.getHeight() * 0.3f).withHeight (30.0f),
                        juce::Justification::centred, false);
        }

        // Legend with the THD of each level, above the plot.
        auto legend = juce::Rectangle<float> (area.getX(), area.getY() - 58.0f, area.getWidth(), 24.0f);
        for (size_t s = 0; s < m.spectra.size(); ++s)
        {
            const auto& spectrum = m.spectra[s];
            auto row = legend.translated (0.0f, 26.0f * (float) s);
            g.setColour (barColours[s]);
            // removeFromLeft also shortens row, so the offsets below count from the swatch's right
            // edge: the level takes 12 to 232 and the THD starts at 240.
            g.fillRoundedRectangle (row.removeFromLeft (16.0f).withSizeKeepingCentre (16.0f, 16.0f), 3.0f);
            g.setColour (colours::cream.withAlpha (0.85f));
            g.setFont (fonts.get (false, 16.0f));
            g.drawText ("input " + juce::String (spectrum.inputDb, 0) + " dBFS", row.withTrimmedLeft (12.0f).removeFromLeft (220.0f),
                        juce::Justification::centredLeft, false);
            g.setFont (fonts.get (true, 16.0f));
            g.drawText ("THD " + percent (spectrum.thdPercent), row.withTrimmedLeft (240.0f), juce::Justification::centredLeft, false);
        }
    }

    // Plots gain over a log frequency axis, with a y range fitted to the curve and its value at 1
    // kHz written out.
    void drawResponse (juce::Graphics& g, const Fonts& fonts, juce::Rectangle<float> r, const Measurements& m)
    {
        auto area = drawPanel (g, fonts, r, "FREQUENCY RESPONSE",
                               "small signal: sine at " + juce::String (m.responseLevelDb, 0) + " dBFS");
        area = area.withTrimmedTop (16.0f).withTrimmedLeft (100.0f).withTrimmedBottom (56.0f).withTrimmedRight (8.0f);

        // Starting from 3 dB either way keeps a flat response looking flat, instead of magnifying
        // tiny ripples to the full height.
        double lo = -3.0, hi = 3.0;
        for (const auto& p : m.response)
            if (std::isfinite (p.y))
            {
                // The extra 1 dB keeps the curve off the plot's edges.
                lo = juce::jmin (lo, p.y - 1.0);
                hi = juce::jmax (hi, p.y + 1.0);
            }
        // The step follows from the range before snapping. A lowest point of -10 gives -11 to 3, a
        // span of 14, so the step is 3 and the axis becomes -12 to 3.
        const auto step = hi - lo <= 12.0 ? 2.0 : hi - lo <= 30.0 ? 3.0 : 6.0;
        snapRange (lo, hi, step);
        // -60 is a multiple of 2, 3 and 6, so the ticks still meet 0 dB whichever step was chosen.
        lo = juce::jmax (lo, -60.0);
        const Axes axes { area, 20.0, 20000.0, lo, hi, true };

        std::vector<Tick> xTicks, yTicks;
        // Lines at one to nine times each power of ten, as on log paper, with labels at 1, 2 and 5
        // only: 50, 100, 200, then 1k, 2k, 5k.
        for (double decade = 10.0; decade <= 10000.0; decade *= 10.0)
            for (int k = 1; k <= 9; ++k)
            {
                const auto f = k * decade;
                // Drops 10 Hz below the axis and 30 kHz upwards beyond it, which px would place
                // outside the plot.
                if (f < 20.0 || f > 20000.0)
                    continue;
                const auto labelled = k == 1 || k == 2 || k == 5;
                xTicks.push_back ({ f, labelled ? (f >= 1000.0 ? juce::String (f / 1000.0, 0) + "k" : juce::String (f, 0)) : juce::String() });
            }
        xTicks.push_back ({ 20000.0, "20k" });
        for (auto y = lo; y <= hi + 1e-9; y += step)
            yTicks.push_back ({ y, y > 0.0 ? "+" + juce::String ((int) y) : juce::String ((int) y) });
        drawGrid (g, fonts, axes, xTicks, yTicks, "FREQUENCY  Hz", "GAIN  dB");
        drawCurve (g, axes, m.response, colours::amber);

        // The gain at 1 kHz, marked.
        for (const auto& p : m.response)
            if (p.x == 1000.0)
            {
                // The exact match on 1000.0 relies on the frequency grid holding 1 kHz exactly;
                // were it only close, the marker would vanish without an error.
                const juce::Point<float> at (axes.px (p.x), axes.py (p.y));
                g.setColour (colours::amberHot);
                g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (at));
                g.setColour (colours::cream);
                g.setFont (fonts.get (true, 16.0f));
                // True when the dot is in the lower half of the plot. The label then goes over it,
                // otherwise under it, so that it stays clear of the nearer edge.
                const auto above = at.y > area.getCentreY();
                g.drawText ("1 kHz  " + signedDb (p.y, 2) + " dB",
                            juce::Rectangle<float> (at.x + 12.0f, above ? at.y - 34.0f : at.y + 10.0f, 260.0f, 24.0f),
                            juce::Justification::centredLeft, false);
            }
    }

    void drawHeader (juce::Graphics& g, const Fonts& fonts, const Measurements& m, const PlotTitle& title)
    {
        const juce::Rectangle<float> logo (48.0f, 30.0f, 270.0f, 76.0f);
        g.setGradientFill (juce::ColourGradient (colours::amberHot, 0.0f, logo.getY() + 8.0f, colours::orange, 0.0f, logo.getBottom() - 8.0f, false));
        g.setFont (fonts.get (true, 72.0f, 0.2f));
        g.drawText ("TORKA", logo, juce::Justification::centredLeft, false);

        g.setColour (colours::copper.withAlpha (0.55f));
        g.drawVerticalLine (340, 36.0f, 102.0f);

        g.setColour (colours::cream);
        g.setFont (fonts.get (true, 32.0f, 0.08f));
        // A long heading is squeezed to as little as 0.7 of its width to stay on one line, and
        // shortened after that; the settings line below works the same way.
        g.drawFittedText (title.heading, juce::Rectangle<int> (368, 30, 860, 42), juce::Justification::centredLeft, 1, 0.7f);
        g.setColour (colours::dim);
        g.setFont (fonts.get (false, 19.0f));
        g.drawFittedText (title.settings, juce::Rectangle<int> (368, 74, 860, 28), juce::Justification::centredLeft, 1, 0.7f);

        g.setColour (colours::dim);
        g.setFont (fonts.get (false, 15.0f, 0.3f));
        g.drawText ("CHARACTER PROCESSOR", juce::Rectangle<float> ((float) width - 420.0f, 38.0f, 372.0f, 22.0f), juce::Justification::centredRight, false);
        g.setFont (fonts.get (false, 16.0f));
        // A whole number of kilohertz is shown without decimals, others with one: 48000 gives "48
        // kHz" and 44100 gives "44.1 kHz".
        g.drawText (juce::String (m.sampleRate / 1000.0, m.sampleRate == std::round (m.sampleRate / 1000.0) * 1000.0 ? 0 : 1)
                        + " kHz  |  latency " + juce::String (m.latency) + " samples",
                    juce::Rectangle<float> ((float) width - 420.0f, 70.0f, 372.0f, 22.0f), juce::Justification::centredRight, false);

        g.setColour (colours::copper.withAlpha (0.5f));
        g.drawHorizontalLine (128, 0.0f, (float) width);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawHorizontalLine (129, 0.0f, (float) width);
    }
} // namespace

PlotTitle plotTitle (const ParameterValues& values)
{
    // Settings without a preset start from INIT, as in the preset bar.
    PlotTitle title;
    // A preset given as a path is reduced to its bare file name, so "presets/Warm.xml" becomes
    // "Warm", while a plain name is shown as it is. The directory only makes a full path out of a
    // relative one.
    title.heading = values.preset.isEmpty() ? juce::String ("INIT")
                    : values.preset.endsWithIgnoreCase (".xml") || values.preset.containsChar ('/')
                        ? juce::File::getCurrentWorkingDirectory().getChildFile (values.preset).getFileNameWithoutExtension()
                        : values.preset;
    title.settings = values.describeChanges();
    return title;
}

// Paints from back to front, so the background has to come before the header and the panels.
juce::Image drawPlot (const Measurements& m, const PlotTitle& title)
{
    // A software image: drawing and PNG encoding need no display.
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const Fonts fonts;

    g.setGradientFill (juce::ColourGradient (colours::backgroundTop, 0.0f, 0.0f, colours::backgroundLow, 0.0f, (float) height, false));
    g.fillAll();
    drawHeader (g, fonts, m, title);

    constexpr float margin = 36.0f, gap = 24.0f, top = 152.0f, rowHeight = 452.0f;
    // (1600 - 72 - 24) / 2 = 752 pixels for each of the two upper panels.
    const auto half = ((float) width - 2.0f * margin - gap) / 2.0f;
    drawStaticCurve (g, fonts, { margin, top, half, rowHeight }, m);
    drawHarmonics (g, fonts, { margin + half + gap, top, half, rowHeight }, m);
    // The wide panel starts at 152 + 452 + 24 = 628 and ends at 988, above the footer line at
    // 1008.
    drawResponse (g, fonts, { margin, top + rowHeight + gap, (float) width - 2.0f * margin, 360.0f }, m);

    g.setColour (colours::dim.withAlpha (0.75f));
    g.setFont (fonts.get (false, 14.0f));
    // The version is joined in by the compiler as adjacent string literals, so the macro must
    // expand to a quoted string.
    g.drawText ("torka plot  |  TORKA " JucePlugin_VersionString "  |  measured offline through the plug-in's own processor",
                juce::Rectangle<float> (margin, (float) height - 32.0f, (float) width - 2.0f * margin, 20.0f),
                juce::Justification::centredRight, false);
    return image;
}

// Every row has the same five columns, whatever it holds, and the series name tells the kinds
// apart; cells that do not apply stay empty.
juce::String plotCsv (const Measurements& m, const ParameterValues& values, const PlotTitle& title)
{
    juce::String csv;
    const auto row = [&] (const juce::String& series, const juce::String& xUnit, const juce::String& x, const juce::String& yUnit, const juce::String& y)
    {
        // A field with a comma, quote or line break is wrapped in quotes and its own quotes are
        // doubled, so a heading like Warm, "old" stays one cell. Preset names and settings may
        // hold such characters.
        const auto field = [] (const juce::String& s) { return s.containsAnyOf (",\"\n") ? "\"" + s.replace ("\"", "\"\"") + "\"" : s; };
        csv << field (series) << "," << field (xUnit) << "," << field (x) << "," << field (yUnit) << "," << field (y) << "\n";
    };

    row ("series", "x unit", "x", "y unit", "y");
    for (const auto& s : m.spectra)
        row ("THD at " + juce::String (s.inputDb, 0) + " dBFS", "", "", "%", number (s.thdPercent));
    row ("title", "", "", "", title.heading);
    for (const auto& v : values.values)
        row ("setting", "parameter", v.id, "value", number (v.real));
    row ("sample rate", "", "", "Hz", number (m.sampleRate));
    row ("latency", "", "", "samples", juce::String (m.latency));
    for (const auto& p : m.staticCurve)
        row ("static curve", "input dBFS", number (p.x), "output dBFS", number (p.y));
    for (const auto& s : m.spectra)
    {
        row ("fundamental at " + juce::String (s.inputDb, 0) + " dBFS", "Hz", "1000", "output dBFS", number (s.fundamentalDb));
        // Starts at 2, as index 0 is unused and index 1 is the reference itself. Harmonics that
        // are not finite get no row, so a reader must go by the order column and not by position.
        for (int n = 2; n < (int) s.harmonicsDb.size(); ++n)
            if (std::isfinite (s.harmonicsDb[(size_t) n]))
                row ("harmonics at " + juce::String (s.inputDb, 0) + " dBFS", "order", juce::String (n), "dB re fundamental",
                     number (s.harmonicsDb[(size_t) n]));
    }
    for (const auto& p : m.response)
        row ("response at " + juce::String (m.responseLevelDb, 0) + " dBFS", "Hz", number (p.x), "dB", number (p.y));
    return csv;
}
} // namespace torka::cli
