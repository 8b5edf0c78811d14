// SPDX-License-Identifier: GPL-3.0-or-later
#include "AreaAverage.h"
#include "TestSupport.h"
#include "common/EditorLayout.h"
#include "widgets/Art.h"
#include "widgets/Images.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
using hoa::layout::filmStripFrames;

// height is that of the whole image with all its frames, so one frame is height / frames tall. A
// plain picture has frames = 1.
struct Picture { const char* name; const char* data; int size; int width, height, frames; };

// A film strip: its frames' size and count are the editor's layout.
Picture strip (const char* name, const char* data, int size, const hoa::layout::FilmStrip& layout)
{
    // Taking the numbers from the layout ties the two together: changing a frame size there
    // without new art makes the size test fail.
    return { name, data, size, layout.frameWidth, layout.stripHeight(), filmStripFrames };
}

// Strips and the background take their size from the editor's layout; the icons and the meter bar
// are pinned by literal numbers. The knob sheet below also picks its strips from this table by
// name.
const Picture pictures[] = {
    strip ("Air_Knib_128.png", BinaryData::Air_Knib_128_png, BinaryData::Air_Knib_128_pngSize, hoa::layout::airKnob),
    { "Back.png", BinaryData::Back_png, BinaryData::Back_pngSize, 84, 84, 1 },
    { "BackgroundFinal.png", BinaryData::BackgroundFinal_png, BinaryData::BackgroundFinal_pngSize,
      hoa::layout::gridWidth, hoa::layout::gridHeight, 1 },
    { "Delete.png", BinaryData::Delete_png, BinaryData::Delete_pngSize, 84, 84, 1 },
    strip ("Fader_Output_128.png", BinaryData::Fader_Output_128_png, BinaryData::Fader_Output_128_pngSize, hoa::layout::outputFader),
    strip ("Heat_Knob_128.png", BinaryData::Heat_Knob_128_png, BinaryData::Heat_Knob_128_pngSize, hoa::layout::heatKnob),
    strip ("Ignite_Knob_128.png", BinaryData::Ignite_Knob_128_png, BinaryData::Ignite_Knob_128_pngSize, hoa::layout::igniteKnob),
    strip ("Input_Fader_128.png", BinaryData::Input_Fader_128_png, BinaryData::Input_Fader_128_pngSize, hoa::layout::inputFader),
    { "Load.png", BinaryData::Load_png, BinaryData::Load_pngSize, 84, 84, 1 },
    strip ("Punch_Knob_128.png", BinaryData::Punch_Knob_128_png, BinaryData::Punch_Knob_128_pngSize, hoa::layout::punchKnob),
    { "Save.png", BinaryData::Save_png, BinaryData::Save_pngSize, 84, 84, 1 },
    strip ("Weight_Knob_128.png", BinaryData::Weight_Knob_128_png, BinaryData::Weight_Knob_128_pngSize, hoa::layout::weightKnob),
    { "bar-new.png", BinaryData::barnew_png, BinaryData::barnew_pngSize, 18, 967, 1 },
    { "bypass.png", BinaryData::bypass_png, BinaryData::bypass_pngSize, 43, 43, 1 },
};

// Frames are stacked from top to bottom, frame 0 first. The division drops any remainder, so the
// strip's height must be a multiple of frames, or later frames would be cut at the wrong rows.
juce::Image frameOf (const juce::Image& strip, int frames, int index)
{
    const auto h = strip.getHeight() / frames;
    return strip.getClippedImage ({ 0, index * h, strip.getWidth(), h });
}

// Walks the bounds of a only, so both images must have the same size for the answer to mean
// anything. It stops at the first pixel that differs.
bool differ (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;
    return false;
}
} // namespace

TEST (Pictures, EveryPictureDecodesAtItsSizeAndFrameLayout)
{
    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.name);
        const auto image = juce::ImageFileFormat::loadFrom (p.data, (size_t) p.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);
        // frameOf relies on this: rows left over after the division would belong to no frame.
        EXPECT_EQ (image.getHeight() % p.frames, 0);

        if (p.frames > 1)
        {
            EXPECT_TRUE (differ (frameOf (image, p.frames, 0), frameOf (image, p.frames, p.frames - 1))) << "the control moves from its first to its last frame";
            // Two neighbours in the middle must differ as well, which a strip that only changes
            // near its ends would fail.
            EXPECT_TRUE (differ (frameOf (image, p.frames, 63), frameOf (image, p.frames, 64)));
        }
    }
}

