// SPDX-License-Identifier: GPL-3.0-or-later
#include "MenuBox.h"
#include "widgets/FontCompat.h"
#include "widgets/Fonts.h"

#include <optional>

namespace hoa::gui
{
// Draws the preset bar's combo box, its text and its pop-up menu. The static rectangle functions
// place an item's parts, and drawPopupMenuItem() paints from them, narrowing the text area as a
// tick or an arrow takes its share. The typeface of the box's text is looked up once and kept in a
// file-level optional shared by all instances. Until that is filled, drawLabel() leaves the box's
// text out, so that drawing it does not start the slow search; afterwards getLabelFont() passes
// the box's label on to getComboBoxFont().
juce::Rectangle<int> MenuBox::MenuLAF::textArea (juce::Rectangle<int> item)
{
    return { item.getX() + 15, item.getY() + 1, juce::jmax (0, item.getWidth() - 30), juce::jmax (0, item.getHeight() - 2) };
}

// Wider than the text area by 12 pixels on each side: an item 200 wide and 24 high at the origin
// has its highlight from x 3, 194 wide, and its text from x 15, 170 wide. The sizes stop at 0 for
// very small items.
juce::Rectangle<int> MenuBox::MenuLAF::highlightArea (juce::Rectangle<int> item)
{
    return { item.getX() + 3, item.getY() + 1, juce::jmax (0, item.getWidth() - 6), juce::jmax (0, item.getHeight() - 2) };
}

juce::Rectangle<int> MenuBox::MenuLAF::separatorLine (juce::Rectangle<int> item)
{
    return { item.getX() + 8, item.getY() + item.getHeight() / 2, juce::jmax (0, item.getWidth() - 16), 1 };
}

// Centres the dot in a column as wide as the item is high, or as the text area if that is
// narrower. For the 200 by 24 item the column is 24 wide and the dot lies at x 15 + 9 = 24, y 1 +
// 8 = 9.
juce::Rectangle<int> MenuBox::MenuLAF::tickDot (juce::Rectangle<int> text, int itemHeight)
{
    const auto side = juce::jmin (text.getWidth(), itemHeight);
    return { text.getX() + (side - 5) / 2, text.getY() + (text.getHeight() - 5) / 2, 5, 5 };
}

float MenuBox::MenuLAF::comboFontHeight (int boxHeight)
{
    // The 12 point floor takes over below a box height of 30: a height of 40 gives 16, a height of
    // 20 gives 12 rather than 8.
    return juce::jmax (0.4f * (float) boxHeight, 12.0f);
}

namespace
{
    // Empty means that no search has been made. It lives outside the function so that
    // isComboTypefaceFound() can ask without starting one.
    std::optional<juce::String> comboTypeface;
}

juce::String MenuBox::MenuLAF::comboTypefaceName()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // JUCE matches family names exactly and Linux has no "Helvetica".
    if (! comboTypeface)
        comboTypeface = []
        {
            const auto installed = juce::Font::findAllTypefaceNames();
            // The order is the order of preference. If neither is installed the default's name is
            // stored, so the search still counts as done.
            for (const auto* candidate : { "Helvetica", "Liberation Sans" })
                if (installed.contains (candidate))
                    return juce::String (candidate);
            return juce::Font::getDefaultSansSerifFontName();
        }();
    return *comboTypeface;
}

bool MenuBox::MenuLAF::isComboTypefaceFound()
{
    return comboTypeface.has_value();
}

void MenuBox::MenuLAF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    // The cast picks the overload that takes alpha from 0 to 255; 0x14 is about 8 percent.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.drawRect (0, 0, width, height, 1);
}

void MenuBox::MenuLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                          bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                          const juce::String& shortcutKeyText, const juce::Drawable*, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1f));
        g.fillRect (separatorLine (area));
        return;
    }

    // This rectangle shrinks as parts are placed: the tick takes from the left, the arrow from the
    // right, and the text gets what remains.
    auto r = textArea (area);
    const auto h = area.getHeight();

    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (highlightArea (area).toFloat(), 3.0f);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        // An item's own colour applies only while it is not highlighted. Inactive items land here
        // even under the mouse and are dimmed to 0.4.
        const auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
        g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.4f));
    }

    const auto font = getPopupMenuFont();
    g.setFont (font);

    if (isTicked)
    {
        // Must be the same width as the column in tickDot(), or the text would run into the dot or
        // stand too far from it.
        const auto side = juce::jmin (r.getWidth(), h);
        g.fillEllipse (tickDot (r, h).toFloat());
        r.setLeft (r.getX() + side);
    }

    if (hasSubMenu)
    {
        // Half the item's height sets the arrow's scale. At a height of 24, k is 12: the arrow
        // spans 3 pixels above and below the middle, its tip is 4.8 to the right, and 12 pixels
        // are taken from the text.
        const auto k = 0.5f * (float) h;
        const auto a = juce::jmin (r.getWidth(), (int) k);
        const auto x0 = (float) (r.getRight() - a);
        const auto c = (float) area.getY() + 0.5f * (float) h;

        juce::Path arrow;
        arrow.startNewSubPath (x0, c - 0.25f * k);
        arrow.lineTo (x0 + 0.4f * k, c);
        arrow.lineTo (x0, c + 0.25f * k);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
        r.setWidth (r.getWidth() - a);
    }

    g.drawFittedText (text, r, juce::Justification::centredLeft, 1, 0.0f);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (font.withHeight (12.0f));
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font MenuBox::MenuLAF::getPopupMenuFont()
{
    return kestrel::gui_utils::Fonts::regular (15.0f, 0.15f);
}

void MenuBox::MenuLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto corner = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;
    const juce::Rectangle<int> bounds (0, 0, width, height);

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), corner);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // Drawn half a pixel inwards so that the one-pixel outline falls on whole pixels and is not
    // clipped at the box's edge.
    g.drawRoundedRectangle (bounds.toFloat().reduced (0.5f, 0.5f), corner, 1.0f);

    // For a box 200 wide the zone runs from 170 to 190 and the arrow's points are at x 173, 180
    // and 187.
    const juce::Rectangle<int> arrowZone (width - 30, 0, 20, height);
    const auto middle = (float) (height / 2);
    juce::Path path;
    path.startNewSubPath ((float) arrowZone.getX() + 3.0f, middle - 2.0f);
    path.lineTo ((float) arrowZone.getCentreX(), middle + 3.0f);
    path.lineTo ((float) arrowZone.getRight() - 3.0f, middle - 2.0f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

juce::Font MenuBox::MenuLAF::getComboBoxFont (juce::ComboBox& box)
{
    return compat::fontFor (comboTypefaceName(), "Bold", comboFontHeight (box.getHeight()), *this);
}

void MenuBox::MenuLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label covers the whole box, arrow zone included, so centred text is centred in the box
    // and not in the space beside the arrow.
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
}

juce::Font MenuBox::MenuLAF::getLabelFont (juce::Label& label)
{
    // The box's text takes its font when drawn rather than when laid out (see showText).
    if (auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent()))
        return getComboBoxFont (*box);
    return LookAndFeel_V4::getLabelFont (label);
}

void MenuBox::MenuLAF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only labels inside a combo box wait for the typeface; other labels are drawn as usual.
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) != nullptr && ! isComboTypefaceFound())
        return;
    LookAndFeel_V4::drawLabel (g, label);
}

// Painting nothing does not affect hit testing, so the buttons still take clicks.
void MenuBox::ButtonLAF::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}
} // namespace hoa::gui
