// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PluginProcessor.h"

#include <utility>
#include <vector>

// Choosing what the processor runs with: a preset (by name as the preset bar lists it,
// or a preset file), then parameter settings by ID or name, then the bypass switch.
namespace torka::cli
{
struct SettingsRequest
{
    juce::String preset;                                         // a name or a .xml file; empty for none
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter (ID or name), value
    bool bypass = false;
};

// Why settings cannot be used: a mistake in what was typed (an unknown preset name or
// parameter, a value that is not a number or out of range: torka exits with 2), or a
// file that cannot be used (a preset file missing or not a preset: 1).
struct Problem
{
    juce::String message;
    bool onCommandLine = false;
    bool exists() const { return message.isNotEmpty(); }
};

// Every parameter's value once a request is applied, to set any number of processors alike.
struct ParameterValues
{
    struct Value
    {
        juce::String id, name, text; // text: the value as the parameter shows it, with its unit
        float normalised = 0.0f, real = 0.0f;
        bool isDefault = true;
    };

    juce::String preset; // the preset's name, as asked for; empty for none
    juce::String note;   // which preset was used, when a user preset shares a factory preset's name
    std::vector<Value> values;

    // "Heat 30.00 dB, Air 2.50", or "every control at its default": the parameters away from their defaults.
    juce::String describeChanges() const;
};

// A user preset named like a factory one is reached by this prefix ("user:HOT TAPE") or
// by its file; the plain name stays the factory preset's, as in the preset bar.
constexpr const char* userPrefix = "user:";

// Each returns what went wrong, if anything. applyPreset sets note when the name asked
// for could mean a factory and a user preset, saying which was used.
Problem applyPreset (PluginProcessor&, const juce::String& nameOrFile, juce::String& note);
Problem applySetting (PluginProcessor&, const juce::String& parameter, const juce::String& value);
Problem resolveSettings (const SettingsRequest&, ParameterValues&);

// A parameter drawn afresh for each file of a batch (--vary ID=LO:HI), between low and
// high; its ID as the processor names it, whatever name the user typed.
struct Variation
{
    juce::String id;
    float low = 0.0f, high = 0.0f;
    juce::NormalisableRange<float> range;
};

// Reads "ID=LO:HI" for a continuous parameter, LO and HI within its range, LO <= HI.
Problem resolveVariation (const juce::String& text, Variation&);

// values with the variation's parameter at real, as the parameter holds it (on its grid);
// returns the value held.
float setVaried (ParameterValues&, const Variation&, float real);

// Sets a processor's parameters to values, as a host would.
void applyValues (PluginProcessor&, const ParameterValues&);

// The presets as the preset bar lists them: INIT, the factory ones, the user ones; and
// the files in the user folder that are not presets, with the reason.
struct PresetListing
{
    juce::StringArray factory, user;
    juce::StringArray clashing;                            // user presets named like a factory one
    std::vector<std::pair<juce::String, juce::String>> unreadable; // file name, why
    juce::File userFolder;
};
PresetListing listPresets();
} // namespace torka::cli
