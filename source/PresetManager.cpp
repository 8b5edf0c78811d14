// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetManager.h"
#include "PresetLibrary.h"
#include "common/Numbers.h"

#include <cmath>
#include <map>

namespace hoa
{
// Moves parameter values between the tree state and XML documents that key plain values by
// parameter ID. Loading a file or embedded bytes goes through the parser in presets, then
// applyDocument checks the root and applyXmlParams sets the values. holdsValuesOf walks a document
// in the same order without setting anything, so a change to how values are applied must be made
// in both. The tree state and the variables are held by reference and must outlive this object.
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& ts, juce::ValueTree& variables, juce::String name)
    : treeState (ts), variableTree (variables), productName (std::move (name))
{
}

double PresetManager::valueForPreset (float raw)
{
    if (std::abs (raw) < 0.00001f)
        return 0.0;

    // Rounds in single precision: 3.14159 becomes 31416, then 3.1416. Widening to double
    // afterwards keeps the float's own error.
    return (double) (std::round (raw * 10000.0f) / 10000.0f);
}

void PresetManager::savePreset (const juce::File& target) const
{
    // Swaps an existing extension: "Warm.old" is saved as "Warm.xml".
    const auto file = target.withFileExtension ("xml");
    juce::XmlElement root (productName);

    for (auto* p : treeState.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();
        const auto* raw = treeState.getRawParameterValue (id);
        if (raw == nullptr)
            continue;

        // One child element per parameter, with the ID as its only attribute, which is the shape
        // applyXmlParams reads back.
        root.createNewChildElement ("Parameter")->setAttribute (id, valueForPreset (raw->load()));
    }

    juce::MemoryOutputStream text;
    root.writeTo (text, {});

    // Written beside the target and moved over it only once complete, so an existing
    // preset is replaced whole or not at all. The size is checked on disk because the
    // stream reports a short write (a full disk, a file size limit) as success.
    juce::TemporaryFile temporary (file);
    {
        // The inner scope closes the stream before the file is measured and moved. On an early
        // return the target is untouched, and the TemporaryFile deletes its own file when
        // destroyed.
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return;

        out.write (text.getData(), text.getDataSize());
        out.flush();
        if (out.getStatus().failed())
            return;
    }

    if (temporary.getFile().getSize() != (juce::int64) text.getDataSize())
        return;

    temporary.overwriteTargetFileWithTemporary();
}

void PresetManager::loadPreset (const juce::String& path) const
{
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);
    if (! file.existsAsFile())
        return;

    // The parsed document is a temporary that lives until this statement ends, so applyDocument
    // must not keep the pointer.
    applyDocument (presets::readDocument (file).get());
}

void PresetManager::loadEmbeddedPreset (const char* data, int size) const
{
    applyDocument (presets::parseEmbedded (data, size).get());
}

void PresetManager::applyDocument (const juce::XmlElement* root) const
{
    // Null covers every failed read or parse. The empty ID list means no filter, and a root
    // without children changes nothing.
    if (root != nullptr && root->hasTagName (productName))
        applyXmlParams (root->getFirstChildElement(), {});
}

void PresetManager::applyDefaults() const
{
    // Defaults are already normalised, so they need no conversion. Switches are reset too.
    for (auto* p : treeState.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
}

bool PresetManager::holdsValuesOf (const juce::XmlElement* root) const
{
    if (root != nullptr && ! root->hasTagName (productName))
        return false;

    // What the preset leaves out keeps its value, as when applied; INIT sets every default.
    std::map<juce::String, float> wanted;
    if (root == nullptr)
    {
        for (auto* p : treeState.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                wanted[ranged->paramID] = ranged->convertFrom0to1 (ranged->getDefaultValue());
    }
    else
    {
        // For a repeated ID the last finite value wins, just as when the attributes are applied in
        // turn.
        for (auto* e = root->getFirstChildElement(); e != nullptr; e = e->getNextElement())
            for (int i = 0; i < e->getNumAttributes(); ++i)
                if (const auto value = (float) parseNumber (e->getAttributeValue (i)); std::isfinite (value))
                    wanted[e->getAttributeName (i)] = value;
    }

    for (const auto& [id, value] : wanted)
    {
        const auto* info = parameters::find (id.toStdString());
        auto* param = treeState.getParameter (id);
        if (info == nullptr || param == nullptr || info->isSwitch)
            continue;

        // The value the parameter would take: its range snaps and limits it.
        const auto target = param->convertFrom0to1 (param->convertTo0to1 (value));
        // Compared in plain units: with a step of 0.1, a difference of 0.04 still matches and 0.06
        // does not.
        if (std::abs (param->convertFrom0to1 (param->getValue()) - target) > 0.5f * info->step)
            return false;
    }
    return true;
}

void PresetManager::applyXmlParams (const juce::XmlElement* element, const juce::StringArray& ids) const
{
    // Visits only the siblings' own attributes, not nested elements. A skipped attribute does not
    // undo those already set.
    for (auto* e = element; e != nullptr; e = e->getNextElement())
    {
        for (int i = 0; i < e->getNumAttributes(); ++i)
        {
            const auto name = e->getAttributeName (i);
            if (! ids.isEmpty() && ! ids.contains (name))
                continue;

            auto* param = treeState.getParameter (name);
            if (param == nullptr)
                continue;

            // "nan", "inf" or "1e999" would reach the parameter as a non-finite value.
            const auto value = (float) parseNumber (e->getStringAttribute (name));
            if (! std::isfinite (value))
                continue;

            // Documents hold plain values while the setter takes 0 to 1, hence the conversion.
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }
    }
}
} // namespace hoa
