// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"
#include "Arguments.h"
#include "PresetLibrary.h"
#include "PresetManager.h"

#include <cstring>

namespace torka::cli
{
namespace
{
    // Turns what the user asked for into parameter values that can be copied onto other
    // processors. resolveSettings applies the preset, the single settings and the bypass switch to
    // a temporary processor, in that order so that later ones win, and reads every ranged
    // parameter back. applyValues then sets those values on another processor, and setVaried
    // changes one of them within a span that resolveVariation has checked. Failures travel as a
    // Problem that tells typing mistakes from unusable files. The same preset checks also serve
    // listPresets, which explains the damaged files it finds.
    juce::RangedAudioParameter* findParameter (PluginProcessor& p, const juce::String& idOrName)
    {
        if (auto* byId = p.treeState.getParameter (idOrName))
            return byId;

        // An LV2 port's symbol: the ID without its "ID".
        if (auto* bySymbol = p.treeState.getParameter (idOrName + "ID"))
            return bySymbol;

        // The last resort is the displayed name, compared without regard to case; the first
        // parameter that matches wins.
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

namespace
{
    // What JUCE's parser finds wrong with a file as XML (it takes "<broken" for an
    // element, but says so); empty when nothing is.
    juce::String xmlError (const juce::File& file)
    {
        // The parser's message is tested before the root, because the parser can return an element
        // and still report an error.
        juce::XmlDocument document (file);
        const auto root = document.getDocumentElement();
        if (document.getLastParseError().isNotEmpty())
            return document.getLastParseError();
        if (root == nullptr)
            return "no element";

        // The root must be closed: the text ends with its end tag, or it is one empty element.
        const auto text = file.loadFileAsString().trimEnd();
        // An ending of "/>" counts only when the root has neither children nor text; otherwise it
        // could belong to a child of a root that was never closed.
        const auto closed = text.endsWith ("</" + root->getTagName() + ">")
                            || (text.endsWith ("/>") && root->getNumChildElements() == 0 && root->getAllSubText().isEmpty());
        return closed ? juce::String() : "it ends before <" + root->getTagName() + "> is closed";
    }

    // Why a file in the user folder is not a preset the preset bar would list, or empty
    // when it is one. Another program's well-formed XML gives its root's name.
    juce::String whyNotAPreset (const juce::File& file)
    {
        // The order matters: size and access are tested before the contents are parsed, and the
        // root's name is compared only once there is a document. The first failing test gives the
        // reason.
        if (file.getSize() > hoa::presets::maximumFileSize)
            return "it is larger than a preset can be";
        if (! file.hasReadAccess())
            return "it cannot be read";
        if (const auto error = xmlError (file); error.isNotEmpty())
            return "it is not well-formed XML (" + error + ")";
        const auto root = hoa::presets::readDocument (file);
        if (root == nullptr)
            return "it holds XML that the preset bar does not read";
        if (root->getTagName() != hoa::Globals::productName)
            return "it is a <" + root->getTagName() + "> document, not a TORKA preset";
        return {};
    }

    // A file in the user folder that fails as XML itself: a preset damaged or cut short,
    // rather than another program's document.
    bool isDamaged (const juce::File& file)
    {
        // Too large a file counts as damaged without being parsed.
        if (file.getSize() > hoa::presets::maximumFileSize)
            return true;
        const auto root = hoa::presets::readDocument (file);
        if (root != nullptr && root->getTagName() == hoa::Globals::productName)
            return false; // the preset bar lists it
        // Reached when there is no document or when its root has another name. Another program's
        // well-formed file therefore gives false, and listPresets leaves it out.
        return root == nullptr || xmlError (file).isNotEmpty();
    }

    // The flag separates a mistake on the command line (exit code 2) from a file that cannot be
    // used (exit code 1).
    Problem typed (const juce::String& message) { return { message, true }; }
    Problem failed (const juce::String& message) { return { message, false }; }
} // namespace

// Looks for a file first if the text looks like one, then for INIT, then for a preset by name. The
// processor is changed only when something is found; a Problem leaves its parameters as they were.
Problem applyPreset (PluginProcessor& processor, const juce::String& nameOrFile, juce::String& note)
{
    const hoa::PresetManager manager (processor.treeState, processor.variableTree, hoa::Globals::productName);
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    // A file: anything with the .xml extension or a path.
    if (nameOrFile.endsWithIgnoreCase (".xml") || nameOrFile.containsChar ('/'))
    {
        // A relative path starts at the working directory; getChildFile takes an absolute one as
        // it is.
        const auto file = cwd.getChildFile (nameOrFile);
        if (! file.existsAsFile())
            return failed ("no preset file " + file.getFullPathName());
        const auto root = hoa::presets::readDocument (file);
        if (root == nullptr || ! root->hasTagName (hoa::Globals::productName))
            return failed (file.getFullPathName() + " is not a TORKA preset (" + whyNotAPreset (file) + ")");
        manager.applyXmlParams (root->getFirstChildElement(), {});
        return {};
    }

    const auto userFolder = hoa::presets::defaultFolder();
    const auto userPresets = hoa::presets::userPresets (userFolder);
    const auto userOnly = nameOrFile.startsWithIgnoreCase (userPrefix);
    // The prefix is matched in any case and cut off, so "user:HOT TAPE" looks for "HOT TAPE" among
    // the user presets only.
    const auto name = userOnly ? nameOrFile.substring ((int) std::strlen (userPrefix)) : nameOrFile;

    // INIT spelled exactly comes before every preset. A user preset of that name is still reached
    // as "user:INIT".
    if (! userOnly && name == "INIT")
    {
        manager.applyDefaults();
        return {};
    }

    const auto factoryPresets = hoa::presets::factoryPresets();
    // Prefers the exact spelling over one that differs in case, and returns an empty File when the
    // user has no such preset.
    const auto userNamed = [&] (const juce::String& wanted) -> juce::File
    {
        for (const auto exact : { true, false })
            for (const auto& file : userPresets)
                if (exact ? file.getFileNameWithoutExtension() == wanted : file.getFileNameWithoutExtension().equalsIgnoreCase (wanted))
                    return file;
        return {};
    };

    // As the preset bar finds a name: the factory presets first, then the user's.
    for (const auto exact : { true, false })
    {
        // The exact pass covers both lists before case is ignored. With a factory "HOT TAPE" and a
        // user's "Hot Tape", typing "Hot Tape" finds the user's, while "hot tape" finds the
        // factory one in the second pass.
        const auto matches = [&] (const juce::String& candidate) { return exact ? candidate == name : candidate.equalsIgnoreCase (name); };

        if (! userOnly)
            for (const auto& factory : factoryPresets)
                if (matches (factory.name))
                {
                    manager.loadEmbeddedPreset (factory.data, factory.size);
                    // The factory preset is already loaded here; the note only tells the user that
                    // another one answers to the name, and how to reach it.
                    if (const auto mine = userNamed (factory.name); mine != juce::File())
                        note = "\"" + factory.name + "\" is a factory preset and one of yours (" + mine.getFullPathName()
                               + "): the factory one was used; --preset \"" + userPrefix + mine.getFileNameWithoutExtension()
                               + "\" takes yours";
                    return {};
                }

        for (const auto& file : userPresets)
            if (matches (file.getFileNameWithoutExtension()))
            {
                manager.loadPreset (file.getFullPathName());
                if (userOnly)
                    note = "used your preset " + file.getFullPathName();
                return {};
            }

        // Other spellings, such as "init", mean the defaults only after both lists have been
        // searched without regard to case, so a user preset called "init" goes first.
        if (! userOnly && ! exact && name.equalsIgnoreCase ("INIT"))
        {
            manager.applyDefaults();
            return {};
        }
    }

    // A file by that name that the preset bar leaves out: say why.
    for (const auto& file : hoa::presets::userPresetFiles (userFolder))
        if (file.getFileNameWithoutExtension().equalsIgnoreCase (name))
            if (const auto why = whyNotAPreset (file); why.isNotEmpty())
                return failed ("the preset file " + file.getFullPathName() + " cannot be used: " + why);

    if (userOnly)
        return typed ("no user preset called \"" + name + "\" in " + userFolder.getFullPathName() + " (torka presets lists them)");
    return typed ("no preset called \"" + nameOrFile + "\" (torka presets lists them)");
}

// Sets one parameter from typed text. Every check comes before the set, so a rejected value leaves
// the parameter alone.
Problem applySetting (PluginProcessor& processor, const juce::String& parameter, const juce::String& value)
{
    auto* param = findParameter (processor, parameter);
    if (param == nullptr)
        return typed ("no parameter called \"" + parameter + "\" (torka info lists them)");

    // Switches are handled before the number parsing, since they take words as well as 1 and 0.
    if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
    {
        const auto v = value.trim().toLowerCase();
        const auto on = v == "on" || v == "true" || v == "yes" || v == "1";
        const auto off = v == "off" || v == "false" || v == "no" || v == "0";
        if (! on && ! off)
            return typed ("\"" + value + "\" is not on or off, for " + describe (*param));
        param->setValueNotifyingHost (on ? 1.0f : 0.0f);
        return {};
    }

    const auto real = arguments::number (value);
    if (! real.has_value())
        return typed ("\"" + value + "\" is not a number, for " + describe (*param));

    // The limits are in the parameter's own units and both ends are allowed. A value outside is
    // refused rather than clamped.
    const auto& range = param->getNormalisableRange();
    if (*real < range.start || *real > range.end)
        return typed (juce::String (*real) + " is outside " + describe (*param) + "'s range of "
                      + juce::String (range.start) + " to " + juce::String (range.end));

    // The host call takes 0 to 1, not the real value. convertTo0to1 also moves the number onto the
    // parameter's grid, so the value held can differ slightly from the one typed.
    param->setValueNotifyingHost (param->convertTo0to1 ((float) *real));
    return {};
}

// Stops at the first problem. The old preset name and values then stay in place, but the note has
// already been cleared or replaced.
Problem resolveSettings (const SettingsRequest& request, ParameterValues& values)
{
    PluginProcessor processor;
    values.note.clear();
    if (request.preset.isNotEmpty())
        if (auto problem = applyPreset (processor, request.preset, values.note); problem.exists())
            return problem;
    for (const auto& [parameter, value] : request.settings)
        if (auto problem = applySetting (processor, parameter, value); problem.exists())
            return problem;
    // The request can only switch bypass on; without it, the state left by the preset or the
    // settings stands.
    if (request.bypass)
        processor.treeState.getParameter (hoa::parameters::bypassID)->setValueNotifyingHost (1.0f);

    values.preset = request.preset;
    values.values.clear();
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            // Read back from the parameter, so the values are those it holds after any rounding,
            // not those that were typed.
            const auto normalised = ranged->getValue();
            const auto id = ranged->getParameterID();
            // Both sides of the default test are normalised values compared exactly, so even the
            // smallest step away counts as a change.
            values.values.push_back ({ id, ranged->getName (64), ranged->getText (normalised, 16) + unitOf (id), normalised,
                                       ranged->convertFrom0to1 (normalised), normalised == ranged->getDefaultValue() });
        }
    return {};
}

// "Heat=3:9" splits at the first "=" into the parameter "Heat" and the span "3:9", and the span
// splits at the first ":" into 3 and 9. The variation is written only when every check has passed.
Problem resolveVariation (const juce::String& text, Variation& variation)
{
    const auto parameter = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto span = text.fromFirstOccurrenceOf ("=", false, false);
    if (! text.containsChar ('=') || parameter.isEmpty() || ! span.containsChar (':'))
        return typed ("--vary needs ID=LO:HI, not \"" + text + "\"");

    // Needed only to look up the parameter and its range.
    PluginProcessor processor;
    auto* param = findParameter (processor, parameter);
    if (param == nullptr)
        return typed ("no parameter called \"" + parameter + "\" (torka info lists them)");
    if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
        return typed ("--vary takes a continuous parameter, not the switch " + describe (*param));

    const auto low = arguments::number (span.upToFirstOccurrenceOf (":", false, false));
    const auto high = arguments::number (span.fromFirstOccurrenceOf (":", false, false));
    const auto& range = param->getNormalisableRange();
    if (! low.has_value() || ! high.has_value())
        return typed ("--vary needs two numbers LO:HI for " + describe (*param) + ", not \"" + span + "\"");
    // LO may equal HI, which holds the parameter at one value.
    if (*low > *high || *low < range.start || *high > range.end)
        return typed ("--vary " + describe (*param) + " needs LO <= HI within its range of " + juce::String (range.start) + " to "
                      + juce::String (range.end) + ", not " + span);

    // Keeps the parameter's ID and its range, so setVaried can work without a processor.
    variation = { param->getParameterID(), (float) *low, (float) *high, range };
    return {};
}

float setVaried (ParameterValues& values, const Variation& variation, float real)
{
    const auto& range = variation.range;
    // Snapping to the grid first and converting back afterwards makes the returned value the one
    // that goes with the stored normalised value.
    const auto normalised = range.convertTo0to1 (range.snapToLegalValue (real));
    const auto held = range.convertFrom0to1 (normalised);
    for (auto& v : values.values)
        if (v.id == variation.id)
        {
            v.normalised = normalised;
            v.real = held;
            v.text = juce::String (v.real, 2) + unitOf (v.id);
            // Marked as changed even if the drawn value happens to be the default, so
            // describeChanges names the varied parameter for every file.
            v.isDefault = false;
        }
    return held;
}

void applyValues (PluginProcessor& processor, const ParameterValues& values)
{
    // Values are matched by ID, not by position; an ID the processor does not know is passed over.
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
    {
        const auto name = file.getFileNameWithoutExtension();
        listing.user.add (name);
        // Case is ignored here, as in the search for a name, so these are the user presets that
        // may need the prefix.
        if (listing.factory.contains (name, true))
            listing.clashing.add (name);
    }
    // Goes through all the preset files rather than the listed ones, because damaged files are not
    // among those.
    for (const auto& file : hoa::presets::userPresetFiles (listing.userFolder))
        if (isDamaged (file))
            listing.unreadable.emplace_back (file.getFileName(), whyNotAPreset (file));
    return listing;
}
} // namespace torka::cli
