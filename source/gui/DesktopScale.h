// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace hoa::gui
{
// What a Linux desktop says about its scale, each as found (nothing where it is not set).
struct DesktopSettings
{
    std::optional<int> gdkScale;            // GDK_SCALE in the environment: GTK's override
    std::optional<int> windowScalingFactor; // XSETTINGS Gdk/WindowScalingFactor (GNOME's, whole)
    std::optional<int> xsettingsDpi;        // XSETTINGS Xft/DPI: dpi × 1024 (GNOME's, with the factor in it)
    std::optional<double> resourceDpi;      // the Xft.dpi X resource (KDE, Xfce, window managers)
};

// GTK's window factor: GDK_SCALE over Gdk/WindowScalingFactor; nothing where neither is set.
std::optional<int> windowFactorFrom (const DesktopSettings&);

// The one rule for the window's scale on a Linux desktop: the larger of the window factor
// (GDK_SCALE over Gdk/WindowScalingFactor) and the font dpi over 96 (Xft/DPI over Xft.dpi),
// unrounded, so 144 dpi gives 1.5. Nothing when the desktop sets none of them. Values that
// are more likely mistakes than screens (a factor beyond 1..8, dpi beyond 48..960) count
// as unset.
std::optional<double> desktopScaleFrom (const DesktopSettings&);

// GDK_SCALE's value as GTK takes it: a whole number from 1; nothing otherwise.
std::optional<int> windowFactorFromText (const juce::String&);

// The dpi an Xft.dpi X resource names, read from the resource database's text as the X
// server holds it (RESOURCE_MANAGER, what `xrdb -query` prints); nothing when it names none.
std::optional<double> dpiFromXResources (const juce::String& resources);

// The desktop's scale, read now from the environment and the X server (JUCE's display,
// opened if no window has opened it yet). Nothing when the desktop sets none.
std::optional<double> desktopScale();

// The scale a plug-in's editor takes while its host has given none: the desktop's, or 1.
// JUCE's plug-in wrappers and the CLAP client call this.
float editorScaleWithoutHost();

// Pixels per unit of the sizes an LV2 host that gives no scale works in. A GTK 3 host
// (suil's X11-in-GTK wrapper among them) sizes and places the window in GTK's units, which
// GTK scales by its window factor (GDK_SCALE over Gdk/WindowScalingFactor); others in pixels.
float hostUnitWithoutScale();

// A window's place and size as the X server holds them now, relative to its parent: JUCE's
// own idea of them lags behind a resize made by another client (a host). Empty where
// unknown.
juce::Rectangle<int> windowBoundsOnScreen (void* nativeWindow);

// Moves and sizes a window on the X server itself, where JUCE believes it is there already.
void setWindowBoundsOnScreen (void* nativeWindow, juce::Rectangle<int>);

// Runs the X events that a round trip (a mouse position asked, a sync) has read ahead
// into Xlib's queue. A loop that waits on the connection, JUCE's or a host's, does not see
// them until more arrive, so a button release or an expose could wait for the next mouse
// move. Message thread; cheap when there are none.
void deliverEventsReadAhead();
// The Standalone's window at the desktop's scale. JUCE applies a scale of its own there
// (Gdk/WindowScalingFactor once a window manager has set _NET_WORKAREA, else its guess from
// the monitor); the global factor is set so that the two together give the desktop's, never
// one times the other. Does nothing in a plug-in, nor when the desktop sets no scale.
void useDesktopScaleInStandalone();
} // namespace hoa::gui
