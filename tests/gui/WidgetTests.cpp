// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"
#include "common/EditorLayout.h"
#include "gui/MenuBox.h"
#include "widgets/FilmStripControls.h"
#include "widgets/LevelMeter.h"
#include "widgets/ValueReadout.h"

#include <gtest/gtest.h>

using kestrel::FilmStripImage;
using kestrel::gui::widgets::BaseKnob;
using kestrel::gui::widgets::Fader;
using kestrel::gui::widgets::LevelMeter;

namespace
{
using torka::test::opaquePixels;
using hoa::layout::filmStripFrames;

// A strip of opaque frames whose red channel is the frame's index.
juce::Image numberedStrip (int width, int frameHeight)
{
    // Left uncleared, because the loop paints over the whole strip.
    juce::Image strip (juce::Image::ARGB, width, frameHeight * filmStripFrames, false);
    juce::Graphics g (strip);
    for (int k = 0; k < filmStripFrames; ++k)
    {
        // The index fits the 8-bit red channel: the last frame is 127. Reading one pixel's red
        // back therefore tells which frame was drawn.
        g.setColour (juce::Colour ((juce::uint8) k, 40, 200));
        g.fillRect (0, k * frameHeight, width, frameHeight);
    }
    return strip;
}

// The image starts out transparent, so a pixel with any alpha afterwards was drawn by the paint
// callback.
juce::Image render (const std::function<void (juce::Graphics&)>& paint, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// Snapshots the component and lists, from the top down, the rows holding at least one pixel that
// isn't fully transparent. Empty means that nothing was drawn.
std::vector<int> litRows (juce::Component& c)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                rows.push_back (y);
                // One lit pixel is enough: leaving the row here keeps it from being listed twice.
                break;
            }
    return rows;
}
} // namespace

TEST (FilmStrip, ChoosesTheFrameNearestToTheValue)
{
    const FilmStripImage strip (numberedStrip (20, 10), filmStripFrames);
    EXPECT_EQ (strip.frameHeight, 10);

    struct Case { float value; int frame; };
    // The value scales to the last index, 127, and rounds to the nearest: 0.25 gives 31.75, so
    // frame 32; 0.5 gives 63.5, so 64; 0.3 gives 38.1, so 38.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 0.25f, 32 }, Case { 0.5f, 64 }, Case { 1.0f, 127 }, Case { 0.3f, 38 } })
    {
        // Pixel (10, 5) lies in the middle of the 20 x 10 frame, away from its edges.
        const auto image = render ([&] (juce::Graphics& g) { strip.drawWithin (g, 20, 10, c.value); }, 20, 10);
        EXPECT_EQ (image.getPixelAt (10, 5).getRed(), c.frame) << c.value;
        EXPECT_EQ (strip.frameIndexFor (c.value), c.frame);
    }
}

TEST (FilmStrip, StretchesTheFrameOverTheWholeControl)
{
    // A 245 x 247 Weight knob showing 190 x 192 frames.
    const FilmStripImage strip (numberedStrip (190, 192), filmStripFrames);
    // Value 1.0 picks the last frame, whose red is 127. It is enlarged about 1.29 times each way,
    // and the count below wants each of the 245 * 247 pixels covered.
    const auto image = render ([&] (juce::Graphics& g) { strip.drawWithin (g, 245, 247, 1.0f); }, 245, 247);
    EXPECT_EQ (opaquePixels (image), 245 * 247);
    for (const auto& corner : { juce::Point<int> (0, 0), juce::Point<int> (244, 0), juce::Point<int> (0, 246), juce::Point<int> (244, 246) })
    {
        // Corners are where resampling would blend in a neighbouring frame or the transparent
        // outside: red may stray by 2, and alpha has to stay nearly full.
        EXPECT_NEAR (image.getPixelAt (corner.x, corner.y).getRed(), 127, 2) << "the last frame reaches " << corner.toString();
        EXPECT_GT (image.getPixelAt (corner.x, corner.y).getAlpha(), 240);
    }
}

