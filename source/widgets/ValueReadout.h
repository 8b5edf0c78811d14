// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ParameterTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kestrel::gui::widgets
{
// The plate that shows a control's value in real units ("Heat 12.0 dB", "Bypass on") in
// place of the control's painted name while the mouse is over the control or drags it,
// and is gone when the mouse leaves. It lives in the window above everything else and
// never takes the mouse: it listens to the controls it watches.
class ValueReadout : public juce::Component
{
public:
    ValueReadout();
    ~ValueReadout() override;

    // The text a parameter's real value reads as: its name, then the value in its unit.
    static juce::String textFor (const hoa::parameters::ParameterInfo&, float realValue);

    // The value part alone ("+3.0 dB", "0.25", "on"), as hosts show it beside the name.
    static juce::String valueText (const hoa::parameters::ParameterInfo&, float realValue);

    // The real value that such a text (or a plain number, with or without the unit)
    // means, within the parameter's range; NaN when it means none.
    static float valueFromText (const hoa::parameters::ParameterInfo&, const juce::String& text);

    // Shows text for the control while the mouse is on it; text is asked again whenever
    // the readout may be out of date (see refresh). The control must be a sibling.
    void watch (juce::Component& control, std::function<juce::String()> text);

    // Where the control's name is painted, in the parent's coordinates: the plate covers
    // it whole, whatever the text's width.
    void setLabelArea (juce::Component& control, juce::Rectangle<int> area);

    // The plate itself, opaque, with text centred in it: the readout's and the tooltips' look.
    static void drawPlate (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text, const juce::Font&);
    // The plate's size for a text.
    static juce::Rectangle<int> plateSizeFor (const juce::String& text, const juce::Font&);

    // Brings the shown text up to date (values also change by automation and presets).
    void refresh();

    const juce::String& getText() const noexcept { return text; }
    juce::Font getFont() const { return plateFont(); }
    static juce::Font plateFont();

    void paint (juce::Graphics&) override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    struct Watched
    {
        juce::Component::SafePointer<juce::Component> control;
        std::function<juce::String()> text;
        juce::Rectangle<int> labelArea;
    };

    // The index of the watched control an event came from, or -1.
    int watchedFor (const juce::MouseEvent&) const;
    void showFor (int index);
    void hide();

    std::vector<Watched> watched;
    int shown = -1;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueReadout)
};

// The window's tooltips: on the readout's plate, beside the mouse and inside the window.
// A tip shows whenever the mouse rests on a control that has one. JUCE on Linux would also
// wait until one of its windows had taken the keyboard focus, which a plug-in's window in
// a host often never does.
class Tooltips : public juce::TooltipWindow
{
public:
    explicit Tooltips (int delayMilliseconds);
    ~Tooltips() override;

    juce::String getTipFor (juce::Component&) override;

private:
    struct Look : public juce::LookAndFeel_V4
    {
        void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
        juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    };

    Look look;
};
} // namespace kestrel::gui::widgets
