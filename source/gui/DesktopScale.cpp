// SPDX-License-Identifier: GPL-3.0-or-later
// JUCE's own X helpers (the display it opened, its XSETTINGS reader, libX11 loaded at run
// time through X11Symbols), as JUCE's modules and plug-in wrappers include them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "DesktopScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 // JUCE's run loop by file descriptor, as its VST3 client drives it from a host's.
 #if JUCE_MAJOR_VERSION >= 8
  #include <juce_events/native/juce_EventLoopInternal_linux.h>
 #else
  #include <juce_events/native/juce_linux_EventLoopInternal.h>
 #endif
#endif

namespace hoa::gui
{
namespace
{
// Both ends count as plausible, so 1 and 8 pass while 0 and 9 are treated as if the setting were
// absent.
bool isPlausibleFactor (int factor) { return factor >= 1 && factor <= 8; }
bool isPlausibleDpi (double dpi) { return dpi >= 48.0 && dpi <= 960.0; }
} // namespace

std::optional<int> windowFactorFrom (const DesktopSettings& settings)
{
    // An implausible GDK_SCALE doesn't end the search: with GDK_SCALE at 12 and a window scaling
    // factor of 2, the result is 2.
    if (settings.gdkScale && isPlausibleFactor (*settings.gdkScale))
        return settings.gdkScale;
    if (settings.windowScalingFactor && isPlausibleFactor (*settings.windowScalingFactor))
        return settings.windowScalingFactor;
    return std::nullopt;
}

std::optional<double> desktopScaleFrom (const DesktopSettings& settings)
{
    std::optional<double> factor;
    if (const auto windowFactor = windowFactorFrom (settings))
        factor = *windowFactor;

    std::optional<double> dpi;
    // The range is tested after dividing by 1024, so a setting of 147456 is judged as 144 dpi.
    // When it is missing or out of range, the X resource gets its turn.
    if (settings.xsettingsDpi && isPlausibleDpi (*settings.xsettingsDpi / 1024.0))
        dpi = *settings.xsettingsDpi / 1024.0;
    else if (settings.resourceDpi && isPlausibleDpi (*settings.resourceDpi))
        dpi = *settings.resourceDpi;

    // The larger, not the product, because the dpi may already contain the factor: factor 2 with
    // 192 dpi gives 2, not 4. Factor 1 with 144 dpi gives 1.5.
    if (factor && dpi)
        return std::max (*factor, *dpi / 96.0);
    // With no factor to hold it up, a low dpi shrinks the scale below 1: 72 dpi gives 0.75,
    // whereas a factor of 1 beside it would give 1.
    if (dpi)
        return *dpi / 96.0;
    return factor;
}

std::optional<int> windowFactorFromText (const juce::String& text)
{
    const auto value = text.trim();
    // Digits alone are accepted, so "1.5" and "-2" give nothing. Three digits at most keep the
    // conversion well inside an int; "999" passes here and is refused later by isPlausibleFactor.
    if (value.isEmpty() || value.length() > 3 || ! value.containsOnly ("0123456789"))
        return std::nullopt;
    const auto factor = value.getIntValue();
    return factor >= 1 ? std::optional<int> (factor) : std::nullopt;
}

std::optional<double> dpiFromXResources (const juce::String& resources)
{
    for (const auto& line : juce::StringArray::fromLines (resources))
    {
        // The first line that starts with the name decides. If its value is malformed, the search
        // ends with nothing and later lines aren't tried. The range is left to desktopScaleFrom.
        const auto entry = line.trim();
        if (! entry.startsWith ("Xft.dpi:"))
            continue;

        const auto value = entry.fromFirstOccurrenceOf (":", false, false).trim();
        if (value.isEmpty() || ! value.containsOnly ("0123456789."))
            return std::nullopt;
        return value.getDoubleValue();
    }
    return std::nullopt;
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
// The display JUCE's windows are on, if one of them has opened it.
::Display* openedDisplay()
{
    // Asking mustn't open a display as a side effect, unlike readDesktopSettings, which creates
    // the window system if need be.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

DesktopSettings readDesktopSettings()
{
    // The environment is read before the display is looked for, so GDK_SCALE still counts when
    // there is no X server to ask.
    DesktopSettings settings;
    if (const auto* gdkScale = std::getenv ("GDK_SCALE"))
        settings.gdkScale = windowFactorFromText (gdkScale);

    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return settings;

    if (auto* xSettings = windowSystem->getXSettings())
    {
        // A setting of another type, such as a string, counts as unset; its integerValue would
        // mean nothing.
        const auto integerSetting = [&] (const juce::String& name) -> std::optional<int>
        {
            const auto setting = xSettings->getSetting (name);
            if (setting.isValid() && setting.type == juce::XWindowSystemUtilities::XSetting::Type::integer)
                return setting.integerValue;
            return std::nullopt;
        };
        settings.windowScalingFactor = integerSetting (juce::XWindowSystem::getWindowScalingFactorSettingName());
        settings.xsettingsDpi = integerSetting ("Xft/DPI");
    }

    // Declared outside the block so that the text outlives the property it is copied from and is
    // parsed after the X lock is released.
    juce::String resources;
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        auto* x = juce::X11Symbols::getInstance();
        const auto root = x->xRootWindow (display, x->xDefaultScreen (display));
        // The length is counted in 32-bit units, so up to 262144 bytes are read. Format 8 means
        // that numItems is a count of bytes, as fromUTF8 needs.
        juce::XWindowSystemUtilities::GetXProperty property (display, root, XA_RESOURCE_MANAGER, 0, 1 << 16, false, XA_STRING);
        if (property.success && property.actualFormat == 8)
            resources = juce::String::fromUTF8 ((const char*) property.data, (int) property.numItems);
    }
    settings.resourceDpi = dpiFromXResources (resources);
    return settings;
}
} // namespace
#endif

std::optional<double> desktopScale()
{
   #if JUCE_LINUX || JUCE_BSD
    return desktopScaleFrom (readDesktopSettings());
   #else
    return std::nullopt; // elsewhere JUCE and the host know the screen's scale
   #endif
}

float editorScaleWithoutHost()
{
    return (float) desktopScale().value_or (1.0);
}

float hostUnitWithoutScale()
{
   #if JUCE_LINUX || JUCE_BSD
    // GTK 3 is in the process when the host is built on it; GTK 2 has no such function.
    using MajorVersion = unsigned (*)();
    // Looks among the libraries already loaded, so GTK is neither linked nor loaded here. A GTK 4
    // process has this function too, hence the check for 3.
    const auto gtkMajorVersion = reinterpret_cast<MajorVersion> (dlsym (RTLD_DEFAULT, "gtk_get_major_version"));
    if (gtkMajorVersion == nullptr || gtkMajorVersion() != 3)
        return 1.0f;
    // The window factor alone, without the font dpi: at 144 dpi and no factor this gives 1, though
    // desktopScale gives 1.5.
    return (float) windowFactorFrom (readDesktopSettings()).value_or (1);
   #else
    return 1.0f;
   #endif
}

juce::Rectangle<int> windowBoundsOnScreen (void* nativeWindow)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = openedDisplay();
    if (display == nullptr || nativeWindow == nullptr)
        return {};

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    // Zero means the call failed. Xlib fills every one of these outputs, so root, border and depth
    // are passed though unused.
    if (juce::X11Symbols::getInstance()->xGetGeometry (display, (::Drawable) (juce::pointer_sized_uint) nativeWindow,
                                                       &root, &x, &y, &width, &height, &border, &depth) == 0)
        return {};
    return { x, y, (int) width, (int) height };
   #else
    juce::ignoreUnused (nativeWindow);
    return {};
   #endif
}