TEST (FilmStrip, MissingPicturesAndUnknownStripsDrawNothing)
{
    // A null image has no height to divide among the frames, so the frame height is 0 and drawing
    // has to cope with that.
    const FilmStripImage missing (juce::Image(), filmStripFrames);
    EXPECT_EQ (missing.frameHeight, 0);
    EXPECT_EQ (opaquePixels (render ([&] (juce::Graphics& g) { missing.drawWithin (g, 50, 50, 0.5f); }, 50, 50)), 0);

    // Pictures arrive from a worker thread, so a first snapshot is empty for a valid strip
    // too: each control is looked at once it waits for nothing, beside a valid one that
    // then draws.
    const auto settledRows = [] (auto& control)
    {
        // Each paint asks for the picture, and draws it once it is there.
        std::vector<int> rows;
        EXPECT_TRUE (torka::test::pumpUntil ([&]
        {
            // The paint comes before the question, since painting is what asks for the picture.
            // The rows kept are those of the last snapshot, taken in the round that ended the
            // wait.
            rows = litRows (control);
            return ! control.isWaitingForArt();
        }));
        return rows;
    };
    // Index 0 is the valid strip that has to draw. The others lie past the end or below zero, and
    // must settle with nothing drawn instead of waiting until the pump gives up.
    for (const auto index : { 0, 5, -1, 100 })
    {
        BaseKnob knob;
        knob.setSize (95, 96);
        knob.setFilmStripIndex (index);
        EXPECT_EQ (settledRows (knob).empty(), index != 0) << "knob strip " << index;
    }
    for (const auto index : { 0, 2 })
    {
        Fader fader;
        fader.setSize (113, 494);
        fader.setFilmStripIndex (index);
        EXPECT_EQ (settledRows (fader).empty(), index != 0) << "fader strip " << index;
    }

    LevelMeter meter;
    meter.setSize (8, 375);
    meter.images.meterBar = {};
    // A full level would light the whole height, so the empty result below comes from the missing
    // bar picture and not from a silent meter.
    meter.setLevel (1.0f);
    EXPECT_TRUE (litRows (meter).empty());
}

TEST (FilmStrip, ControlsDrawTheFrameForTheirValue)
{
    BaseKnob knob;
    knob.setSize (95, 96);
    knob.setRange (0.0, 100.0, 0.01);

    knob.setFilmStripIndex (0);
    knob.setValue (0.0);
    // The first frame at a size is decoded off the message thread and drawn once it is ready.
    juce::Image atZero;
    // Each round replaces the snapshot, so the one kept was painted in the round after which
    // nothing was pending.
    EXPECT_TRUE (torka::test::pumpUntil ([&]
    {
        atZero = knob.createComponentSnapshot (knob.getLocalBounds());
        return ! knob.isWaitingForArt();
    }));
    knob.setValue (100.0);
    // Taken without pumping: once the picture is there, a new value has to show in the very next
    // paint.
    const auto atFull = knob.createComponentSnapshot (knob.getLocalBounds());
    // Guards the comparison below: against an empty first snapshot, any drawn knob would seem to
    // have turned.
    EXPECT_GT (opaquePixels (atZero), 0);

    int differing = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 95; ++x)
            differing += atZero.getPixelAt (x, y) != atFull.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 100) << "the knob turns";
}

TEST (LevelMeter, UncoversTheBottomRowsInProportion)
{
    LevelMeter meter;
    meter.setSize (8, 375);

    struct Case { float level; int rows; };
    // Rows are the level times 375, rounded: 0.5 gives 187.5, so 188, and 0.1 gives 37.5, so 38.
    // Levels outside 0 to 1 are clamped to none or all of the rows.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 0.5f, 188 }, Case { 1.0f, 375 }, Case { 1.3f, 375 }, Case { -0.2f, 0 }, Case { 0.1f, 38 } })
    {
        meter.setLevel (c.level);
        const auto rows = litRows (meter);
        EXPECT_EQ ((int) rows.size(), c.rows) << c.level;
        if (! rows.empty())
        {
            // With 188 rows lit, the first is 375 - 188 = 187 and the last is 374, the bottom one.
            EXPECT_EQ (rows.front(), 375 - c.rows) << "from the bottom up";
            EXPECT_EQ (rows.back(), 374);
        }
    }
    // The last case's level comes back as it was set, not rounded to whole rows.
    EXPECT_EQ (meter.getLevel(), 0.1f);
}

