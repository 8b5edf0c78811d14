// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "gui/DesktopScale.h"
#include "widgets/Art.h"
#include "common/Numbers.h"
#include "common/ParameterTable.h"
#include "common/StateReader.h"
#include "dsp/PortableMath.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>
#include <utility>

PluginProcessor::PluginProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      treeState (*this, &undoManager, "PARAMETERS", createParameterLayout()),
      variableTree (createVariableTree())
{
    fillParameterSnapshot();
}

PluginProcessor::~PluginProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    for (const auto& row : hoa::parameters::table)
    {
        const juce::ParameterID id { hoa::parameters::idOf (row.id), 1 };
        const auto name = hoa::parameters::nameOf (row.id);

        if (row.isSwitch)
        {
            params.push_back (std::make_unique<juce::AudioParameterBool> (id, name, row.defaultValue >= 0.5f));
            continue;
        }

        // Typed text goes through the safe parser; text that is not a number reads as the default.
        const auto fallback = row.defaultValue;
        const auto attributes = juce::AudioParameterFloatAttributes().withValueFromStringFunction ([fallback] (const juce::String& text)
        {
            const auto value = (float) hoa::parseNumber (text);
            return std::isnan (value) ? fallback : value;
        });
        params.push_back (std::make_unique<juce::AudioParameterFloat> (id, name, juce::NormalisableRange<float> (row.minimum, row.maximum, row.step),
                                                                       row.defaultValue, attributes));
    }

    return { std::make_move_iterator (params.begin()), std::make_move_iterator (params.end()) };
}

juce::ValueTree PluginProcessor::createVariableTree()
{
    juce::ValueTree tree ("Variables");

    juce::ValueTree folder ("Parameter");
    folder.setProperty ("id", hoa::TreeItems::presetFolder, nullptr);
    folder.setProperty ("value", juce::String(), nullptr);
    tree.appendChild (folder, nullptr);

    juce::ValueTree size ("Parameter");
    size.setProperty ("id", "size", nullptr);
    size.setProperty ("value", 2, nullptr);
    tree.appendChild (size, nullptr);

    return tree;
}

void PluginProcessor::fillParameterSnapshot()
{
    parameterSnapshot = std::make_unique<hoa::parameters::parameters>();
    auto& p = *parameterSnapshot;

    const auto lookUp = [this] (auto*& field, const juce::String& id)
    {
        field = dynamic_cast<std::remove_pointer_t<std::remove_reference_t<decltype (field)>>*> (treeState.getParameter (id));
    };

    using namespace hoa::parameters;
    lookUp (p.input, inputID);
    lookUp (p.weight, weightID);
    lookUp (p.ignite, igniteID);
    lookUp (p.punch, punchID);
    lookUp (p.air, airID);
    lookUp (p.output, outputID);
    lookUp (p.heat, heatID);
    lookUp (p.bypass, bypassID);
}

const juce::String PluginProcessor::getName() const { return hoa::Globals::productName; }

namespace
{
constexpr int processingOrder = 2;

// The largest magnitude, from the vectorised extremes: a running maximum is one long
// chain of dependent steps, which the compiler may not reorder for floats.
float peakOf (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), buffer.getNumSamples());
        peak = juce::jmax (peak, -range.getStart(), range.getEnd());
    }
    return peak;
}

// NaN, infinity and absurdly large samples (far beyond any real signal: +160 dBFS) must
// never reach the filters and detectors, whose states would keep them for ever or
// overflow: such samples count as silence.
constexpr float largestValidSample = 1.0e8f;

void replaceInvalidSamples (juce::AudioBuffer<float>& buffer, int numChannels)
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            x[i] = std::abs (x[i]) <= largestValidSample ? x[i] : 0.0f;
    }
}

bool allFinite (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    for (int c = 0; c < numChannels; ++c)
    {
        // An infinity or NaN has every exponent bit set; tested on the bits, the loop
        // vectorises (a float sum would be one chain of dependent additions).
        const auto* x = buffer.getReadPointer (c);
        juce::uint32 nonFinite = 0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, x + i, sizeof bits);
            nonFinite |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
        }
        if (nonFinite != 0)
            return false;
    }
    return true;
}
} // namespace

void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    isPrepared = sampleRate > 0.0 && std::isfinite (sampleRate);
    if (! isPrepared)
        return;

    const auto numChannels = juce::jlimit (1, 2, getTotalNumOutputChannels());
    const auto maximumBlock = juce::jmax (1, samplesPerBlock);
    preparedChannels = numChannels;

    for (int order = 0; order < (int) processors.size(); ++order)
        processors[(size_t) order].prepare (sampleRate, (unsigned int) maximumBlock, (unsigned int) numChannels, order);

    for (auto& ramp : bypassMix)
        ramp.reset (sampleRate, 0.02);
    firstBlockSincePrepare = true;

    auto& chain = processors[processingOrder];
    chain.setParameters (*parameterSnapshot);

    const auto latency = chain.oversampler != nullptr ? (int) chain.oversampler->getLatencyInSamples() : 0;
    setLatencySamples (latency);
    reportedLatency = latency;

    dryDelay.prepare (numChannels, latency);

    meterReleaseCoefficient = 1.0f - std::pow (10.0f, -20.0f / (20.0f * (float) sampleRate / (float) maximumBlock));

    dryBuffer.setSize (numChannels, maximumBlock);
}