// Frames 0, 64 and 127 of each knob strip side by side, for a person to look at: drawn
// by the knobs' own film-strip drawer at the values 0, 0.5 and 1, and read back from
// the file to see that each place holds exactly the frame it should.
TEST (Pictures, WritesKnobFramesForInspection)
{
    const int gap = 16;
    const juce::Colour backdrop (0xff2a2622);
    struct Shown { float value; int frame; };
    // With 128 frames, 0.5 * 127 = 63.5 lies exactly between frames 63 and 64; the drawer is
    // expected to choose 64.
    const Shown shown[] = { { 0.0f, 0 }, { 0.5f, 64 }, { 1.0f, filmStripFrames - 1 } };

    // "Kn" matches both "Knob" and the spelling "Knib" and leaves out the faders. The pointers
    // stay valid because the table is a constant at namespace scope.
    std::vector<const Picture*> knobs;
    for (const auto& p : pictures)
        if (juce::String (p.name).contains ("Kn"))
            knobs.push_back (&p);
    ASSERT_EQ (knobs.size(), 5u);

    // Each knob gets a row of three cells, and the widest knob sets the sheet's width. A frame 100
    // pixels wide needs 16 + 3 * (100 + 16) = 364. The height grows by one frame and one gap for
    // each knob.
    int width = gap, height = gap;
    for (const auto* k : knobs)
    {
        width = juce::jmax (width, gap + 3 * (k->width + gap));
        height += k->height / k->frames + gap;
    }

    // Filled in the same order as knobs, because the same index is used for both further down. It
    // must be complete before cell is first called, as cell reads the frame sizes from it.
    std::vector<kestrel::FilmStripImage> strips;
    for (const auto* k : knobs)
        strips.emplace_back (juce::ImageFileFormat::loadFrom (k->data, (size_t) k->size), k->frames);

    // Where each frame goes on the sheet.
    const auto cell = [&] (size_t knob, size_t column)
    {
        // Rows can differ in height, so the top edge is the sum of the rows above, each followed
        // by a gap. Both the drawing and the check go through this function and so agree on where
        // a frame lies.
        int y = gap;
        for (size_t i = 0; i < knob; ++i)
            y += strips[i].frameHeight + gap;
        const auto w = strips[knob].image.getWidth();
        return juce::Rectangle<int> (gap + (int) column * (w + gap), y, w, strips[knob].frameHeight);
    };

    juce::Image sheet (juce::Image::ARGB, width, height, true);
    {
        // The context lives only in this block, so drawing has ended before the sheet is encoded.
        juce::Graphics g (sheet);
        g.fillAll (backdrop);
        for (size_t k = 0; k < strips.size(); ++k)
            for (size_t column = 0; column < 3; ++column)
            {
                const auto area = cell (k, column);
                // setOrigin is relative to the current origin. Without restoring the state after
                // each cell, the offsets would add up and later frames would land in the wrong
                // place.
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (area.getPosition());
                strips[k].drawWithin (g, area.getWidth(), area.getHeight(), shown[column].value);
            }
    }

    const auto file = torka::test::testOutputFolder().getChildFile ("knob-frames-0-64-127.png");
    // A FileOutputStream opened on an existing file appends to it, so a picture left from an
    // earlier run would stay at the front and be the one read back.
    file.deleteFile();
    {
        // The stream closes at the end of this block, which puts all its bytes in the file before
        // it is loaded again.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
    }

    const auto written = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (written.isValid());
    // The cells are computed for the sheet's size, so a picture of another size must not reach the
    // comparisons.
    ASSERT_EQ (written.getBounds(), sheet.getBounds());
    for (size_t k = 0; k < strips.size(); ++k)
        for (size_t column = 0; column < 3; ++column)
        {
            SCOPED_TRACE (juce::String (knobs[k]->name) + " frame " + juce::String (shown[column].frame));
            const auto& strip = strips[k];

            // The frame's own slice of the strip over the backdrop, nothing stretched.
            juce::Image expected (juce::Image::ARGB, strip.image.getWidth(), strip.frameHeight, true);
            {
                // The frame is laid over the same backdrop as on the sheet, so partly transparent
                // pixels blend to the same colours and can be compared exactly.
                juce::Graphics g (expected);
                g.fillAll (backdrop);
                g.drawImageAt (frameOf (strip.image, strip.numFrames, shown[column].frame), 0, 0);
            }
            EXPECT_FALSE (differ (written.getClippedImage (cell (k, column)), expected));
        }

    // The gaps between frames stay clear.
    EXPECT_EQ (written.getPixelAt (gap / 2, gap / 2), backdrop);
    // Half a gap to the left of the second column, at mid-height: a frame drawn too wide would
    // spill into this pixel.
    EXPECT_EQ (written.getPixelAt (cell (0, 1).getX() - gap / 2, cell (0, 1).getCentreY()), backdrop);
}

