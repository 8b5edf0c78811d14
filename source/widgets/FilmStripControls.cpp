// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilmStripControls.h"

namespace kestrel::gui::widgets
{
using art::Picture;

BaseKnob::BaseKnob()
    : FilmStripSlider ({ Picture::weight, Picture::air, Picture::heat, Picture::punch, Picture::ignite }, juce::Slider::RotaryVerticalDrag)
{
}

BaseKnob::~BaseKnob() = default;

// The editor switches both faders to vertical dragging too.
Fader::Fader()
    : FilmStripSlider ({ Picture::inputFader, Picture::outputFader }, juce::Slider::LinearVertical)
{
}

Fader::~Fader() = default;
} // namespace kestrel::gui::widgets
