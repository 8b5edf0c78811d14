// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Art.h"
#include "common/EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kestrel::gui::widgets
{
// A slider drawn entirely as the frame of its film strip that matches its value, over
// its whole bounds; nothing else (no background, outline or text). Dragging, the wheel
// and the keys are juce::Slider's own. Frames come from the art cache at the size shown.
template <size_t NumStrips>
class FilmStripSlider : public juce::Slider
{
public:
    // Which strip the control draws; an index outside them draws nothing.
    void setFilmStripIndex (int index)
    {
        filmStripIndex = index;
        repaint();
    }

    // The frame of its strip the control shows now.
    int getFrameIndex()
    {
        return art::frameIndexFor ((float) valueToProportionOfLength (getValue()), hoa::layout::filmStripFrames);
    }

    // Whether the control waits for its frame to be decoded (it draws nothing meanwhile).
    bool isWaitingForArt() const noexcept { return view.isWaiting(); }

    // Asks for the frame it shows now, at its size at density, ahead of its first paint;
    // the key asked for, if any.
    std::optional<art::Key> prefetchArt (float density)
    {
        if ((unsigned int) filmStripIndex >= NumStrips)
            return std::nullopt;
        return art::View::prefetch (strips[(size_t) filmStripIndex], getFrameIndex(), getLocalBounds().toFloat(), density);
    }

    void paint (juce::Graphics& g) override
    {
        if ((unsigned int) filmStripIndex >= NumStrips)
            return;

        // The slider's normalisable range (the parameter's, once attached) applied to its
        // value; JUCE 7 has no getter for the range itself.
        view.draw (g, strips[(size_t) filmStripIndex], getFrameIndex(), getLocalBounds().toFloat());
    }

protected:
    FilmStripSlider (const std::array<art::Picture, NumStrips>& pictures, SliderStyle style)
        : strips (pictures)
    {
        setSliderStyle (style);
        setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    }

private:
    const std::array<art::Picture, NumStrips> strips;
    int filmStripIndex = 0;
    art::View view { *this };
};

// The five character knobs. Strips 0...4: Weight, Air, Heat, Punch, Ignite.
class BaseKnob : public FilmStripSlider<5>
{
public:
    BaseKnob();
    ~BaseKnob() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseKnob)
};

// The input and output faders. Strip 0: input, 1: output.
class Fader : public FilmStripSlider<2>
{
public:
    Fader();
    ~Fader() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fader)
};
} // namespace kestrel::gui::widgets
