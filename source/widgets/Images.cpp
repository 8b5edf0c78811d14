// SPDX-License-Identifier: GPL-3.0-or-later
#include "Images.h"

#include <BinaryData.h>

namespace kestrel
{
namespace
{
    juce::Image load (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }
} // namespace

Images::Images()
    : meterBar (load (BinaryData::barnew_png, BinaryData::barnew_pngSize)),
      backButton (load (BinaryData::Back_png, BinaryData::Back_pngSize)),
      deleteButton (load (BinaryData::Delete_png, BinaryData::Delete_pngSize)),
      loadButton (load (BinaryData::Load_png, BinaryData::Load_pngSize)),
      saveButton (load (BinaryData::Save_png, BinaryData::Save_pngSize)),
      bypassButton (load (BinaryData::bypass_png, BinaryData::bypass_pngSize))
{
}

juce::Image Images::unlit (const juce::Image& picture)
{
    if (! picture.isValid())
        return {};

    auto grey = picture.convertedToFormat (juce::Image::ARGB);
    grey.duplicateIfShared();
    const juce::Image::BitmapData data (grey, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
    {
        for (int x = 0; x < data.width; ++x)
        {
            // Premultiplied, so the grey never exceeds the alpha.
            auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
            const auto level = (juce::uint8) juce::roundToInt (0.55f * (0.299f * p->getRed() + 0.587f * p->getGreen() + 0.114f * p->getBlue()));
            p->setARGB (p->getAlpha(), level, level, level);
        }
    }
    return grey;
}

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
    if (! frame.isValid())
        return;

    g.drawImage (frame, { 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::stretchToFit);
}
} // namespace kestrel