// The frames cut at build time are, pixel for pixel, the slices of the strips in
// resources/, in order: what the editor decodes on demand is the art as drawn.
TEST (Pictures, EveryFrameCutAtBuildTimeIsItsSliceOfTheStrip)
{
    using kestrel::art::Picture;
    // Inside this test Picture means kestrel::art::Picture, which hides the struct of the same
    // name at the top.
    struct Strip { Picture picture; const char* data; int size; hoa::layout::FilmStrip layout; };
    const Strip strips[] = {
        { Picture::weight, BinaryData::Weight_Knob_128_png, BinaryData::Weight_Knob_128_pngSize, hoa::layout::weightKnob },
        { Picture::air, BinaryData::Air_Knib_128_png, BinaryData::Air_Knib_128_pngSize, hoa::layout::airKnob },
        { Picture::heat, BinaryData::Heat_Knob_128_png, BinaryData::Heat_Knob_128_pngSize, hoa::layout::heatKnob },
        { Picture::punch, BinaryData::Punch_Knob_128_png, BinaryData::Punch_Knob_128_pngSize, hoa::layout::punchKnob },
        { Picture::ignite, BinaryData::Ignite_Knob_128_png, BinaryData::Ignite_Knob_128_pngSize, hoa::layout::igniteKnob },
        { Picture::inputFader, BinaryData::Input_Fader_128_png, BinaryData::Input_Fader_128_pngSize, hoa::layout::inputFader },
        { Picture::outputFader, BinaryData::Fader_Output_128_png, BinaryData::Fader_Output_128_pngSize, hoa::layout::outputFader },
    };

    for (const auto& s : strips)
    {
        SCOPED_TRACE ((int) s.picture);
        const auto source = kestrel::art::sourceOf (s.picture);
        EXPECT_EQ (source.frames, filmStripFrames);
        EXPECT_EQ (source.width, s.layout.frameWidth);
        // The height is that of a single frame, not of the whole strip.
        EXPECT_EQ (source.height, s.layout.frameHeight);

        // Both sides are converted to ARGB so that a pixel is four bytes in each, which the byte
        // comparison below counts on.
        const auto whole = juce::ImageFileFormat::loadFrom (s.data, (size_t) s.size).convertedToFormat (juce::Image::ARGB);
        ASSERT_TRUE (whole.isValid());
        const juce::Image::BitmapData strip (whole, juce::Image::BitmapData::readOnly);

        int wrong = 0;
        for (int k = 0; k < filmStripFrames; ++k)
        {
            const auto frame = kestrel::art::decodeFull (s.picture, k).convertedToFormat (juce::Image::ARGB);
            ASSERT_TRUE (frame.isValid()) << k;
            // The size has to be right before the rows are compared, since the comparison reads
            // whole rows from both images by these dimensions.
            ASSERT_EQ (frame.getWidth(), s.layout.frameWidth);
            ASSERT_EQ (frame.getHeight(), s.layout.frameHeight);
            const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
            // Row y of frame k is row k * frameHeight + y of the strip: with frames 100 rows tall,
            // row 5 of frame 2 is row 205. Comparing row by row leaves out any padding between
            // rows, and counting bad rows gives one failure for each strip instead of thousands.
            for (int y = 0; y < frame.getHeight(); ++y)
                wrong += std::memcmp (pixels.getLinePointer (y), strip.getLinePointer (k * s.layout.frameHeight + y), (size_t) frame.getWidth() * 4) != 0 ? 1 : 0;
        }
        EXPECT_EQ (wrong, 0) << "rows that differ from the strip";
        EXPECT_FALSE (kestrel::art::decodeFull (s.picture, filmStripFrames).isValid()) << "no frame past the last";
        EXPECT_FALSE (kestrel::art::decodeFull (s.picture, -1).isValid());
    }
}

