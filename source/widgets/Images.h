// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Art.h"

#include <juce_graphics/juce_graphics.h>

namespace kestrel
{
// The editor's small pictures, made from the pixels that tools/frames read from their
// PNGs at build time (a window opening decodes none of them), each once while any handle
// to it lives. The background and the film strips are large: they are decoded on demand,
// at the size shown, by the art cache (Art.h).
struct Images
{
    Images();

    // A button picture unlit: grey at a little over half its brightness, for a switch
    // that is off.
    static juce::Image unlit (const juce::Image&);

    juce::Image meterBar;
    juce::Image backButton;
    juce::Image deleteButton;
    juce::Image loadButton;
    juce::Image saveButton;
    juce::Image bypassButton;
};

// One film strip held whole in memory: frames stacked top to bottom, frame 0 at the top.
class FilmStripImage
{
public:
    FilmStripImage (juce::Image strip, int frames);

    // Draws the frame for value (0...1) stretched over (0, 0, width, height); nothing
    // when the picture is missing.
    void drawWithin (juce::Graphics& g, int width, int height, float value) const;

    // The frame drawn for a value.
    int frameIndexFor (float value) const { return art::frameIndexFor (value, numFrames); }

    const juce::Image image;
    const int numFrames;
    const int frameHeight;
};
} // namespace kestrel
