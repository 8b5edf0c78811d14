// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProcessor.h"
#include "gui/MenuBox.h"
#include "widgets/Fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

using Look = hoa::gui::MenuBox::MenuLAF;

TEST (FontHolder, GivesTheEmbeddedLightFaceMadeOnce)
{
    const auto a = kestrel::gui_utils::Fonts::regular (15.0f, 0.15f);
    const auto b = kestrel::gui_utils::Fonts::regular (15.0f, 0.15f);

    EXPECT_EQ (a, b);
    EXPECT_EQ (a.getTypefacePtr(), b.getTypefacePtr()) << "one typeface for the process";
    EXPECT_TRUE (a.getTypefaceName().startsWith ("JetBrains Mono")) << a.getTypefaceName();
    EXPECT_FLOAT_EQ (a.getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (a.getExtraKerningFactor(), 0.15f);

    // The face comes from the embedded file, not from the system: its glyphs are monospaced.
    EXPECT_FLOAT_EQ (a.getStringWidthFloat ("iiii"), a.getStringWidthFloat ("WWWW"));
}

// Each test runs in a process of its own, so here the first calls are these, racing.
TEST (FontHolder, FirstCallsFromManyThreadsShareOneHolderAndOneFace)
{
    constexpr int numThreads = 8;
    std::array<const kestrel::gui_utils::Fonts*, numThreads> holders {};
    std::array<juce::Typeface::Ptr, numThreads> faces;
    std::atomic<int> unready { numThreads };

    std::vector<std::thread> threads;
    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([&, i]
        {
            // All of them start at once.
            unready.fetch_sub (1);
            while (unready.load() > 0)
                std::this_thread::yield();

            faces[(size_t) i] = kestrel::gui_utils::Fonts::regular (15.0f, 0.15f).getTypefacePtr();
            holders[(size_t) i] = &kestrel::gui_utils::Fonts::fonts();
        });
    for (auto& t : threads)
        t.join();

    ASSERT_NE (faces[0], nullptr);
    for (size_t i = 1; i < numThreads; ++i)
    {
        EXPECT_EQ (holders[i], holders[0]) << "thread " << i;
        EXPECT_EQ (faces[i], faces[0]) << "thread " << i;
    }
    EXPECT_EQ (kestrel::gui_utils::Fonts::regular (12.0f, 0.0f).getTypefacePtr(), faces[0]) << "and every later call";
}

namespace
{
// A pop-up item drawn on black at an offset inside a larger picture, so that anything
// drawn outside the item shows too.
const juce::Point<int> itemOffset (20, 8);

juce::Image drawItemAt (Look& look, juce::Rectangle<int> item, bool separator, bool active, bool highlighted, bool ticked,
                        bool subMenu, const juce::String& text = {})
{
    juce::Image image (juce::Image::ARGB, item.getRight() + 20, item.getBottom() + 8, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    look.drawPopupMenuItem (g, item, separator, active, highlighted, ticked, subMenu, text, "", nullptr, nullptr);
    return image;
}

juce::Image drawItem (Look& look, bool separator, bool active, bool highlighted, bool ticked, bool subMenu,
                      const juce::String& text = {})
{
    return drawItemAt (look, { 0, 0, 200, 24 }, separator, active, highlighted, ticked, subMenu, text);
}

bool lit (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getBrightness() > 0.02f;
}

// The smallest rectangle holding every pixel brighter than the black backdrop, from the
// column fromX on.
juce::Rectangle<int> litArea (const juce::Image& image, int fromX = 0)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = juce::jmax (0, fromX); x < image.getWidth(); ++x)
            if (lit (image, x, y))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}
} // namespace