TEST (LevelMeter, DrawsTheBarAtItsOwnWidthFromTheLeftEdge)
{
    LevelMeter meter;
    meter.setSize (8, 375);
    meter.setLevel (1.0f);
    // 7.5 pixels cover columns 0 to 6 fully and half of column 7, whose alpha is therefore about
    // 255 / 2.
    meter.setBarWidth (7.5f);

    const auto image = meter.createComponentSnapshot (meter.getLocalBounds());
    EXPECT_GT (image.getPixelAt (0, 200).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (6, 200).getAlpha(), 0);
    EXPECT_NEAR (image.getPixelAt (7, 200).getAlpha(), 128, 8) << "half of the 8th column";

    meter.setBarWidth (-3.0f);
    EXPECT_TRUE (litRows (meter).empty()) << "a negative width draws nothing";
}

namespace
{
// A meter on the screen that counts its paints and what they covered.
struct CountingMeter : public LevelMeter
{
    void paint (juce::Graphics& g) override
    {
        ++paints;
        // Clip areas are joined into one bounding rectangle, so a repaint that reaches further
        // than needed shows even when it is split over several paints.
        painted = painted.isEmpty() ? g.getClipBounds() : painted.getUnion (g.getClipBounds());
        LevelMeter::paint (g);
    }

    int paints = 0;
    juce::Rectangle<int> painted;
};
} // namespace

TEST (LevelMeter, RepaintsOnlyTheRowsThatChange)
{
    using torka::test::pumpMessages;
    using torka::test::pumpUntil;

    CountingMeter meter;
    meter.setSize (8, 375);
    // Only a component on the desktop gets repaints from the window system; the snapshots used in
    // the other tests would not show which area was invalidated.
    meter.addToDesktop (0);
    meter.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return meter.paints > 0; }));
    // Lets late paints from opening the window pass, so they aren't counted in the first case.
    pumpMessages (100);

    // Rows from the top of the meter that a change redraws: [top, bottom); none when equal.
    struct Case { float from, to; int top, bottom; };
    // A level of 0.5 lights 188 rows, from row 187 down, and 0.6 lights 225, from row 150 down.
    // Going between them changes rows 150 to 186 only, hence [150, 187).
    const Case cases[] = {
        { 0.5f, 0.5f, 0, 0 },       // the tick hands over the same level
        { 0.5f, 0.5012f, 0, 0 },    // 187.95 rows: still 188
        { 0.5f, 0.6f, 150, 187 },   // 188 -> 225 rows
        { 0.6f, 0.0f, 150, 375 },   // back to silence
        { 0.0f, -0.2f, 0, 0 },      // clamped: still nothing
        { 1.0f, 1.3f, 0, 0 },       // clamped: still all
        { 0.0f, 1.0f, 0, 375 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        meter.setLevel (c.from);
        // The paint for the starting level has to be over before the counters are cleared, or it
        // would count as part of the change.
        pumpMessages (100);
        meter.paints = 0;
        meter.painted = {};

        meter.setLevel (c.to);
        if (c.top == c.bottom)
        {
            // That no paint comes can only be shown by waiting a while, so this branch pumps for a
            // fixed time.
            pumpMessages (200);
            EXPECT_EQ (meter.paints, 0) << meter.painted.toString();
        }
        else
        {
            ASSERT_TRUE (pumpUntil ([&] { return meter.paints > 0; }, 1000));
            // Further paints of the same change get time to arrive and widen the union before it
            // is compared.
            pumpMessages (50);
            EXPECT_EQ (meter.painted, juce::Rectangle<int> (0, c.top, 8, c.bottom - c.top));
        }
    }

    // The editor sets the same bar width on every layout: only a new width redraws.
    meter.paints = 0;
    meter.setBarWidth (meter.getBarWidth());
    pumpMessages (200);
    EXPECT_EQ (meter.paints, 0);
    meter.setBarWidth (7.75f);
    EXPECT_TRUE (pumpUntil ([&] { return meter.paints > 0; }, 1000));
    meter.removeFromDesktop();
}

