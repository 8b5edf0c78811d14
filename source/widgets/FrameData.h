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
} // namespace kestrel::frames
