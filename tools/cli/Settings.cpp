#include "Settings.h"
#include "Arguments.h"
#include "PresetLibrary.h"
#include "PresetManager.h"

namespace torka::cli
{
namespace
{
    juce::RangedAudioParameter* findParameter (PluginProcessor& p, const juce::String& idOrName)
    {
        if (auto* byId = p.treeState.getParameter (idOrName))
            return byId;

        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                if (ranged->getName (64).equalsIgnoreCase (idOrName))
                    return ranged;
        return nullptr;
    }

    juce::String describe (juce::RangedAudioParameter& p)
    {
        return p.getName (64) + " (" + p.getParameterID() + ")";
    }

    // The parameters whose values are decibels; the others are amounts or a switch.
    juce::String unitOf (const juce::String& id)
    {
        using namespace hoa::parameters;
        return id == inputID || id == outputID || id == heatID ? " dB" : "";
    }
} // namespace

juce::String applyPreset (PluginProcessor& processor, const juce::String& nameOrFile)
{
    const hoa::PresetManager manager (processor.treeState, processor.variableTree, hoa::Globals::productName);
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    // A file: anything with the .xml extension or a path.
    if (nameOrFile.endsWithIgnoreCase (".xml") || nameOrFile.containsChar ('/'))
    {
        const auto file = cwd.getChildFile (nameOrFile);
        if (! file.existsAsFile())
            return "no preset file " + file.getFullPathName();
        const auto root = hoa::presets::readDocument (file);
        if (root == nullptr || ! root->hasTagName (hoa::Globals::productName))
            return file.getFullPathName() + " is not a TORKA preset";
        manager.applyXmlParams (root->getFirstChildElement(), {});
        return {};
    }

    if (nameOrFile == "INIT")
    {
        manager.applyDefaults();
        return {};
    }

    // As the preset bar finds a name: the factory presets first, then the user's.
    const auto factoryPresets = hoa::presets::factoryPresets();
    const auto userFolder = hoa::presets::defaultFolder();
    const auto userPresets = hoa::presets::userPresets (userFolder);
    for (const auto exact : { true, false })
    {
        const auto matches = [&] (const juce::String& name) { return exact ? name == nameOrFile : name.equalsIgnoreCase (nameOrFile); };

        for (const auto& factory : factoryPresets)
            if (matches (factory.name))
            {
                manager.loadEmbeddedPreset (factory.data, factory.size);
                return {};
            }

        for (const auto& file : userPresets)
            if (matches (file.getFileNameWithoutExtension()))
            {
                manager.loadPreset (file.getFullPathName());
                return {};
            }

        if (! exact && nameOrFile.equalsIgnoreCase ("INIT"))
        {
            manager.applyDefaults();
            return {};
        }
    }

    return "no preset called \"" + nameOrFile + "\" (torka presets lists them)";
}

juce::String applySetting (PluginProcessor& processor, const juce::String& parameter, const juce::String& value)
{
    auto* param = findParameter (processor, parameter);
    if (param == nullptr)
        return "no parameter called \"" + parameter + "\" (torka info lists them)";

    if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
    {
        const auto v = value.trim().toLowerCase();
        const auto on = v == "on" || v == "true" || v == "yes" || v == "1";
        const auto off = v == "off" || v == "false" || v == "no" || v == "0";
        if (! on && ! off)
            return "\"" + value + "\" is not on or off, for " + describe (*param);
        param->setValueNotifyingHost (on ? 1.0f : 0.0f);
        return {};
    }

    const auto real = arguments::number (value);
    if (! real.has_value())
        return "\"" + value + "\" is not a number, for " + describe (*param);

    const auto& range = param->getNormalisableRange();
    if (*real < range.start || *real > range.end)
        return juce::String (*real) + " is outside " + describe (*param) + "'s range of "
               + juce::String (range.start) + " to " + juce::String (range.end);

    param->setValueNotifyingHost (param->convertTo0to1 ((float) *real));
    return {};
}

juce::String resolveSettings (const SettingsRequest& request, ParameterValues& values)
{
    PluginProcessor processor;
    if (request.preset.isNotEmpty())
        if (auto error = applyPreset (processor, request.preset); error.isNotEmpty())
            return error;
    for (const auto& [parameter, value] : request.settings)
        if (auto error = applySetting (processor, parameter, value); error.isNotEmpty())
            return error;
    if (request.bypass)
        processor.treeState.getParameter (hoa::parameters::bypassID)->setValueNotifyingHost (1.0f);

    values.preset = request.preset;
    values.values.clear();
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto normalised = ranged->getValue();
            const auto id = ranged->getParameterID();
            values.values.push_back ({ id, ranged->getName (64), ranged->getText (normalised, 16) + unitOf (id), normalised,
                                       ranged->convertFrom0to1 (normalised), normalised == ranged->getDefaultValue() });
        }
    return {};
}

void applyValues (PluginProcessor& processor, const ParameterValues& values)
{
    for (const auto& v : values.values)
        if (auto* p = processor.treeState.getParameter (v.id))
            p->setValueNotifyingHost (v.normalised);
}

juce::String ParameterValues::describeChanges() const
{
    juce::StringArray changed;
    for (const auto& v : values)
        if (! v.isDefault)
            changed.add (v.name + " " + v.text);
    return changed.isEmpty() ? juce::String ("every control at its default") : changed.joinIntoString (", ");
}

PresetListing listPresets()
{
    PresetListing listing;
    for (const auto& f : hoa::presets::factoryPresets())
        listing.factory.add (f.name);

    listing.userFolder = hoa::presets::defaultFolder();
    for (const auto& file : hoa::presets::userPresets (listing.userFolder))
        listing.user.add (file.getFileNameWithoutExtension());
    return listing;
}
} // namespace torka::cli
