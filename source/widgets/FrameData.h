// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The film strips cut into frames at build time (tools/frames writes the definitions
// from the strips in resources/). Each file: "TKFR", frame count, frame width, frame
// height, then frame count + 1 offsets from its start (32-bit little-endian each) that
// bound the frames, each a PNG of its own.
namespace kestrel::frames
{
struct FrameFile
{
    const char* name; // the strip's file name in resources/
    const unsigned char* data;
    int size;
};

extern const FrameFile files[];
extern const int numFiles;

// A small picture as its pixels: RGBA rows, top to bottom, not premultiplied, read as
// JUCE reads the PNG in resources/ it was made from.
struct Icon
{
    const char* name; // the PNG's file name in resources/
    int width, height;
    bool hasAlpha; // JUCE would make it an ARGB image (otherwise RGB)
    const unsigned char* rgba;
};

extern const Icon icons[];
extern const int numIcons;
} // namespace kestrel::frames