// Measured on the drawn pixels of a 200 x 24 item: the text box is (15, 1, 170, 22), the
// highlight (3, 1, 194, 22), the separator one pixel high and inset 8 on both sides, the
// tick a 5 x 5 dot centred in the text box's first 24 pixels, and the sub-menu arrow at
// the text box's right end, which it takes from the text.
TEST (MenuLook, PlacesItemPartsWhereTheyBelong)
{
    Look look;
    look.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::white.withAlpha (0.14f));
    look.setColour (juce::PopupMenu::textColourId, juce::Colours::whitesmoke);
    const juce::Rectangle<int> item (itemOffset.x, itemOffset.y, 200, 24);
    const auto inItem = [] (int x, int y, int w, int h) { return juce::Rectangle<int> (x, y, w, h) + itemOffset; };
    const auto textBox = inItem (15, 1, 170, 22);

    EXPECT_EQ (litArea (drawItemAt (look, item, false, true, true, false, false)), inItem (3, 1, 194, 22)) << "highlight";
    EXPECT_EQ (litArea (drawItemAt (look, item, true, true, false, false, false)), inItem (8, 12, 184, 1)) << "separator";
    EXPECT_EQ (litArea (drawItemAt (look, item, false, true, false, true, false)), inItem (24, 9, 5, 5)) << "tick";

    // Text too long for the box is fitted into it, from its left edge to its right.
    const auto longText = juce::String::repeatedString ("M", 40);
    const auto text = litArea (drawItemAt (look, item, false, true, false, false, false, longText));
    EXPECT_TRUE (textBox.contains (text)) << text.toString();
    EXPECT_LE (text.getX() - textBox.getX(), 2) << text.toString();
    EXPECT_LE (textBox.getRight() - text.getRight(), 10) << text.toString();

    // After a tick the text starts 24 pixels further right.
    const auto afterTick = litArea (drawItemAt (look, item, false, true, false, true, false, "MMMM"), textBox.getX() + 9 + 5);
    EXPECT_GE (afterTick.getX(), textBox.getX() + 24);
    EXPECT_LE (afterTick.getX(), textBox.getX() + 26);

    // The arrow starts 12 pixels (half the item's height) before the text box's right end
    // and is 0.4 x 12 wide and 0.5 x 12 high, plus its 2-pixel line; it is centred on the
    // item, and the text keeps clear of it.
    const auto arrow = litArea (drawItemAt (look, item, false, true, false, false, true));
    EXPECT_GE (arrow.getX(), textBox.getRight() - 12 - 1) << arrow.toString();
    EXPECT_LE (arrow.getX(), textBox.getRight() - 12) << arrow.toString();
    EXPECT_LE (arrow.getWidth(), 5 + 2 + 2) << arrow.toString();
    EXPECT_LE (arrow.getHeight(), 6 + 2 + 2) << arrow.toString();
    EXPECT_NEAR (arrow.toFloat().getCentreY(), (float) item.getCentreY(), 1.0f) << arrow.toString();
    EXPECT_EQ (litArea (drawItemAt (look, item, false, true, false, false, true, longText), arrow.getX()), arrow)
        << "no text where the arrow is";
    EXPECT_FALSE (litArea (drawItemAt (look, item, false, true, false, false, false, longText), arrow.getX()).isEmpty())
        << "where text reaches without one";

    // An item too small for any of it draws nothing.
    const juce::Rectangle<int> narrow (10, 40, 12, 2);
    for (const auto separator : { true, false })
        EXPECT_TRUE (litArea (drawItemAt (look, narrow, separator, true, ! separator, false, false, "MMMM")).isEmpty()) << separator;
}

TEST (MenuLook, DrawsHighlightSeparatorTickAndArrowOnTheirPixels)
{
    Look look;
    look.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::white.withAlpha (0.14f));
    look.setColour (juce::PopupMenu::textColourId, juce::Colours::whitesmoke);

    const auto highlighted = drawItem (look, false, true, true, false, false);
    EXPECT_TRUE (lit (highlighted, 100, 12));
    EXPECT_FALSE (lit (highlighted, 1, 12)) << "left of the highlight";
    EXPECT_FALSE (lit (highlighted, 198, 12)) << "right of the highlight";
    EXPECT_FALSE (lit (highlighted, 100, 0)) << "above the highlight";
    EXPECT_FALSE (lit (drawItem (look, false, false, true, false, false), 100, 12)) << "inactive items are not highlighted";

    const auto separator = drawItem (look, true, true, false, false, false);
    EXPECT_TRUE (lit (separator, 100, 12));
    EXPECT_FALSE (lit (separator, 100, 11));
    EXPECT_FALSE (lit (separator, 100, 13));
    EXPECT_FALSE (lit (separator, 6, 12)) << "inset 8 pixels";
    EXPECT_FALSE (lit (separator, 193, 12)) << "inset 8 pixels";

    const auto ticked = drawItem (look, false, true, false, true, false);
    EXPECT_TRUE (lit (ticked, 26, 11)) << "the dot, centred in the first 24 pixels of the text box";
    EXPECT_FALSE (lit (ticked, 20, 11));

    const auto withSubMenu = drawItem (look, false, true, false, false, true);
    EXPECT_TRUE (lit (withSubMenu, 174, 12)) << "the arrow's point, 0.4 k right of its base";
    EXPECT_FALSE (lit (withSubMenu, 150, 12));
}

TEST (MenuLook, DimsInactiveTextToFortyPercent)
{
    Look look;
    look.setColour (juce::PopupMenu::textColourId, juce::Colours::white);

    const auto brightest = [] (const juce::Image& image)
    {
        float peak = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                peak = std::max (peak, image.getPixelAt (x, y).getBrightness());
        return peak;
    };

    const auto active = brightest (drawItem (look, false, true, false, false, false, "MMMM"));
    const auto inactive = brightest (drawItem (look, false, false, false, false, false, "MMMM"));
    ASSERT_GT (active, 0.9f) << "white text on black";
    EXPECT_NEAR (inactive / active, 0.4f, 0.02f);
}