void PluginProcessor::releaseResources() {}

bool PluginProcessor::chainRests() const noexcept
{
    return processors[processingOrder].isAtRest();
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void PluginProcessor::process (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    juce::ScopedNoDenormals noDenormals;

    // Channels beyond the prepared output count are input-only: the host ignores them.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), preparedChannels);

    if (! isPrepared || buffer.getNumSamples() == 0 || numChannels == 0)
        return;

    const auto inputIsSilent = buffer.hasBeenCleared();
    fillChannelsWithoutInput (buffer, numChannels);
    replaceInvalidSamples (buffer, numChannels);
    processSamples (buffer, numChannels, inputIsSilent, hostBypassed);
}

// Hosts hand output channels that have no input channel over uninitialised (VST3: left
// over from the previous block): a mono source plays on both sides, and with no input
// at all the output is silence.
void PluginProcessor::fillChannelsWithoutInput (juce::AudioBuffer<float>& buffer, int numChannels) const
{
    const auto numInputs = juce::jmin (getTotalNumInputChannels(), numChannels);
    for (int c = numInputs; c < numChannels; ++c)
    {
        if (numInputs > 0)
            buffer.copyFrom (c, 0, buffer, numInputs - 1, 0, buffer.getNumSamples());
        else
            buffer.clear (c, 0, buffer.getNumSamples());
    }
}

void PluginProcessor::processSamples (juce::AudioBuffer<float>& buffer, int numChannels, bool inputIsSilent, bool hostBypassed)
{
    const auto numSamples = buffer.getNumSamples();

    // The unprocessed input, delayed by the reported latency.
    dryBuffer.setSize (numChannels, numSamples, false, false, true);
    for (int c = 0; c < numChannels; ++c)
    {
        auto* dry = dryBuffer.getWritePointer (c);
        if (inputIsSilent)
            juce::FloatVectorOperations::clear (dry, numSamples);
        else
            juce::FloatVectorOperations::copy (dry, buffer.getReadPointer (c), numSamples);

        dryDelay.process ((size_t) c, dry, (size_t) numSamples);
    }

    auto& chain = processors[processingOrder];
    chain.setParameters (*parameterSnapshot);
    if (std::exchange (firstBlockEver, false))
        chain.startAtTargets();

    // Either bypass, the parameter or the host's own, fades to the delayed dry signal;
    // after a prepare it starts where the bypass stands, without a fade.
    const auto bypassOn = hostBypassed || (parameterSnapshot->bypass != nullptr && parameterSnapshot->bypass->get());
    const auto startsNow = std::exchange (firstBlockSincePrepare, false);
    for (auto& ramp : bypassMix)
    {
        if (startsNow)
            ramp.setCurrentAndTargetValue (bypassOn ? 0.0f : 1.0f);
        ramp.setTargetValue (bypassOn ? 0.0f : 1.0f);
    }

    if (bypassOn && ! bypassMix[0].isSmoothing())
    {
        for (auto& ramp : bypassMix)
            ramp.skip (numSamples);
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, dryBuffer, c, 0, numSamples);

        updateMeter (peakOf (buffer, numChannels), inputPeakLevel, inputMeterLevel);
        outputPeakLevel = inputPeakLevel;
        outputMeterLevel = inputMeterLevel.load();
        return;
    }

    // At most +20 dB on samples no larger than largestValidSample: nothing can overflow.
    const auto inputGain = hoa::dsp::portable::decibelsToGain (parameterSnapshot->input->get());
    for (int c = 0; c < numChannels; ++c)
        buffer.applyGain (c, 0, numSamples, inputGain);
    updateMeter (peakOf (buffer, numChannels), inputPeakLevel, inputMeterLevel);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
    chain.process (block);

    // Only an absurdly loud finite input can overflow inside the chain; start it afresh
    // rather than let its states stay non-finite.
    if (! allFinite (buffer, numChannels))
    {
        replaceInvalidSamples (buffer, numChannels);
        chain.clearState();
    }

    const auto outputGain = hoa::dsp::portable::decibelsToGain (parameterSnapshot->output->get());
    for (int c = 0; c < numChannels; ++c)
        buffer.applyGain (c, 0, numSamples, outputGain);
    updateMeter (peakOf (buffer, numChannels), outputPeakLevel, outputMeterLevel);

    for (int c = 0; c < numChannels; ++c)
    {
        auto& ramp = bypassMix[(size_t) c];
        if (! ramp.isSmoothing() && ramp.getTargetValue() == 1.0f)
            continue;

        auto* out = buffer.getWritePointer (c);
        const auto* dry = dryBuffer.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto w = ramp.getNextValue();
            out[i] = w * out[i] + (1.0f - w) * dry[i];
        }
    }
}

