// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A host that moves a parameter on the audio thread (VST3 automation, an LV2 control
// port) must not make that thread tell the parameter's listeners: the editor's
// attachments, the tree that states are saved from and the wrapper's own controller all
// sit behind locks, and what they do in turn may allocate. The processor takes the new
// value at once (an atomic store, which the sound reads) and tells the listeners from
// the message thread, a few milliseconds later.
//
// The plug-in clients call in here from their copies of JUCE's wrappers (see
// patches/juce/).

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace hoa::wrapper
{
class AudioThreadParameters
{
public:
    // How a wrapper tells a parameter's listeners, on the message thread: JUCE's VST3
    // client marks the call as its own, so that its controller does not report the
    // host's automation back to the host as a user's edit.
    using Notify = void (*) (juce::AudioProcessorParameter&);

    static void notifyListeners (juce::AudioProcessorParameter& p) { p.sendValueChangedMessageToListeners (p.getValue()); }

    virtual ~AudioThreadParameters() = default;

    // Audio thread: sets one of the processor's own parameters (false for any other, such
    // as a wrapper's host bypass) without a lock or an allocation.
    virtual bool setOnAudioThread (juce::AudioProcessorParameter&, float normalised, Notify) noexcept = 0;

    // Sets the value through the processor when it takes it, or the usual way.
    static void set (juce::AudioProcessor& processor, juce::AudioProcessorParameter& parameter, float normalised, Notify notify)
    {
        if (auto* p = dynamic_cast<AudioThreadParameters*> (&processor); p == nullptr || ! p->setOnAudioThread (parameter, normalised, notify))
            parameter.setValueNotifyingHost (normalised);
    }
};

// The processor's side: one pending bit and one way to notify per parameter, and a
// timer on the message thread that delivers them.
template <size_t MaxParameters>
class ListenersOnTheMessageThread final : private juce::Timer
{
public:
    static_assert (MaxParameters <= 32, "one bit per parameter");

    explicit ListenersOnTheMessageThread (juce::AudioProcessor& owner) : processor (owner) { startTimerHz (60); }
    ~ListenersOnTheMessageThread() override { stopTimer(); }

    bool set (juce::AudioProcessorParameter& parameter, float normalised, AudioThreadParameters::Notify notify) noexcept
    {
        const auto index = parameter.getParameterIndex();
        const auto& own = processor.getParameters();
        if (index < 0 || index >= (int) MaxParameters || index >= own.size() || own.getUnchecked (index) != &parameter)
            return false;
        if (parameter.getValue() == normalised)
            return true;

        parameter.setValue (normalised);
        notifiers[(size_t) index].store (notify, std::memory_order_relaxed);
        pending.fetch_or (1u << index, std::memory_order_release);
        return true;
    }

    // Message thread: tells the listeners of every parameter set since the last call.
    void deliver()
    {
        const auto bits = pending.exchange (0, std::memory_order_acquire);
        if (bits == 0)
            return;
        const auto& own = processor.getParameters();
        for (size_t i = 0; i < MaxParameters && (int) i < own.size(); ++i)
            if ((bits & (1u << i)) != 0)
                if (auto* notify = notifiers[i].load (std::memory_order_relaxed))
                    notify (*own.getUnchecked ((int) i));
    }

private:
    void timerCallback() override { deliver(); }

    juce::AudioProcessor& processor;
    std::array<std::atomic<AudioThreadParameters::Notify>, MaxParameters> notifiers {};
    std::atomic<uint32_t> pending { 0 };
};
} // namespace hoa::wrapper
