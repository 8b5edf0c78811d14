// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DesktopScale.h"

#include <gtest/gtest.h>

TEST (DesktopScale, XftDpiGivesTheScaleUnrounded)
{
    struct Case { const char* resources; double scale; };
    const Case cases[] = {
        { "Xft.dpi:\t96\n", 1.0 },
        { "Xft.dpi:\t144\n", 1.5 },
        { "Xft.dpi:\t192\n", 2.0 },
        { "Xft.dpi:\t120\n", 1.25 },
        { "Xft.dpi: 168.0", 1.75 },
        { "*customization:\t-color\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5 },
        { "  Xft.dpi:   192  \r\nXterm*font: fixed\r\n", 2.0 },
    };
    for (const auto& c : cases)
    {
        const auto scale = hoa::gui::scaleFromXftDpi (c.resources);
        ASSERT_TRUE (scale.has_value()) << c.resources;
        EXPECT_DOUBLE_EQ (*scale, c.scale) << c.resources;
    }
}

TEST (DesktopScale, NoUsableXftDpiGivesNone)
{
    for (const auto* resources : { "", "Xft.antialias:\t1\n", "Xft.dpi:\n", "Xft.dpi:\tlarge\n", "Xft.dpi:\t-96\n",
                                   "Xft.dpi:\t0\n", "Xft.dpi:\t5000\n", "Xft.dpiScale:\t2\n", "Xft.DPI:\t192\n", "! Xft.dpi:\t192\n" })
        EXPECT_FALSE (hoa::gui::scaleFromXftDpi (resources).has_value()) << resources;
}
