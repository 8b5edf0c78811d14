// SPDX-License-Identifier: GPL-3.0-or-later
#include "ValueReadout.h"
#include "Fonts.h"
#include "common/Numbers.h"

#include <cmath>

namespace kestrel::gui::widgets
{
namespace
{
// The preset menu's colours, opaque: nothing of the name beneath may show through.
const juce::Colour background { 0xff121212 };
const juce::Colour outline = juce::Colours::white.withAlpha ((juce::uint8) 0x1f);
const juce::Colour textColour = juce::Colours::whitesmoke;

constexpr float fontHeight = 13.0f, kerning = 0.05f;
// The plate reaches past the name on every side by more than its corners' radius.
constexpr float cornerRadius = 3.0f;
constexpr int boxHeight = 20, padding = 7, labelOverhang = 4, margin = 2;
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
    watched.push_back ({ &control, std::move (textOfControl), {} });
    control.addMouseListener (this, false);
}

void ValueReadout::setLabelArea (juce::Component& control, juce::Rectangle<int> area)
{
    for (auto& w : watched)
        if (w.control == &control)
            w.labelArea = area;

    // Laid out again even when the text stays the same.
    if (const auto index = shown; index >= 0)
    {
        shown = -1;
        showFor (index);
    }
}

juce::Rectangle<int> ValueReadout::plateSizeFor (const juce::String& plateText, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, plateText, 0.0f, 0.0f);
    return { juce::roundToInt (std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth())) + 2 * padding, boxHeight };
}

void ValueReadout::drawPlate (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& plateText, const juce::Font& font)
{
    const auto r = area.toFloat().reduced (0.5f);
    g.setColour (background);
    g.fillRoundedRectangle (r, cornerRadius);
    g.setColour (outline);
    g.drawRoundedRectangle (r, cornerRadius, 1.0f);
    g.setColour (textColour);
    g.setFont (font);
    g.drawText (plateText, area, juce::Justification::centred, false);
}

juce::Font ValueReadout::plateFont()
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

    // Over the control's name, reaching past it on every side, and wide enough for the text.
    const auto label = watched[(size_t) index].labelArea.expanded (labelOverhang);
    const auto size = plateSizeFor (newText, getFont());
    const auto area = parent->getLocalBounds().reduced (margin);
    auto box = juce::Rectangle<int> (juce::jmax (size.getWidth(), label.getWidth()), juce::jmax (size.getHeight(), label.getHeight()))
                   .withCentre (label.getCentre());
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
    drawPlate (g, getLocalBounds(), text, getFont());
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
//==============================================================================
Tooltips::Tooltips (int delayMilliseconds)
    : juce::TooltipWindow (nullptr, delayMilliseconds)
{
    setLookAndFeel (&look);
    // The plate has round corners.
    setOpaque (false);
}

Tooltips::~Tooltips()
{
    setLookAndFeel (nullptr);
}

juce::String Tooltips::getTipFor (juce::Component& c)
{
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || c.isCurrentlyBlockedByAnotherModalComponent())
        return {};
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
        return client->getTooltip();
    return {};
}

void Tooltips::Look::drawTooltip (juce::Graphics& g, const juce::String& tipText, int width, int height)
{
    ValueReadout::drawPlate (g, { width, height }, tipText, ValueReadout::plateFont());
}

juce::Rectangle<int> Tooltips::Look::getTooltipBounds (const juce::String& tipText, juce::Point<int> at, juce::Rectangle<int> parentArea)
{
    // Below and to the right of the pointer, or wherever it fits best in the window.
    const auto size = ValueReadout::plateSizeFor (tipText, ValueReadout::plateFont());
    const auto x = at.x > parentArea.getCentreX() ? at.x - (size.getWidth() + 12) : at.x + 16;
    const auto y = at.y > parentArea.getCentreY() ? at.y - (size.getHeight() + 8) : at.y + 20;
    return size.withPosition (x, y).constrainedWithin (parentArea.reduced (margin));
}
} // namespace kestrel::gui::widgets
