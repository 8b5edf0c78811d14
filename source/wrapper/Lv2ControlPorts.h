// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// TORKA's eight parameters as LV2 input control ports. JUCE's LV2 client publishes
// parameters only as patch properties, which many hosts cannot set; the LV2 is built from
// a copy of the client that calls in here instead (patches/juce/0004-*.patch says where).
// Compiled only into the LV2, inside JUCE's client, after its includes.
//
// The ports follow JUCE's own ports (audio, atom in/out, latency, freeWheeling,
// enabled), in the order of the parameter table, so the ports that sessions already
// know keep their indices.

#include "common/ParameterTable.h"
#include "wrapper/AudioThreadParameters.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace hoa::lv2
{
inline constexpr auto numControlPorts = parameters::table.size();

// The parameters' ports follow the last of JUCE's own ports.
template <typename PortIndices, typename PortKind>
uint32_t firstParameterPort (const juce::AudioProcessor& processor, PortKind lastOfJuces)
{
    const PortIndices indices (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    return (uint32_t) indices.getPortIndexFor (lastOfJuces) + 1;
}

inline juce::String portSymbol (const parameters::ParameterInfo& row)
{
    return juce::String (std::string (parameters::lv2Symbol (row.id)));
}

// The table's row of a parameter, or -1 when it has no port.
inline int rowOf (const juce::AudioProcessorParameter& parameter)
{
    if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        for (size_t i = 0; i < numControlPorts; ++i)
            if (withId->paramID == juce::String (std::string (parameters::table[i].id)))
                return (int) i;
    return -1;
}

inline bool hasControlPort (const juce::AudioProcessorParameter& parameter) { return rowOf (parameter) >= 0; }

// How many parameters stay patch properties (none of TORKA's do).
template <typename Parameters>
int countPatchParameters (const Parameters& list)
{
    int n = 0;
    for (const auto* p : list)
        n += hasControlPort (*p) ? 0 : 1;
    return n;
}

inline std::array<juce::RangedAudioParameter*, numControlPorts> findParameters (juce::AudioProcessor& processor)
{
    std::array<juce::RangedAudioParameter*, numControlPorts> result {};
    for (auto* p : processor.getParameters())
        if (const auto row = rowOf (*p); row >= 0)
            result[(size_t) row] = dynamic_cast<juce::RangedAudioParameter*> (p);
    return result;
}

// The same value, bit for bit: what "the port changed" means.
inline bool same (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// A Turtle number that reads back as the same float: "-30.0", "0.25".
inline juce::String turtleNumber (float v)
{
    float whole = 0.0f;
    if (std::fpclassify (std::modf (v, &whole)) == FP_ZERO && std::abs (v) < 1.0e7f)
        return juce::String ((int) v) + ".0";
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", (double) v);
    return text;
}

// The ports' descriptions for dsp.ttl: ", [ ... ] , [ ... ]", to follow the last of JUCE's ports.
inline juce::String controlPortsTurtle (juce::AudioProcessor& processor, uint32_t firstIndex)
{
    const auto params = findParameters (processor);
    juce::String out;
    for (size_t i = 0; i < numControlPorts; ++i)
    {
        const auto& row = parameters::table[i];
        out << " , [\n"
               "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
               "\t\tlv2:index " << juce::String (firstIndex + (uint32_t) i) << " ;\n"
               "\t\tlv2:symbol \"" << portSymbol (row) << "\" ;\n"
               "\t\tlv2:name \"" << juce::String (std::string (row.name)) << "\" ;\n"
               "\t\tlv2:default " << turtleNumber (row.defaultValue) << " ;\n"
               "\t\tlv2:minimum " << turtleNumber (row.minimum) << " ;\n"
               "\t\tlv2:maximum " << turtleNumber (row.maximum) << " ;\n";
        if (row.unit.substr (0, 2) == "dB")
            out << "\t\tunits:unit units:db ;\n";

        // The ranges are linear and finely stepped (0.01): only the switch is discrete, a
        // toggle whose two values are also named (hosts then show and parse "Off"/"On").
        if (row.isSwitch)
        {
            out << "\t\tlv2:portProperty lv2:connectionOptional , lv2:toggled , lv2:enumeration ;\n"
                   "\t\tlv2:scalePoint [\n"
                   "\t\t\trdfs:label \"" << (params[i] != nullptr ? params[i]->getText (0.0f, 64) : juce::String ("Off")) << "\" ;\n"
                   "\t\t\trdf:value 0.0 ;\n"
                   "\t\t] , [\n"
                   "\t\t\trdfs:label \"" << (params[i] != nullptr ? params[i]->getText (1.0f, 64) : juce::String ("On")) << "\" ;\n"
                   "\t\t\trdf:value 1.0 ;\n"
                   "\t\t] ;\n";
        }
        else
        {
            out << "\t\tlv2:portProperty lv2:connectionOptional ;\n";
        }
        out << "\t]";
    }
    return out;
}

//==============================================================================
// The plug-in's side: reads the ports at the start of each run.
class ControlPorts
{
public:
    explicit ControlPorts (juce::AudioProcessor& processorIn)
        : processor (processorIn),
          params (findParameters (processor)),
          isPortParameter ((size_t) processor.getParameters().size(), false)
    {
        for (auto* p : params)
            if (p != nullptr)
                isPortParameter[(size_t) p->getParameterIndex()] = true;
    }

    // True when `port` is one of the parameters' ports (which start at firstIndex).
    bool connect (uint32_t port, uint32_t firstIndex, void* data) noexcept
    {
        if (port < firstIndex || port - firstIndex >= numControlPorts)
            return false;
        buffers[port - firstIndex] = static_cast<const float*> (data);
        return true;
    }

    bool isPort (int parameterIndex) const noexcept
    {
        return parameterIndex >= 0 && (size_t) parameterIndex < isPortParameter.size() && isPortParameter[(size_t) parameterIndex];
    }

    // The host restored a state (never during run(): the client does not declare
    // state:threadSafeRestore, so the restore is what the audio thread sees next). A
    // port connected now takes its value now as the one it is compared against: the
    // restored parameters stand until the port changes, so a host that keeps writing the
    // values it had does not undo the restore, and one the host sets afterwards (jalv's
    // "preset" then "set") applies. Ports that hosts connect only later (lv2file, jalv's
    // -l) are judged at the next run: see apply().
    void stateRestored() noexcept
    {
        for (size_t i = 0; i < numControlPorts; ++i)
        {
            baselineKnown[i] = buffers[i] != nullptr;
            if (baselineKnown[i])
                lastValues[i] = *buffers[i];
        }
        firstRun = false;
        judgeUnseenPorts = true;
    }

    // A port applies when its value changes. At the first run every port applies, unless
    // a state was restored before it. After a restore, a port that was not connected then
    // applies when it holds another value than the restored parameter, unless it holds its
    // default and the host shows no sign of having written the state's port values (no
    // such port holds a restored value other than its default): a session saved before
    // the ports existed leaves them at their defaults, and its values stand.
    void apply() noexcept
    {
        auto hostWroteTheState = false;
        if (judgeUnseenPorts)
            for (size_t i = 0; i < numControlPorts; ++i)
                if (const auto value = unseenValue (i); ! std::isnan (value))
                    hostWroteTheState = hostWroteTheState || (near (i, value, restoredValue (i)) && ! near (i, value, defaultValue (i)));

        for (size_t i = 0; i < numControlPorts; ++i)
        {
            auto* param = params[i];
            if (buffers[i] == nullptr || param == nullptr)
                continue;

            const auto value = *buffers[i];
            if (std::isnan (value))
                continue;
            auto changed = firstRun || (baselineKnown[i] && ! same (value, lastValues[i]));
            if (judgeUnseenPorts && ! baselineKnown[i])
                changed = ! near (i, value, restoredValue (i)) && (hostWroteTheState || ! near (i, value, defaultValue (i)));
            lastValues[i] = value;
            baselineKnown[i] = true;
            if (! changed)
                continue;

            const auto& range = param->getNormalisableRange();
            const auto normalised = param->convertTo0to1 (juce::jlimit (range.start, range.end, value));
            // Without a lock: the listeners hear of it on the message thread.
            if (! same (normalised, param->getValue()))
                wrapper::AudioThreadParameters::set (processor, *param, normalised, wrapper::AudioThreadParameters::notifyListeners);
        }
        firstRun = false;
        judgeUnseenPorts = false;
    }

private:
    juce::AudioProcessor& processor;
    std::array<juce::RangedAudioParameter*, numControlPorts> params;
    std::vector<bool> isPortParameter;
    std::array<const float*, numControlPorts> buffers {};
    std::array<float, numControlPorts> lastValues {};
    std::array<bool, numControlPorts> baselineKnown {};
    bool firstRun = true;
    bool judgeUnseenPorts = false;

    // A port's value when it is connected but was not at the last restore, else NaN.
    float unseenValue (size_t i) const noexcept
    {
        return buffers[i] != nullptr && params[i] != nullptr && ! baselineKnown[i] ? *buffers[i] : std::nanf ("");
    }

    float restoredValue (size_t i) const noexcept { return params[i]->convertFrom0to1 (params[i]->getValue()); }
    static float defaultValue (size_t i) noexcept { return parameters::table[i].defaultValue; }

    // The same value as far as the parameter can hold it: a value that went through the
    // parameter's normalised form comes back within a rounding of where it was.
    bool near (size_t i, float a, float b) const noexcept
    {
        const auto& row = parameters::table[i];
        return std::abs (a - b) <= 1.0e-5f * (row.maximum - row.minimum);
    }
};

//==============================================================================
// The editor's side: every change of a parameter, whoever made it in the plug-in (a
// drag, undo, the bypass button, the preset bar, a restored state), is written to its
// port through the UI's write function, so that the host's view of the port follows.
// Runs on the UI thread, from the host's idle calls.
class PortWriter
{
public:
    using WriteFunction = void (*) (void* controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer);

    PortWriter (juce::AudioProcessor* processor, uint32_t firstIndexIn, WriteFunction writeIn, void* controllerIn)
        : firstIndex (firstIndexIn), write (writeIn), controller (controllerIn)
    {
        if (processor != nullptr)
            params = findParameters (*processor);
        seen.fill (std::nanf (""));
        atPort.fill (std::nanf (""));
    }

    // The host tells the UI a port's value (its own change, or ours coming back).
    void portEvent (uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) noexcept
    {
        if (protocol == 0 && size == sizeof (float) && buffer != nullptr && port >= firstIndex && port - firstIndex < numControlPorts)
            atPort[port - firstIndex] = *static_cast<const float*> (buffer);
    }

    // Writes each parameter that changed since the last call, unless its port already
    // holds the value. The first call brings every port in line with the plug-in.
    void idle()
    {
        if (write == nullptr)
            return;
        for (size_t i = 0; i < numControlPorts; ++i)
        {
            auto* param = params[i];
            if (param == nullptr)
                continue;
            const auto value = param->convertFrom0to1 (param->getValue());
            if (same (value, seen[i]))
                continue;
            seen[i] = value;
            if (same (value, atPort[i]))
                continue;
            atPort[i] = value;
            write (controller, firstIndex + (uint32_t) i, sizeof (float), 0, &value);
        }
    }

private:
    std::array<juce::RangedAudioParameter*, numControlPorts> params {};
    std::array<float, numControlPorts> seen {}, atPort {};
    uint32_t firstIndex;
    WriteFunction write;
    void* controller;
};
} // namespace hoa::lv2
