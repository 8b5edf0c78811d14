// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where everything sits in the editor, and how the film strips are cut: the editor lays
// its children out from these, the art tool (tools/art) draws the pictures to them, and
// the tests check both against them. Plain constants, so the art tool needs no plug-in.

#include <array>

namespace hoa::layout
{
// The design grid is the background picture's own pixels; the editor scales every child
// from it to the window on each axis.
constexpr int gridWidth = 2048, gridHeight = 1343;

// The window's one size, and the ratio its constrainer keeps (1.525).
constexpr int windowWidth = 793, windowHeight = 520;
constexpr double aspectRatio = (double) windowWidth / windowHeight;

// A child's place on the design grid: left, top, width and height in grid units.
struct GridRect
{
    int x, y, w, h;
};

// Every film strip holds this many frames, stacked top to bottom, frame 0 at the top.
constexpr int filmStripFrames = 128;

// A control drawn from a film strip: its place on the grid and its frames' pixel size.
// The editor stretches each frame over the control, so the two need not match exactly.
struct FilmStrip
{
    GridRect grid;
    int frameWidth, frameHeight;

    constexpr int stripHeight() const { return frameHeight * filmStripFrames; }
};

constexpr FilmStrip weightKnob { { 361, 876, 245, 247 }, 190, 192 };
constexpr FilmStrip airKnob { { 1440, 877, 244, 244 }, 188, 188 };
constexpr FilmStrip heatKnob { { 420, 324, 200, 201 }, 155, 156 };
constexpr FilmStrip punchKnob { { 1425, 322, 201, 201 }, 153, 156 };
constexpr FilmStrip igniteKnob { { 768, 485, 508, 515 }, 392, 398 };
constexpr FilmStrip inputFader { { 0, 67, 292, 1276 }, 225, 986 };
constexpr FilmStrip outputFader { { 1745, 85, 303, 1257 }, 234, 972 };

// In the order of the editor's knobs and of BaseKnob's strips.
constexpr std::array<FilmStrip, 5> knobs { weightKnob, airKnob, heatKnob, punchKnob, igniteKnob };
// In the order of the editor's faders and of Fader's strips.
constexpr std::array<FilmStrip, 2> faders { inputFader, outputFader };

// Each fader's rectangle holds the meter on its side.
constexpr GridRect inputMeter { 90, 278, 20, 969 };
constexpr GridRect outputMeter { 1938, 278, 20, 969 };

constexpr GridRect backButton { 509, 31, 84, 84 };
constexpr GridRect deleteButton { 1455, 31, 84, 84 };
constexpr GridRect loadButton { 1350, 31, 84, 84 };
constexpr GridRect saveButton { 614, 31, 84, 84 };
constexpr GridRect bypassButton { 1908, 37, 72, 72 };
// In the order of the editor's buttons.
constexpr std::array<GridRect, 5> buttons { backButton, deleteButton, loadButton, saveButton, bypassButton };

constexpr GridRect presetBar { 721, 32, 608, 83 };

// The names painted on the background under each control (every lit pixel of the word),
// in the order of the editor's knobs, then its faders, then the bypass toggle's. The value
// readout covers a control's name while it shows its value. The two fader names share a
// row, so both readouts sit at one height.
constexpr std::array<GridRect, 5> knobLabels { { { 379, 1152, 209, 32 }, { 1514, 1153, 96, 30 }, { 454, 553, 132, 30 },
                                                 { 1441, 552, 169, 32 }, { 877, 1028, 290, 42 } } };
constexpr std::array<GridRect, 2> faderLabels { { { 65, 1269, 170, 32 }, { 1794, 1269, 208, 32 } } };
constexpr GridRect bypassLabel { 1695, 58, 187, 30 };
} // namespace hoa::layout
