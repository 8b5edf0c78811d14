// SPDX-License-Identifier: GPL-3.0-or-later
// JUCE's own X helpers (the display it opened, its XSETTINGS reader, libX11 loaded at run
// time through X11Symbols), as JUCE's modules and plug-in wrappers include them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "DesktopScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace hoa::gui
{
std::optional<double> scaleFromXftDpi (const juce::String& resources)
{
    for (const auto& line : juce::StringArray::fromLines (resources))
    {
        const auto entry = line.trim();
        if (! entry.startsWith ("Xft.dpi:"))
            continue;

        const auto value = entry.fromFirstOccurrenceOf (":", false, false).trim();
        if (value.isEmpty() || ! value.containsOnly ("0123456789."))
            return std::nullopt;

        // Beyond these a setting is more likely a mistake than a screen.
        const auto dpi = value.getDoubleValue();
        if (dpi < 48.0 || dpi > 960.0)
            return std::nullopt;
        return dpi / 96.0;
    }
    return std::nullopt;
}

void useDesktopScaleFromXResources()
{
   #if JUCE_LINUX || JUCE_BSD
    if (! juce::JUCEApplicationBase::isStandaloneApp())
        return;

    // Never opens the display: the app's window has done that already.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    if (auto* settings = windowSystem->getXSettings())
    {
        const auto windowScale = settings->getSetting (juce::XWindowSystem::getWindowScalingFactorSettingName());
        if (windowScale.isValid() && windowScale.integerValue > 0)
            return; // GNOME's: JUCE applies it itself
    }

    juce::String resources;
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        auto* x = juce::X11Symbols::getInstance();
        const auto root = x->xRootWindow (display, x->xDefaultScreen (display));
        juce::XWindowSystemUtilities::GetXProperty property (display, root, XA_RESOURCE_MANAGER, 0, 1 << 16, false, XA_STRING);
        if (property.success && property.actualFormat == 8)
            resources = juce::String::fromUTF8 ((const char*) property.data, (int) property.numItems);
    }

    if (const auto scale = scaleFromXftDpi (resources))
        juce::Desktop::getInstance().setGlobalScaleFactor ((float) *scale);
   #endif
}
} // namespace hoa::gui

