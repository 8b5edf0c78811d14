// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Common.h"
#include "common/ParameterTable.h"
#include "dsp/DryDelay.h"
#include "dsp/Processor.h"
#include "wrapper/AudioThreadParameters.h"

#include <array>
#include <atomic>
#include <memory>

class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public hoa::wrapper::AudioThreadParameters
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    // The host's own bypass: the same latency-compensated crossfade to the dry signal as
    // the Bypass parameter, which stays independent of it.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The latency reported at the last prepareToPlay, in samples at the host rate.
    int getReportedLatency() const noexcept { return reportedLatency; }

    // Hosts save and restore state on threads of their own while the editor works on the
    // message thread: the variables tree and the undo history are touched only through
    // these, under stateLock (the audio thread never takes it).
    juce::var getVariable (const juce::Identifier& key) const;
    void setVariable (const juce::Identifier& key, const juce::var& value);
    void undo();
    void beginUndoTransaction();

    // Whether a host has restored a state (a session, a host preset) since the last call,
    // on the message thread: the preset bar then looks again at what the values match.
    bool wasStateRestoredSinceAsked() noexcept
    {
        const auto restores = stateRestores.load();
        const auto restored = restores != restoresAsked;
        restoresAsked = restores;
        return restored;
    }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState treeState;
    juce::ValueTree variableTree;

    // Whether the chains skip the silence that would change nothing (on by default; see
    // hoa::dsp::Processor::setSkipsSilence), and whether the running one rests now. For
    // comparisons; set between blocks.
    void setSkipsSilence (bool shouldSkip)
    {
        for (auto& p : processors)
            p.setSkipsSilence (shouldSkip);
    }
    bool chainRests() const noexcept;

    // A host's change on the audio thread: the value at once, the listeners later.
    bool setOnAudioThread (juce::AudioProcessorParameter&, float normalised, Notify) noexcept override;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::ValueTree createVariableTree();
    void fillParameterSnapshot();

    void process (juce::AudioBuffer<float>& buffer, bool hostBypassed);
    void processSamples (juce::AudioBuffer<float>& buffer, int numChannels, bool inputIsSilent, bool hostBypassed);
    void fillChannelsWithoutInput (juce::AudioBuffer<float>& buffer, int numChannels) const;
    void updateMeter (float peak, float& heldPeak, std::atomic<float>& meter) const;

    mutable juce::CriticalSection stateLock;
    std::atomic<juce::uint32> stateRestores { 0 };
    juce::uint32 restoresAsked = 0;
    hoa::wrapper::ListenersOnTheMessageThread<hoa::parameters::table.size()> listenersLater { *this };

    std::unique_ptr<hoa::parameters::parameters> parameterSnapshot;
    std::array<hoa::dsp::Processor, 5> processors;
    int reportedLatency = 0;
    bool isPrepared = false;
    // The first block after a prepare starts the bypass fade where the bypass stands;
    // an instance's very first block also starts the character controls at their values.
    bool firstBlockSincePrepare = false;
    bool firstBlockEver = true;

public:
    // Meter values for the editor: 0 is -60 dBFS or less, 1 is 0 dBFS. Written once per block.
    std::atomic<float> inputMeterLevel { 0.0f };
    std::atomic<float> outputMeterLevel { 0.0f };

private:
    float inputPeakLevel = 0.0f;
    float outputPeakLevel = 0.0f;
    float meterReleaseCoefficient = 0.0f;
    juce::AudioBuffer<float> dryBuffer;
    std::array<juce::SmoothedValue<float>, 2> bypassMix;
    hoa::dsp::DryDelay dryDelay;
    int preparedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
