// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <optional>

// Numbers typed on a command line, read strictly: the whole text must be the number, so
// "12abc", "", "nan" and "1e999" are mistakes to report rather than values to guess at.
// (Presets and saved states read numbers leniently instead, as the plug-in always has.)
// Independent of the locale, and of anything but juce_core.
namespace torka::arguments
{
// A finite decimal number, with an optional sign and exponent ("-1.5", "+3", "2e-3").
inline std::optional<double> number (const juce::String& text)
{
    const auto s = text.trim().toStdString();
    auto* first = s.data();
    auto* const last = s.data() + s.size();
    if (s.size() > 1 && s[0] == '+' && (juce::CharacterFunctions::isDigit (s[1]) || s[1] == '.'))
        ++first; // from_chars takes no plus sign

    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);
    if (first == last || error != std::errc() || end != last || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// A finite number above zero (a sample rate, a length in seconds).
inline std::optional<double> positive (const juce::String& text)
{
    const auto value = number (text);
    return value.has_value() && *value > 0.0 ? value : std::nullopt;
}

// A whole number written in decimal digits only, within minimum...maximum.
inline std::optional<int> wholeNumber (const juce::String& text, int minimum, int maximum)
{
    const auto s = text.trim().toStdString();
    int value = 0;
    const auto [end, error] = std::from_chars (s.data(), s.data() + s.size(), value);
    if (s.empty() || ! juce::CharacterFunctions::isDigit (s.front()) || error != std::errc()
        || end != s.data() + s.size() || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}
} // namespace torka::arguments
