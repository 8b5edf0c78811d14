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
    std::vector<Value> values;

    // "Heat 30.00 dB, Air 2.50", or "every control at its default": the parameters away from their defaults.
    juce::String describeChanges() const;
};

// Each returns an error message, or an empty string on success.
juce::String applyPreset (PluginProcessor&, const juce::String& nameOrFile);
juce::String applySetting (PluginProcessor&, const juce::String& parameter, const juce::String& value);
juce::String resolveSettings (const SettingsRequest&, ParameterValues&);

// Sets a processor's parameters to values, as a host would.
void applyValues (PluginProcessor&, const ParameterValues&);

// The presets as the preset bar lists them: INIT, the factory ones, the user ones.
struct PresetListing
{
    juce::StringArray factory, user;
    juce::File userFolder;
};
PresetListing listPresets();
} // namespace torka::cli
