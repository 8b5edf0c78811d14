// SPDX-License-Identifier: GPL-3.0-or-later
#include "ValueReadout.h"
#include "Fonts.h"
#include "common/Numbers.h"

#include <cmath>

namespace kestrel::gui::widgets
{
namespace
{
// The preset menu's colours.
const juce::Colour background { 0xf0121212 };
const juce::Colour outline = juce::Colours::white.withAlpha ((juce::uint8) 0x1f);
const juce::Colour textColour = juce::Colours::whitesmoke;

constexpr float fontHeight = 13.0f, kerning = 0.05f;
constexpr int boxHeight = 20, padding = 7, gap = 4, margin = 2;
} // namespace

ValueReadout::ValueReadout()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

ValueReadout::~ValueReadout()
{
    for (auto& w : watched)
        if (w.control != nullptr)
            w.control->removeMouseListener (this);
}

juce::String ValueReadout::textFor (const hoa::parameters::ParameterInfo& p, float realValue)
{
    return juce::String (p.name.data(), p.name.size()) + " " + valueText (p, realValue);
}

juce::String ValueReadout::valueText (const hoa::parameters::ParameterInfo& p, float realValue)
{
    if (p.isSwitch)
        return realValue >= 0.5f ? "on" : "off";

    const juce::String unit (p.unit.data(), p.unit.size());
    const auto decibels = unit.startsWith ("dB");
    // Two digits after the point where the whole range is one unit wide (Punch), one elsewhere.
    const auto decimals = p.maximum - p.minimum <= 1.0f ? 2 : 1;

    auto number = juce::String (realValue, decimals);
    if (number.startsWithChar ('-') && number.containsOnly ("-0."))
        number = number.substring (1);
    // Gains go both ways: say which.
    if (p.minimum < 0.0f && ! number.startsWithChar ('-') && ! number.containsOnly ("0."))
        number = "+" + number;

    return number + (decibels ? " dB" : "");
}

float ValueReadout::valueFromText (const hoa::parameters::ParameterInfo& p, const juce::String& text)
{
    auto t = text.trim();
    if (p.isSwitch)
    {
        if (t.equalsIgnoreCase ("on") || t == "1")
            return 1.0f;
        if (t.equalsIgnoreCase ("off") || t == "0")
            return 0.0f;
        return std::nanf ("");
    }

    if (t.endsWithIgnoreCase ("db"))
        t = t.dropLastCharacters (2).trimEnd();
    if (t.startsWithChar ('+'))
        t = t.substring (1);
    // A number and nothing else: String's reading takes any leading digits and ignores the rest.
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-eE") || ! t.containsAnyOf ("0123456789"))
        return std::nanf ("");
    const auto value = hoa::parseNumber (t);
    if (std::isnan (value))
        return std::nanf ("");
    return (float) juce::jlimit ((double) p.minimum, (double) p.maximum, value);
}

void ValueReadout::watch (juce::Component& control, std::function<juce::String()> textOfControl)
{
    watched.push_back ({ &control, std::move (textOfControl) });
    control.addMouseListener (this, false);
}

juce::Font ValueReadout::getFont() const
{
    return gui_utils::Fonts::regular (fontHeight, kerning);
}

int ValueReadout::watchedFor (const juce::MouseEvent& e) const
{
    for (size_t i = 0; i < watched.size(); ++i)
        if (watched[i].control == e.eventComponent)
            return (int) i;
    return -1;
}

void ValueReadout::showFor (int index)
{
    auto* parent = getParentComponent();
    auto* control = index >= 0 ? watched[(size_t) index].control.getComponent() : nullptr;
    if (parent == nullptr || control == nullptr)
        return hide();

    const auto newText = watched[(size_t) index].text();
    if (index == shown && newText == text && isVisible())
        return;

    // Until the editor has loaded its font, refresh() tries again.
    if (! gui_utils::Fonts::isLoaded())
    {
        shown = index;
        setVisible (false);
        return;
    }

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (getFont(), newText, 0.0f, 0.0f);
    const auto width = juce::roundToInt (std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth())) + 2 * padding;
    const auto area = parent->getLocalBounds().reduced (margin);
    const auto c = control->getBounds();

    // Below the control; beside it, towards the middle of the window, when there is no
    // room below (the faders).
    auto box = juce::Rectangle<int> (width, boxHeight).withCentre ({ c.getCentreX(), c.getBottom() + gap + boxHeight / 2 });
    if (box.getBottom() > area.getBottom())
    {
        const auto x = c.getCentreX() < parent->getWidth() / 2 ? c.getRight() + gap : c.getX() - gap - width;
        box = box.withPosition (x, c.getCentreY() - boxHeight / 2);
    }
    box = box.constrainedWithin (area);

    shown = index;
    if (newText != text)
    {
        text = newText;
        repaint();
    }
    setBounds (box);
    setVisible (true);
}

void ValueReadout::hide()
{
    shown = -1;
    setVisible (false);
}

void ValueReadout::refresh()
{
    if (shown >= 0)
        showFor (shown);
}

void ValueReadout::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (background);
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
    g.setColour (textColour);
    g.setFont (getFont());
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

// Each event comes to the control first, so a drag or a double-click has already set
// the value the readout then shows.
void ValueReadout::mouseEnter (const juce::MouseEvent& e) { showFor (watchedFor (e)); }
void ValueReadout::mouseMove (const juce::MouseEvent& e) { showFor (watchedFor (e)); }
void ValueReadout::mouseDown (const juce::MouseEvent& e) { showFor (watchedFor (e)); }
void ValueReadout::mouseDrag (const juce::MouseEvent& e) { showFor (watchedFor (e)); }
void ValueReadout::mouseDoubleClick (const juce::MouseEvent& e) { showFor (watchedFor (e)); }

void ValueReadout::mouseUp (const juce::MouseEvent& e)
{
    // A drag may end outside the control: the readout goes with it.
    if (auto* control = e.eventComponent; control != nullptr && ! control->reallyContains (e.getPosition(), false))
        hide();
    else
        showFor (watchedFor (e));
}

void ValueReadout::mouseExit (const juce::MouseEvent& e)
{
    if (watchedFor (e) == shown && ! e.mods.isAnyMouseButtonDown())
        hide();
}
} // namespace kestrel::gui::widgets