TEST (ValueReadout, ReadsEachParameterInItsUnit)
{
    using kestrel::gui::widgets::ValueReadout;
    using namespace hoa::parameters;

    struct Case { std::string_view id; float value; const char* text; };
    // Values are in the parameter's own unit, not 0 to 1. Punch shows two decimals and the other
    // numbers one: 29.96 reads 30.0. Input and Output carry a sign, except where the text rounds
    // to zero: -0.01 reads 0.0, without a minus.
    const Case cases[] = {
        { ids::heat, 12.0f, "Heat 12.0 dB" },
        { ids::heat, 0.0f, "Heat 0.0 dB" },
        { ids::heat, 29.96f, "Heat 30.0 dB" },
        { ids::weight, 42.0f, "Weight 42.0" },
        { ids::ignite, 7.26f, "Ignite 7.3" },
        { ids::air, 10.0f, "Air 10.0" },
        { ids::punch, 0.35f, "Punch 0.35" },
        { ids::punch, 1.0f, "Punch 1.00" },
        { ids::input, -12.5f, "Input -12.5 dB" },
        { ids::input, 3.0f, "Input +3.0 dB" },
        { ids::input, 0.0f, "Input 0.0 dB" },
        { ids::output, -0.01f, "Output 0.0 dB" },
        { ids::output, -30.0f, "Output -30.0 dB" },
        { ids::output, 20.0f, "Output +20.0 dB" },
        { ids::bypass, 1.0f, "Bypass on" },
        { ids::bypass, 0.0f, "Bypass off" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ValueReadout::textFor (*find (c.id), c.value), c.text) << c.value;
}

// A combo box is a component, so it needs a display.
TEST (MenuLook, ComboFontResolvesToARealTypeface)
{
    hoa::gui::MenuBox::MenuLAF look;
    juce::ComboBox box;
    box.setSize (235, 32);
    // A height of 32 gives 0.4 * 32 = 12.8, above the lower limit, so the size checked below is
    // the proportional one.
    const auto font = look.getComboBoxFont (box);

    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains (hoa::gui::MenuBox::MenuLAF::comboTypefaceName()));
    // Which fonts are installed depends on the machine, so the substitute's name is checked only
    // where Helvetica itself is absent.
    if (! juce::Font::findAllTypefaceNames().contains ("Helvetica"))
    {
        EXPECT_EQ (hoa::gui::MenuBox::MenuLAF::comboTypefaceName(), "Liberation Sans") << "fonts-liberation2 has Helvetica's metrics";
    }

    ASSERT_NE (font.getTypefacePtr(), nullptr);
    EXPECT_EQ (font.getTypefacePtr()->getName(), hoa::gui::MenuBox::MenuLAF::comboTypefaceName());
    EXPECT_EQ (font.getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (font.getHeight(), 12.8f);

    // 0.4 of the box's height, but never below 12.
    struct Case { int boxHeight; float fontHeight; };
    // 30 lands exactly on the limit with 12, 40 gives 16, and 10 would give 4 but is raised to 12.
    for (const auto& c : { Case { 30, 12.0f }, Case { 40, 16.0f }, Case { 10, 12.0f } })
    {
        box.setSize (235, c.boxHeight);
        EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), c.fontHeight) << c.boxHeight;
    }
}
