// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DesktopScale.h"

#include <gtest/gtest.h>

using hoa::gui::DesktopSettings;

// Table-driven checks of how desktop settings become one scale factor, and of the two text parsers
// that read GDK_SCALE and Xft.dpi. In the expected scales a GDK_SCALE value replaces the desktop's
// window factor, and Xft/DPI replaces Xft.dpi. The larger of the factor and the DPI over 96 then
// wins. Values out of range count as unset, so the next source is used, and no usable value at all
// gives an empty result.
TEST (DesktopScale, OneRuleForEveryDesktopsSettings)
{
    struct Case
    {
        const char* desktop;
        DesktopSettings settings;
        std::optional<double> scale;
    };
    // Settings are listed as GDK_SCALE, window factor, Xft/DPI in 1024ths of a DPI, then Xft.dpi.
    // So 122880 / 1024 = 120 DPI, and 120 / 96 = 1.25; 157286 gives about 1.6, which loses to a
    // factor of 2.
    const Case cases[] = {
        { "nothing set", {}, std::nullopt },
        { "GNOME at 2: factor and Xft/DPI", { {}, 2, 196608, {} }, 2.0 },
        { "GNOME at 2 with Xft.dpi 192 as well", { {}, 2, 196608, 192.0 }, 2.0 },
        { "GNOME at 1 with large text", { {}, 1, 122880, {} }, 1.25 },
        { "GNOME at 2 with small text: the factor holds", { {}, 2, 157286, {} }, 2.0 },
        { "factor 1 and Xft.dpi 144", { {}, 1, {}, 144.0 }, 1.5 },
        { "Xft.dpi 144 alone", { {}, {}, {}, 144.0 }, 1.5 },
        { "Xft.dpi 192 alone", { {}, {}, {}, 192.0 }, 2.0 },
        { "Xft.dpi 72 alone", { {}, {}, {}, 72.0 }, 0.75 },
        { "factor 2 alone", { {}, 2, {}, {} }, 2.0 },
        { "factor 2 and Xft.dpi 144", { {}, 2, {}, 144.0 }, 2.0 },
        { "GDK_SCALE 2 alone", { 2, {}, {}, {} }, 2.0 },
        { "GDK_SCALE 2 over a desktop at 1", { 2, 1, 98304, 96.0 }, 2.0 },
        { "GDK_SCALE 1 over a factor of 2 (GNOME's Xft/DPI still says 2)", { 1, 2, 196608, {} }, 2.0 },
        { "GDK_SCALE 1 over a factor of 2", { 1, 2, {}, {} }, 1.0 },
        { "Xft/DPI wins over Xft.dpi", { {}, {}, 98304, 192.0 }, 1.0 },
        { "an unlikely factor counts as unset", { 0, 40, {}, 144.0 }, 1.5 },
        { "an unlikely Xft/DPI counts as unset", { {}, {}, 1024, 144.0 }, 1.5 },
        { "an unlikely Xft.dpi counts as unset", { {}, {}, {}, 5000.0 }, std::nullopt },
        { "Xft.dpi 0", { {}, 1, {}, 0.0 }, 1.0 },
    };
    for (const auto& c : cases)
    {
        const auto scale = hoa::gui::desktopScaleFrom (c.settings);
        // Stops the test on a mismatch, so the expected value below is only dereferenced when both
        // optionals hold one.
        ASSERT_EQ (scale.has_value(), c.scale.has_value()) << c.desktop;
        if (scale)
            EXPECT_DOUBLE_EQ (*scale, *c.scale) << c.desktop;
    }
}

TEST (DesktopScale, GdkScaleIsAWholeNumberFromOne)
{
    struct Case { const char* text; std::optional<int> factor; };
    // Surrounding spaces are accepted, but "1.5" is refused rather than cut to 1, and 99999 is
    // refused for its size although it is a whole number.
    const Case cases[] = {
        { "2", 2 }, { " 3 ", 3 }, { "1", 1 },
        { "", std::nullopt }, { "0", std::nullopt }, { "-2", std::nullopt }, { "1.5", std::nullopt },
        { "two", std::nullopt }, { "99999", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hoa::gui::windowFactorFromText (c.text), c.factor) << '"' << c.text << '"';
}

TEST (DesktopScale, XftDpiIsReadFromTheResourceDatabase)
{
    struct Case { const char* resources; std::optional<double> dpi; };
    // The name must match exactly, case included, so a longer name with the same start or a line
    // commented out with "!" gives nothing.
    const Case cases[] = {
        { "Xft.dpi:\t96\n", 96.0 },
        { "Xft.dpi:\t144\n", 144.0 },
        { "Xft.dpi: 168.0", 168.0 },
        { "*customization:\t-color\nXft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 120.0 },
        { "  Xft.dpi:   192  \r\nXterm*font: fixed\r\n", 192.0 },
        { "", std::nullopt },
        { "Xft.antialias:\t1\n", std::nullopt },
        { "Xft.dpi:\n", std::nullopt },
        { "Xft.dpi:\tlarge\n", std::nullopt },
        { "Xft.dpi:\t-96\n", std::nullopt },
        { "Xft.dpiScale:\t2\n", std::nullopt },
        { "Xft.DPI:\t192\n", std::nullopt },
        { "! Xft.dpi:\t192\n", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hoa::gui::dpiFromXResources (c.resources), c.dpi) << c.resources;
}
