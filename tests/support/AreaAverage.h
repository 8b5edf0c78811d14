// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace torka::test
{
// The reference the editor's pictures are checked against: a picture brought to
// width x height by area-averaging, each new pixel the mean of the premultiplied source
// pixels under it, weighted by how much of each it covers. Pixel by pixel in double
// precision, written apart from the editor's own resampler.
inline juce::Image areaAverage (const juce::Image& picture, int width, int height)
{
    const auto source = picture.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image out (juce::Image::ARGB, width, height, true);
    const juce::Image::BitmapData to (out, juce::Image::BitmapData::writeOnly);

    const auto sx = (double) source.getWidth() / width, sy = (double) source.getHeight() / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            double sum[4] = {};
            for (auto j = (int) std::floor (y0); j < (int) std::ceil (y1) && j < source.getHeight(); ++j)
                for (auto i = (int) std::floor (x0); i < (int) std::ceil (x1) && i < source.getWidth(); ++i)
                {
                    const auto w = (std::min (x1, i + 1.0) - std::max (x0, (double) i)) * (std::min (y1, j + 1.0) - std::max (y0, (double) j));
                    const auto& p = *reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (i, j));
                    sum[0] += w * p.getAlpha();
                    sum[1] += w * p.getRed();
                    sum[2] += w * p.getGreen();
                    sum[3] += w * p.getBlue();
                }
            const auto byte = [&] (double v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v / (sx * sy))); };
            reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (x, y))->setARGB (byte (sum[0]), byte (sum[1]), byte (sum[2]), byte (sum[3]));
        }
    return out;
}

// The premultiplied channels of two pictures of one size, compared: the mean and the
// largest absolute difference, in steps of 1/255.
struct Difference
{
    double mean = 0;
    int largest = 0;
};

inline Difference difference (const juce::Image& a, const juce::Image& b)
{
    jassert (a.getBounds() == b.getBounds());
    const auto ca = a.convertedToFormat (juce::Image::ARGB), cb = b.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData da (ca, juce::Image::BitmapData::readOnly), db (cb, juce::Image::BitmapData::readOnly);

    Difference d;
    double total = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto& p = *reinterpret_cast<const juce::PixelARGB*> (da.getPixelPointer (x, y));
            const auto& q = *reinterpret_cast<const juce::PixelARGB*> (db.getPixelPointer (x, y));
            for (const auto diff : { p.getAlpha() - q.getAlpha(), p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue() })
            {
                total += std::abs (diff);
                d.largest = std::max (d.largest, std::abs (diff));
            }
        }
    d.mean = total / (4.0 * a.getWidth() * a.getHeight());
    return d;
}
} // namespace torka::test
