// SPDX-License-Identifier: GPL-3.0-or-later
#include "Images.h"
#include "FrameData.h"

#include <cstring>

namespace kestrel
{
namespace
{
    // The pixels as JUCE's PNG reader would leave them: premultiplied ARGB, or RGB for a
    // picture without transparency.
    juce::Image fromPixels (const frames::Icon& icon)
    {
        juce::Image image (icon.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, icon.width, icon.height, icon.hasAlpha);
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < icon.height; ++y)
        {
            // Source rows are packed at four bytes a pixel with no padding, while the destination
            // may pad its rows and use another pixel size, hence getLinePointer and pixelStride.
            const auto* src = icon.rgba + (size_t) y * (size_t) icon.width * 4;
            auto* dest = out.getLinePointer (y);
            for (int x = 0; x < icon.width; ++x, src += 4, dest += out.pixelStride)
            {
                if (icon.hasAlpha)
                {
                    // setARGB stores the bytes as given, so premultiply must follow: red 255 at
                    // alpha 128 ends up at about half.
                    reinterpret_cast<juce::PixelARGB*> (dest)->setARGB (src[3], src[0], src[1], src[2]);
                    reinterpret_cast<juce::PixelARGB*> (dest)->premultiply();
                }
                else
                {
                    // PixelRGB has no alpha and ignores the first argument.
                    reinterpret_cast<juce::PixelRGB*> (dest)->setARGB (0, src[0], src[1], src[2]);
                }
            }
        }
        return image;
    }

    // Made once while any handle to it lives, in JUCE's image cache as a decoded PNG would be.
    juce::Image load (const char* name)
    {
        for (int i = 0; i < frames::numIcons; ++i)
        {
            const auto& icon = frames::icons[i];
            if (std::strcmp (icon.name, name) != 0)
                continue;
            // The address of the pixels serves as the cache key, so each load of the same icon
            // finds the same image.
            const auto hash = (juce::int64) (juce::pointer_sized_int) icon.rgba;
            auto image = juce::ImageCache::getFromHashCode (hash);
            if (! image.isValid())
            {
                image = fromPixels (icon);
                juce::ImageCache::addImageToCache (image, hash);
            }
            return image;
        }
        // An unknown name asserts in debug builds and otherwise gives an invalid image, which
        // drawing code has to check for.
        jassertfalse;
        return {};
    }
} // namespace

Images::Images()
    : meterBar (load ("bar-new.png")),
      backButton (load ("Back.png")),
      deleteButton (load ("Delete.png")),
      loadButton (load ("Load.png")),
      saveButton (load ("Save.png")),
      bypassButton (load ("bypass.png"))
{
}

juce::Image Images::unlit (const juce::Image& picture)
{
    if (! picture.isValid())
        return {};

    auto grey = picture.convertedToFormat (juce::Image::ARGB);
    // convertedToFormat returns the same shared pixels when the picture is ARGB already. Without
    // this copy the loop below would grey the caller's picture, and the cached one with it.
    grey.duplicateIfShared();
    const juce::Image::BitmapData data (grey, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
    {
        for (int x = 0; x < data.width; ++x)
        {
            // Premultiplied, so the grey never exceeds the alpha.
            auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
            // The three weights add up to 1, so opaque white gives 0.55 * 255 = 140.25, stored as
            // 140.
            const auto level = (juce::uint8) juce::roundToInt (0.55f * (0.299f * p->getRed() + 0.587f * p->getGreen() + 0.114f * p->getBlue()));
            p->setARGB (p->getAlpha(), level, level, level);
        }
    }
    return grey;
}

// frameHeight reads the member image, which is declared first and so already holds the strip; the
// parameter has been moved from. The division rounds down: 1000 rows in 7 frames give 142 each,
// and the last 6 rows belong to no frame. A missing strip or a frame count of 0 gives height 0,
// which drawWithin takes as nothing to draw.
FilmStripImage::FilmStripImage (juce::Image strip, int frames)
    : image (std::move (strip)),
      numFrames (frames),
      frameHeight (image.isValid() && frames > 0 ? image.getHeight() / frames : 0)
{
}

void FilmStripImage::drawWithin (juce::Graphics& g, int width, int height, float value) const
{
    if (! image.isValid() || frameHeight <= 0)
        return;

    // A view of the strip's pixels; nothing is copied.
    const auto top = frameIndexFor (value) * frameHeight;
    const auto frame = image.getClippedImage ({ 0, top, image.getWidth(), frameHeight });
    // The clip is cut to the strip's bounds. A value outside 0...1 can land wholly beyond them, as
    // 1.5 does with 101 frames (frame 150), and the result is then invalid.
    if (! frame.isValid())
        return;

    g.drawImage (frame, { 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::stretchToFit);
}
} // namespace kestrel