// The buttons' and the meters' pictures, made from pixels read at build time, are
// exactly what JUCE makes of their PNGs: the same format, size and every pixel.
TEST (Pictures, EveryIconIsItsPngAsJuceDecodesIt)
{
    // The table below holds references into this object, so it must outlive the table.
    const kestrel::Images images;
    struct Icon { const char* name; const juce::Image& made; const char* data; int size; };
    const Icon icons[] = {
        { "Back.png", images.backButton, BinaryData::Back_png, BinaryData::Back_pngSize },
        { "Delete.png", images.deleteButton, BinaryData::Delete_png, BinaryData::Delete_pngSize },
        { "Load.png", images.loadButton, BinaryData::Load_png, BinaryData::Load_pngSize },
        { "Save.png", images.saveButton, BinaryData::Save_png, BinaryData::Save_pngSize },
        { "bypass.png", images.bypassButton, BinaryData::bypass_png, BinaryData::bypass_pngSize },
        { "bar-new.png", images.meterBar, BinaryData::barnew_png, BinaryData::barnew_pngSize },
    };

    for (const auto& icon : icons)
    {
        SCOPED_TRACE (icon.name);
        const auto decoded = juce::ImageFileFormat::loadFrom (icon.data, (size_t) icon.size);
        ASSERT_TRUE (decoded.isValid());
        ASSERT_TRUE (icon.made.isValid());
        EXPECT_EQ (icon.made.getFormat(), decoded.getFormat());
        ASSERT_EQ (icon.made.getBounds(), decoded.getBounds());

        const juce::Image::BitmapData a (icon.made, juce::Image::BitmapData::readOnly), b (decoded, juce::Image::BitmapData::readOnly);
        // One byte count, width times stride, serves both images, so their pixels must be equally
        // wide before any row is compared.
        ASSERT_EQ (a.pixelStride, b.pixelStride);
        int wrong = 0;
        for (int y = 0; y < decoded.getHeight(); ++y)
            wrong += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (decoded.getWidth() * a.pixelStride)) != 0 ? 1 : 0;
        EXPECT_EQ (wrong, 0) << "rows that differ from the PNG";
    }
    EXPECT_EQ (images.meterBar.getFormat(), juce::Image::RGB) << "the meter's bar has no transparency";
    EXPECT_EQ (images.backButton.getFormat(), juce::Image::ARGB);
}

// The editor's resampler against the pixel-by-pixel reference, shrinking by whole and
// fractional steps, keeping the size and enlarging.
TEST (Pictures, AreaAveragingMatchesThePixelByPixelReference)
{
    // The fixed seed repeats the same sequence of numbers in each run, so a failure can be
    // reproduced. Alpha is random too, which brings partly transparent pixels into the averages.
    juce::Random random (18);
    juce::Image picture (juce::Image::ARGB, 97, 61, false);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                    (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256)));

    struct Size { int width, height; };
    // From a width of 97, a target of 48 takes about 2.02 source pixels for each result pixel and
    // 33 about 2.94. The 1 x 1 case averages the whole picture, and 150 x 80 enlarges it.
    for (const auto& size : { Size { 48, 30 }, Size { 97, 61 }, Size { 33, 59 }, Size { 20, 7 }, Size { 1, 1 }, Size { 150, 80 } })
    {
        SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height));
        const auto made = kestrel::art::downscale (picture, size.width, size.height);
        ASSERT_EQ (made.getWidth(), size.width);
        ASSERT_EQ (made.getHeight(), size.height);
        // Leaves room for one level of rounding between the two ways of computing the same
        // average.
        EXPECT_LE (torka::test::difference (made, torka::test::areaAverage (picture, size.width, size.height)).largest, 1);
    }
}

// Fine lines must not shimmer: one-pixel stripes brought down to the window's size
// (2.58 to 1) average to greys between 39 % and 61 % white, where picking or
// interpolating pixels keeps black and white stripes.
TEST (Pictures, ShrinkingAveragesFineLinesInsteadOfAliasing)
{
    juce::Image stripes (juce::Image::RGB, hoa::layout::gridWidth, 64, false);
    for (int y = 0; y < stripes.getHeight(); ++y)
        for (int x = 0; x < stripes.getWidth(); ++x)
            stripes.setPixelAt (x, y, x % 2 == 0 ? juce::Colours::white : juce::Colours::black);

    const auto small = kestrel::art::downscale (stripes, hoa::layout::windowWidth, 24);
    // Starting at opposite ends makes the first pixel replace both values.
    int lowest = 255, highest = 0;
    for (int x = 0; x < small.getWidth(); ++x)
    {
        // One row is enough because the stripes run vertically and all rows are alike. Red stands
        // for the grey level, since black and white have equal channels.
        const auto level = small.getPixelAt (x, 12).getRed();
        lowest = juce::jmin (lowest, (int) level);
        highest = juce::jmax (highest, (int) level);
    }
    // A result pixel covers 2.58 columns: one full black and white pair and 0.58 of a further
    // column. White is therefore at least 1 / 2.58 of it, level 98.8, and at most 1.58 / 2.58,
    // level 156.2. The limits leave about two levels for rounding.
    EXPECT_GE (lowest, 97);
    EXPECT_LE (highest, 158);
}
