// SPDX-License-Identifier: GPL-3.0-or-later
#include "Fonts.h"
#include "widgets/FontCompat.h"

#include <BinaryData.h>

#include <atomic>

namespace kestrel::gui_utils
{
namespace
{
    // Set once by the constructor and read by isLoaded, so the check needs no access to the font
    // object itself.
    std::atomic<bool> loaded { false };
}

Fonts::Fonts()
    : lightFont (hoa::compat::fontFor (juce::Typeface::createSystemTypefaceFor (BinaryData::JetBrainsMonoLight_ttf,
                                                                                (size_t) BinaryData::JetBrainsMonoLight_ttfSize)))
{
    // Runs after lightFont has been initialised, so a true flag means the font exists.
    loaded = true;
}

bool Fonts::isLoaded()
{
    // Deliberately doesn't go through fonts(), which would make the font just by asking.
    return loaded;
}

Fonts& Fonts::fonts()
{
    static Fonts instance;
    return instance;
}

juce::Font Fonts::regular (float size, float kerning)
{
    // A copy, so setting the height leaves the shared font as it was.
    auto font = fonts().lightFont;
    font.setHeight (size);
    return font.withExtraKerningFactor (kerning);
}
} // namespace kestrel::gui_utils