void PluginProcessor::updateMeter (float peak, float& heldPeak, std::atomic<float>& meter) const
{
    if (peak >= heldPeak)
        heldPeak = peak;
    else
        heldPeak *= 1.0f - meterReleaseCoefficient;

    meter = heldPeak <= 0.0f ? 0.0f : (juce::jmax (20.0f * std::log10 (heldPeak), -60.0f) + 60.0f) / 60.0f;
}

double PluginProcessor::getTailLengthSeconds() const { return 0.0; }
bool PluginProcessor::acceptsMidi() const { return false; }
bool PluginProcessor::producesMidi() const { return false; }
bool PluginProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    // The Standalone takes the desktop's scale before its window takes the editor's size;
    // in a plug-in the wrappers give the host's scale, or the desktop's where it gives none.
    if (wrapperType == wrapperType_Standalone)
    {
        hoa::gui::useDesktopScaleInStandalone();
        kestrel::art::Cache::getInstance()->setTrimsTheAllocator (true);
    }

    return new PluginEditor (*this);
}
bool PluginProcessor::hasEditor() const { return true; }

bool PluginProcessor::setOnAudioThread (juce::AudioProcessorParameter& parameter, float normalised, Notify notify) noexcept
{
    return listenersLater.set (parameter, normalised, notify);
}

int PluginProcessor::getNumPrograms() { return 1; }
int PluginProcessor::getCurrentProgram() { return 0; }
void PluginProcessor::setCurrentProgram (int) {}
// VST3 hosts list programs by name and show an unnamed one as a blank entry. TORKA's
// presets live in its preset bar and the hosts' preset folders; this one program is
// the plug-in as it stands.
const juce::String PluginProcessor::getProgramName (int) { return "Default"; }
void PluginProcessor::changeProgramName (int, const juce::String&) {}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state, variables;
    {
        // copyState writes the parameter values into the tree through the undo manager.
        const juce::ScopedLock lock (stateLock);
        state = treeState.copyState();
        variables = variableTree.createCopy();
    }

    // Each parameter's own value, not what the tree last heard: a value a host sets on
    // the audio thread (an LV2 port) reaches the listeners, the tree's among them, later.
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (auto child = state.getChildWithProperty ("id", ranged->paramID); child.isValid())
                child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);

    // A restored tree may carry any number of "Variables" children: the save holds one,
    // last, so that saves after a restore never change.
    for (auto v = state.getChildWithName ("Variables"); v.isValid(); v = state.getChildWithName ("Variables"))
        state.removeChild (v, nullptr);
    state.appendChild (variables, nullptr);

    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = hoa::readStateTree (data, sizeInBytes);

    if (! tree.isValid())
        return;

    hoa::keepCurrentValuesWhereUnset (tree, treeState);

    // Everything is read while the tree is ours alone: once the tree state holds it, its
    // timer writes parameter values into it on the message thread. The variables tree takes
    // a copy of the first "Variables" child: the preset bar writes it on the message thread
    // while hosts copy the parameter tree on theirs.
    const auto variables = tree.getChildWithName ("Variables").createCopy();
    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
    for (const auto& child : tree)
        if (auto* param = treeState.getParameter (child["id"].toString()); param != nullptr && child.hasProperty ("value"))
            values.emplace_back (param, (float) child["value"]);

    {
        const juce::ScopedLock lock (stateLock);
        treeState.replaceState (tree);
        if (variables.isValid())
            variableTree = variables;

        // The tree state sets only the parameters whose values it thinks have changed, by
        // what it last heard: a value a host has just set on the audio thread, whose
        // listeners are still to hear of it, would stay. Every parameter takes its value.
        for (const auto& [param, value] : values)
            if (const auto target = param->convertTo0to1 (value); param->getValue() != target)
                param->setValueNotifyingHost (target);
    }
    ++stateRestores;
}

juce::var PluginProcessor::getVariable (const juce::Identifier& key) const
{
    const juce::ScopedLock lock (stateLock);
    return variableTree[key];
}

void PluginProcessor::setVariable (const juce::Identifier& key, const juce::var& value)
{
    const juce::ScopedLock lock (stateLock);
    if (variableTree.isValid())
        variableTree.setProperty (key, value, nullptr);
}

void PluginProcessor::undo()
{
    const juce::ScopedLock lock (stateLock);
    undoManager.undo();
}

void PluginProcessor::beginUndoTransaction()
{
    const juce::ScopedLock lock (stateLock);
    // The tree state copies parameter values into its tree (and so into the undo history)
    // on a timer: values it has not copied yet belong to the step that ends here.
    treeState.copyState();
    undoManager.beginNewTransaction();
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void PluginProcessor::parameterChanged (const juce::String&, float) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