void setWindowBoundsOnScreen (void* nativeWindow, juce::Rectangle<int> bounds)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = openedDisplay();
    // X refuses a window of zero width or height, so empty bounds are dropped before a request is
    // made.
    if (display == nullptr || nativeWindow == nullptr || bounds.isEmpty())
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x = juce::X11Symbols::getInstance();
    x->xMoveResizeWindow (display, (::Window) (juce::pointer_sized_uint) nativeWindow, bounds.getX(), bounds.getY(),
                          (unsigned int) bounds.getWidth(), (unsigned int) bounds.getHeight());
    // Sends the request now instead of leaving it in Xlib's output buffer; it doesn't wait for the
    // server to act.
    x->xFlush (display);
   #else
    juce::ignoreUnused (nativeWindow, bounds);
   #endif
}

void deliverEventsReadAhead()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = openedDisplay();
    if (display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    int fd = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        // QueuedAlready counts what Xlib already holds, without reading the connection or
        // flushing. The lock ends with this block, before the handler runs.
        if (x->xEventsQueued (display, QueuedAlready) == 0)
            return;
        fd = x->xConnectionNumber (display);
    }
    // JUCE's handler for the connection runs every event queued.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
   #endif
}

void useDesktopScaleInStandalone()
{
   #if JUCE_LINUX || JUCE_BSD
    if (! juce::JUCEApplicationBase::isStandaloneApp())
        return;

    const auto wanted = desktopScale();
    if (! wanted)
        return;

    auto& desktop = juce::Desktop::getInstance();
    const auto* primary = desktop.getDisplays().getPrimaryDisplay();
    const auto global = (double) desktop.getGlobalScaleFactor();
    // The display's scale has the global factor in it, so dividing that out leaves JUCE's own
    // part. With 1.5 wanted, a scale of 2 and a global factor of 1, own is 2 and the factor
    // becomes 0.75. A second call sees 1.5 / 0.75, again 2, and so settles on the same value.
    const auto own = primary != nullptr && global > 0.0 ? primary->scale / global : 1.0;
    if (own > 0.0)
        desktop.setGlobalScaleFactor ((float) (*wanted / own));
   #endif
}
} // namespace hoa::gui
