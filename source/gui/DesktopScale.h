// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace hoa::gui
{
// The scale an Xft.dpi X resource asks for, 96 dpi being 1 (144 gives 1.5, not rounded),
// read from the resource database's text as the X server holds it (RESOURCE_MANAGER,
// what `xrdb -query` prints); nothing when it names no usable dpi.
std::optional<double> scaleFromXftDpi (const juce::String& resources);

// The Standalone's desktop scale on X. JUCE takes it only from the XSETTINGS value
// Gdk/WindowScalingFactor (GNOME's, an integer); when the XSETTINGS give none, the Xft.dpi
// resource that most other desktops and window managers set becomes the app's scale.
// Only reads a display the app has already opened; does nothing in a plug-in, where the
// host says the scale, nor anywhere but X.
void useDesktopScaleFromXResources();
} // namespace hoa::gui
