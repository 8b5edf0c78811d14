// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

// Everything here is laid out on the editor's design grid (source/common/EditorLayout.h);
// the editor stretches the background over its window and places each control on the
// same grid.
namespace art
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::Point;
using juce::Rectangle;

constexpr int gridW = hoa::layout::gridWidth, gridH = hoa::layout::gridHeight;
constexpr int windowW = hoa::layout::windowWidth, windowH = hoa::layout::windowHeight;

namespace palette
{
    const Colour panelTop  { 0xff201c18 };
    const Colour panelLow  { 0xff121010 };
    const Colour slot      { 0xff070606 };
    const Colour copper    { 0xffc7773a };
    const Colour amber     { 0xffffa53a };
    const Colour amberHot  { 0xffffc878 };
    const Colour orange    { 0xffff7a1f };
    const Colour ember     { 0xffff4a1c };
    const Colour cream     { 0xffeddcc2 };
    const Colour label     { 0xffe4d2b8 };
    const Colour dim       { 0xff8d7c69 };
    const Colour unlit     { 0xff2c2520 };
}

struct Fonts
{
    juce::Typeface::Ptr mono, monoBold, monoHeavy, monoLight;
};

// Loads the faces from the font files themselves so the pictures never depend
// on what the machine's font configuration resolves a family name to.
Fonts loadFonts (const juce::File& jetBrainsDir);

enum class Align { left, centre, right };

// Text as a filled outline scaled by cap height, so it looks the same whatever
// metrics the JUCE version applies to Font heights. `tracking` is extra space per
// letter as a fraction of the cap height; `baseline` is the y of the text's base.
Path textPath (juce::Typeface::Ptr face, const juce::String& text, float capHeight,
               float tracking, float x, float baseline, Align align);

void fillText (Graphics& g, juce::Typeface::Ptr face, const juce::String& text, float capHeight,
               float tracking, float x, float baseline, Align align);

//==============================================================================
inline Rectangle<float> onGrid (const hoa::layout::GridRect& r)
{
    return { (float) r.x, (float) r.y, (float) r.w, (float) r.h };
}

// Where each control sits on the grid and how big its picture is.
struct ControlArt
{
    ControlArt (const char* fileName, const hoa::layout::FilmStrip& strip)
        : file (fileName), frameW (strip.frameWidth), frameH (strip.frameHeight),
          frames (hoa::layout::filmStripFrames), grid (onGrid (strip.grid))
    {
    }

    const char* file;
    int frameW, frameH, frames;
    Rectangle<float> grid;

    Rectangle<int> frame (int k) const   { return { 0, k * frameH, frameW, frameH }; }
    float sx() const                     { return frameW / grid.getWidth(); }
    float sy() const                     { return frameH / grid.getHeight(); }
    Point<float> toFrame (Point<float> p) const  { return { (p.x - grid.getX()) * sx(), (p.y - grid.getY()) * sy() }; }
    Rectangle<float> toFrame (Rectangle<float> r) const
    {
        return Rectangle<float>::leftTopRightBottom (toFrame (r.getTopLeft()).x, toFrame (r.getTopLeft()).y,
                                                     toFrame (r.getBottomRight()).x, toFrame (r.getBottomRight()).y);
    }
};

namespace layout
{
    const ControlArt weight { "Weight_Knob_128.png",  hoa::layout::weightKnob };
    const ControlArt air    { "Air_Knib_128.png",     hoa::layout::airKnob };
    const ControlArt heat   { "Heat_Knob_128.png",    hoa::layout::heatKnob };
    const ControlArt punch  { "Punch_Knob_128.png",   hoa::layout::punchKnob };
    const ControlArt ignite { "Ignite_Knob_128.png",  hoa::layout::igniteKnob };
    const ControlArt input  { "Input_Fader_128.png",  hoa::layout::inputFader };
    const ControlArt output { "Fader_Output_128.png", hoa::layout::outputFader };

    const Rectangle<float> inputMeter  = onGrid (hoa::layout::inputMeter);
    const Rectangle<float> outputMeter = onGrid (hoa::layout::outputMeter);

    const Rectangle<float> backButton   = onGrid (hoa::layout::backButton);
    const Rectangle<float> saveButton   = onGrid (hoa::layout::saveButton);
    const Rectangle<float> loadButton   = onGrid (hoa::layout::loadButton);
    const Rectangle<float> deleteButton = onGrid (hoa::layout::deleteButton);
    const Rectangle<float> bypassButton = onGrid (hoa::layout::bypassButton);
    const Rectangle<float> presetBar    = onGrid (hoa::layout::presetBar);

    // The step buttons take 14% of the bar at each end and the combo box the 72% between;
    // the combo paints its black arrow 27 to 13 window pixels left of its own right end
    // (grid x 1174 to 1210 at 793 px wide), so the light key sits under that.
    const Rectangle<float> presetArrowZone { 1166.0f, 32.0f, 52.0f, 83.0f };
    constexpr float presetStepFraction = 0.14f;

    constexpr float headerBottom = 146.0f;

    // Fader caps run beside the meter; the value is linear in dB from -30 to +20.
    struct FaderTrack { float x, top, bottom; bool scaleOnRight; };
    const FaderTrack inputTrack  {  200.0f, 300.0f, 1225.0f, true };
    const FaderTrack outputTrack { 1848.0f, 300.0f, 1225.0f, false };
    constexpr float capW = 104.0f, capH = 58.0f;
    constexpr float faderMinDb = -30.0f, faderMaxDb = 20.0f;
    constexpr float meterRangeDb = 60.0f;
}

//==============================================================================
enum class IconKind { back, save, load, remove };

Image drawKnobStrip (const ControlArt& art, bool hero);
Image drawFaderStrip (const ControlArt& art, const layout::FaderTrack& track);
Image drawMeterBar();
Image drawIcon (IconKind kind);
Image drawBypassIcon();
Image drawBackground (const Fonts& fonts);

// Shared bits of knob geometry, so the background's well and ticks match the frames.
constexpr float knobStartAngle = -2.35619449f; // -135 degrees, from 12 o'clock clockwise
constexpr float knobEndAngle   =  2.35619449f;
inline float knobAngle (float v)  { return knobStartAngle + v * (knobEndAngle - knobStartAngle); }
// Knob proportions, as fractions of half the frame's shorter side (less a pixel).
struct KnobGeometry { float ring, ringWidth, body, face; };
inline KnobGeometry knobGeometry (bool hero)  { return hero ? KnobGeometry { 0.90f, 0.105f, 0.74f, 0.84f } : KnobGeometry { 0.90f, 0.08f, 0.74f, 0.84f }; }
inline Point<float> polar (Point<float> c, float r, float angle) { return c.getPointOnCircumference (r, angle); }
}
