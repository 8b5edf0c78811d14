// SPDX-License-Identifier: GPL-3.0-or-later
// TORKA as a CLAP plug-in. JUCE has no CLAP client, so this is TORKA's own, on Debian's
// CLAP 1.1.1 headers, around the same processor as the VST3 and the LV2: the same
// parameters, the same state, the same sound. Parameter events split the block at their
// frames, so automation lands on its sample.

#include "PluginProcessor.h"
#include "common/StateReader.h"
#include "gui/DesktopScale.h"
#include "widgets/ValueReadout.h"
#include "wrapper/AudioThreadParameters.h"
#include "wrapper/ClapParameters.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

// JUCE's Linux message loop, one message at a time: public in neither JUCE 7 nor 8, and
// in another namespace in each.
namespace juce
{
#if JUCE_MAJOR_VERSION >= 8
namespace detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#else
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
#endif
} // namespace juce

namespace hoa::clap
{
namespace
{
bool dispatchOneMessage()
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::detail::dispatchNextMessageOnSystemQueue (true);
#else
    return juce::dispatchNextMessageOnSystemQueue (true);
#endif
}

// The host's log. This version of the CLAP headers has no log extension; its interface
// as CLAP defines it.
constexpr const char* hostLogExtension = "clap.log";
enum LogSeverity : int32_t
{
    logWarning = 2,
    logError = 3,
    logHostMisbehaving = 5,
};
struct HostLog
{
    void (*log) (const clap_host_t* host, int32_t severity, const char* message);
};

// JUCE's message thread, shared by every instance in the process, as in JUCE's own
// Linux clients (without opening the X display, which waits for a window).
class MessageThread final : private juce::Thread
{
public:
    MessageThread() : juce::Thread ("TORKA CLAP messages") { start(); }

    ~MessageThread() override
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        stop();
    }

    void start()
    {
        startThread();
        started.wait (10000);
    }

    void stop()
    {
        signalThreadShouldExit();
        stopThread (-1);
    }

private:
    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();
        while (! threadShouldExit())
            if (! dispatchOneMessage())
                juce::Thread::sleep (1);
    }

    juce::WaitableEvent started;
};

// While any TORKA editor is open, JUCE's messages and the editor's X events run on the
// host's main thread, where CLAP calls the editor, driven by the host's timer. Main
// thread only.
class HostDrivenMessages
{
public:
    HostDrivenMessages()
    {
        if (users++ == 0)
            thread->stop();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    ~HostDrivenMessages()
    {
        if (--users == 0)
            thread->start();
    }

    static void dispatch()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        // Bounded, so that a flood of messages cannot hold the host's thread.
        for (int i = 0; i < 1000 && dispatchOneMessage(); ++i)
        {
        }
    }

private:
    juce::SharedResourcePointer<MessageThread> thread;
    static inline int users = 0;
};

// The editor as the host's window holds it: at the host's scale (the desktop's until the
// host gives one), which the editor draws at through a transform, while this component
// takes the scaled size.
class EditorHolder final : public juce::Component
{
public:
    explicit EditorHolder (juce::AudioProcessorEditor* e) : editor (e)
    {
        setOpaque (true);
        addAndMakeVisible (*editor);
        setScale (hoa::gui::editorScaleWithoutHost());
    }

    // The processor forgets its editor only when told (JUCE 8 keeps a plain pointer to
    // it), or it would hand the deleted one back at the next opening.
    ~EditorHolder() override { editor->processor.editorBeingDeleted (editor.get()); }

    void setScale (double newScale)
    {
        scale = newScale;
        editor->setScaleFactor ((float) scale);
        fitEditor();
    }

    void childBoundsChanged (juce::Component*) override { fitEditor(); }

private:
    void fitEditor()
    {
        editor->setTopLeftPosition (0, 0);
        setSize (juce::roundToInt (editor->getWidth() * scale), juce::roundToInt (editor->getHeight() * scale));
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double scale = 1.0;
};

// Above this, a block is processed in pieces: the processor's buffers stay small
// whatever maximum a host announces.
constexpr uint32_t largestPreparedBlock = 4096;

// Parameter changes made in the plug-in (the editor, the preset bar) on their way to the
// host, which hears of them in the next process() or flush().
struct OutgoingEvent
{
    uint16_t type;
    uint32_t row;
    double value;
};

class Plugin final : private juce::AudioProcessorListener
{
public:
    explicit Plugin (const clap_host_t* hostIn) : host (hostIn)
    {
        plugin.desc = &descriptor();
        plugin.plugin_data = this;
        plugin.init = [] (const clap_plugin_t* p) { return self (p).init(); };
        plugin.destroy = [] (const clap_plugin_t* p) { delete &self (p); };
        plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
        { return self (p).activate (rate, minFrames, maxFrames); };
        plugin.deactivate = [] (const clap_plugin_t* p) { self (p).deactivate(); };
        plugin.start_processing = [] (const clap_plugin_t* p) { return self (p).startProcessing(); };
        plugin.stop_processing = [] (const clap_plugin_t* p) { self (p).processing = false; };
        plugin.reset = [] (const clap_plugin_t*) {};
        plugin.process = [] (const clap_plugin_t* p, const clap_process_t* data) { return self (p).process (data); };
        plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return self (p).extension (id); };
        plugin.on_main_thread = [] (const clap_plugin_t* p) { self (p).onMainThread(); };
    }

    ~Plugin() override
    {
        closeEditor();
        if (processor != nullptr)
            processor->removeListener (this);
    }

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }

    static const clap_plugin_descriptor_t& descriptor()
    {
        static const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DISTORTION,
                                          CLAP_PLUGIN_FEATURE_STEREO, nullptr };
        static const clap_plugin_descriptor_t d { CLAP_VERSION_INIT,
                                                  pluginId,
                                                  "TORKA",
                                                  "HollowOakAudio",
                                                  "https://hollowoak.audio",
                                                  "",
                                                  "",
                                                  TORKA_VERSION,
                                                  "Character processor: weight, ignite, heat, air and punch",
                                                  features };
        return d;
    }

private:
    static Plugin& self (const clap_plugin_t* p) { return *static_cast<Plugin*> (p->plugin_data); }

    //==========================================================================
    bool init()
    {
        if (host == nullptr || host->get_extension == nullptr)
            return false;
        hostParams = static_cast<const clap_host_params_t*> (host->get_extension (host, CLAP_EXT_PARAMS));
        hostLatency = static_cast<const clap_host_latency_t*> (host->get_extension (host, CLAP_EXT_LATENCY));
        hostThreads = static_cast<const clap_host_thread_check_t*> (host->get_extension (host, CLAP_EXT_THREAD_CHECK));
        hostLog = static_cast<const HostLog*> (host->get_extension (host, hostLogExtension));
        hostTimers = static_cast<const clap_host_timer_support_t*> (host->get_extension (host, CLAP_EXT_TIMER_SUPPORT));

        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
        processor.reset (createPluginFilter());
        if (processor == nullptr)
            return false;
        processor->setPlayConfigDetails (2, 2, 48000.0, (int) largestPreparedBlock);
        for (auto* p : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (p))
                for (size_t row = 0; row < parameters::table.size(); ++row)
                    if (withId->paramID == juce::String (std::string (parameters::table[row].id)))
                        params[row] = withId;
        for (auto* p : params)
            if (p == nullptr)
                return false;
        processor->addListener (this);
        return true;
    }

    bool activate (double rate, uint32_t, uint32_t maxFrames)
    {
        expectMainThread ("activate");
        if (active)
        {
            log (logHostMisbehaving, "activate() while active: ignored");
            return false;
        }
        if (! std::isfinite (rate) || rate <= 0.0)
        {
            log (logHostMisbehaving, ("activate() at a sample rate of " + juce::String (rate) + " Hz: refused").toRawUTF8());
            return false;
        }
        preparedBlock = std::clamp (maxFrames, 1u, largestPreparedBlock);
        processor->setRateAndBufferSizeDetails (rate, (int) preparedBlock);
        processor->prepareToPlay (rate, (int) preparedBlock);

        const auto latency = (uint32_t) std::max (0, processor->getLatencySamples());
        const auto latencyChanged = latency != reportedLatency;
        reportedLatency = latency;
        threadChecked = false;
        active = true;
        if (latencyChanged && hostLatency != nullptr && hostLatency->changed != nullptr)
            hostLatency->changed (host);
        return true;
    }

    void deactivate()
    {
        expectMainThread ("deactivate");
        if (! active)
            return;
        active = false;
        processing = false;
        processor->releaseResources();
    }

    bool startProcessing()
    {
        if (! active)
            return false;
        processing = true;
        return true;
    }

    const void* extension (const char* id) const
    {
        if (id == nullptr)
            return nullptr;
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &paramsExtension;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0)
            return &stateExtension;
        if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
            return &audioPortsExtension;
        if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
            return &latencyExtension;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &guiExtension;
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &timerExtension;
        return nullptr;
    }

    //==========================================================================
    clap_process_status process (const clap_process_t* data) noexcept
    {
        if (! active || data == nullptr)
        {
            report (Refusal::processWhileInactive);
            return CLAP_PROCESS_ERROR;
        }
        // Once per activation: the host's check is its own code, on the audio thread.
        if (! std::exchange (threadChecked, true) && hostThreads != nullptr && hostThreads->is_audio_thread != nullptr
            && ! hostThreads->is_audio_thread (host))
            report (Refusal::processOffTheAudioThread);

        Buffers buffers;
        buffers.numOut = channelsOf (data->audio_outputs, data->audio_outputs_count, buffers.out);
        buffers.numIn = channelsOf (data->audio_inputs, data->audio_inputs_count, buffers.in);
        if (buffers.numOut == 0 && data->frames_count > 0)
            report (Refusal::missingBuffers);

        // Each event takes effect at its frame: the audio before it is processed first.
        // An event earlier than one before it applies where the block has got to; one
        // beyond the block, at its end.
        const auto frames = data->frames_count;
        const auto* in = data->in_events;
        const auto count = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size (in) : 0u;
        uint32_t done = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            const auto* event = in->get (in, i);
            if (event == nullptr)
                continue;
            if (event->time > frames)
                report (Refusal::eventBeyondTheBlock);
            else if (event->time < done)
                report (Refusal::eventOutOfOrder);
            const auto at = std::clamp (event->time, done, frames);
            render (buffers, done, at - done);
            done = at;
            apply (*event);
        }
        render (buffers, done, frames - done);

        sendOutgoing (data->out_events);
        return CLAP_PROCESS_CONTINUE;
    }

    struct Buffers
    {
        std::array<const float*, 2> in {};
        std::array<float*, 2> out {};
        uint32_t numIn = 0, numOut = 0;
    };

    // The first port's channels, up to two, as far as the host gave them: its count of them.
    template <typename Sample>
    static uint32_t channelsOf (const clap_audio_buffer_t* ports, uint32_t numPorts, std::array<Sample*, 2>& channels) noexcept
    {
        if (numPorts == 0 || ports == nullptr || ports[0].data32 == nullptr)
            return 0;
        uint32_t n = 0;
        while (n < std::min<uint32_t> (ports[0].channel_count, 2) && ports[0].data32[n] != nullptr)
        {
            channels[n] = ports[0].data32[n];
            ++n;
        }
        return n;
    }

    // Frames [start, start + length) of the block, in pieces no longer than prepared.
    void render (const Buffers& b, uint32_t start, uint32_t length) noexcept
    {
        while (length > 0 && b.numOut > 0)
        {
            const auto n = std::min (length, preparedBlock);
            std::array<float*, 2> channels {};
            for (uint32_t c = 0; c < b.numOut; ++c)
            {
                channels[c] = b.out[c] + start;
                // A missing input channel plays the last one there is; no input is silence.
                const auto* source = b.numIn == 0 ? nullptr : b.in[std::min (c, b.numIn - 1)] + start;
                if (source == nullptr)
                    std::fill (channels[c], channels[c] + n, 0.0f);
                else if (source != channels[c])
                    std::memmove (channels[c], source, n * sizeof (float));
            }
            juce::AudioBuffer<float> buffer (channels.data(), (int) b.numOut, (int) n);
            processor->processBlock (buffer, noMidi);
            start += n;
            length -= n;
        }
    }

    // Audio thread, or the main thread in flush() when no audio runs.
    void apply (const clap_event_header_t& event) noexcept
    {
        if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE
            || event.size < sizeof (clap_event_param_value_t))
            return;
        const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
        const auto row = rowOfId (change.param_id);
        if (row < 0)
        {
            report (Refusal::unknownParameter);
            return;
        }
        if (! std::isfinite (change.value))
        {
            report (Refusal::valueNotANumber);
            return;
        }
        auto& param = *params[(size_t) row];
        const auto& info = parameters::table[(size_t) row];
        const auto plain = (float) std::clamp (change.value, (double) info.minimum, (double) info.maximum);
        const auto normalised = param.convertTo0to1 (plain);
        if (normalised != param.getValue())
            wrapper::AudioThreadParameters::set (*processor, param, normalised, notifyFromHost);
    }

    // The host's change reaches the editor and the saved state on the message thread;
    // it is the host's own, so it does not go back to the host.
    static inline thread_local bool hostChangeArriving = false;
    static void notifyFromHost (juce::AudioProcessorParameter& p)
    {
        const juce::ScopedValueSetter<bool> arriving (hostChangeArriving, true);
        wrapper::AudioThreadParameters::notifyListeners (p);
    }

    //==========================================================================
    // What the plug-in refused from the host: counted on the audio thread, told through
    // the host's log from the main thread.
    enum class Refusal
    {
        processWhileInactive,
        processOffTheAudioThread,
        missingBuffers,
        eventBeyondTheBlock,
        eventOutOfOrder,
        unknownParameter,
        valueNotANumber,
        count
    };

    void report (Refusal r) noexcept
    {
        refusals[(size_t) r].fetch_add (1, std::memory_order_relaxed);
        if (! callbackRequested.exchange (true) && host != nullptr && host->request_callback != nullptr && hostLog != nullptr)
            host->request_callback (host);
    }

    void onMainThread()
    {
        callbackRequested = false;
        static constexpr std::array<const char*, (size_t) Refusal::count> what {
            "process() calls while not active", "process() calls off the audio thread (one per activation counted)",
            "process() calls without output buffers",
            "events timed beyond their block (applied at its end)", "events out of time order (applied where the block had got to)",
            "parameter events for ids it does not have (ignored)", "parameter events whose value is not a number (ignored)"
        };
        for (size_t i = 0; i < what.size(); ++i)
            if (const auto n = refusals[i].exchange (0); n > 0)
                log (logHostMisbehaving, (juce::String ("TORKA: ") + juce::String (n) + " " + what[i]).toRawUTF8());
    }

    void log (int32_t severity, const char* message) const
    {
        if (hostLog != nullptr && hostLog->log != nullptr)
            hostLog->log (host, severity, message);
    }

    // Calls that CLAP assigns to the main thread, checked where the host can tell.
    void expectMainThread (const char* call) const
    {
        if (hostThreads != nullptr && hostThreads->is_main_thread != nullptr && ! hostThreads->is_main_thread (host))
            log (logHostMisbehaving, (juce::String ("TORKA: ") + call + "() called off the main thread").toRawUTF8());
    }

    //==========================================================================
    // Changes made in the plug-in, queued for the host (any thread but the audio one).
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float normalised) override
    {
        if (! hostChangeArriving && ! stateLoading)
            queue (CLAP_EVENT_PARAM_VALUE, index, normalised);
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        queue (CLAP_EVENT_PARAM_GESTURE_BEGIN, index, 0.0f);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        queue (CLAP_EVENT_PARAM_GESTURE_END, index, 0.0f);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void queue (uint16_t type, int index, float normalised)
    {
        int row = -1;
        for (size_t r = 0; r < params.size(); ++r)
            if (params[r] != nullptr && params[r]->getParameterIndex() == index)
                row = (int) r;
        if (row < 0)
            return;
        {
            const juce::SpinLock::ScopedLockType writers (outgoingWriters);
            const auto scope = outgoingFifo.write (1);
            if (scope.blockSize1 + scope.blockSize2 == 0)
                return;
            outgoing[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] =
                { type, (uint32_t) row, (double) params[(size_t) row]->convertFrom0to1 (normalised) };
        }
        if (! processing && hostParams != nullptr && hostParams->request_flush != nullptr)
            hostParams->request_flush (host);
    }

    void sendOutgoing (const clap_output_events_t* out) noexcept
    {
        const auto scope = outgoingFifo.read (outgoingFifo.getNumReady());
        const auto send = [&] (int start, int size)
        {
            for (int i = start; i < start + size; ++i)
            {
                const auto& e = outgoing[(size_t) i];
                if (out == nullptr || out->try_push == nullptr)
                    continue;
                if (e.type == CLAP_EVENT_PARAM_VALUE)
                {
                    clap_event_param_value_t v {};
                    v.header = { sizeof (v), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                    v.param_id = idOfRow (e.row);
                    v.note_id = -1;
                    v.port_index = v.channel = v.key = -1;
                    v.value = e.value;
                    out->try_push (out, &v.header);
                }
                else
                {
                    clap_event_param_gesture_t g {};
                    g.header = { sizeof (g), 0, CLAP_CORE_EVENT_SPACE_ID, e.type, 0 };
                    g.param_id = idOfRow (e.row);
                    out->try_push (out, &g.header);
                }
            }
        };
        send (scope.startIndex1, scope.blockSize1);
        send (scope.startIndex2, scope.blockSize2);
    }

    //==========================================================================
    // Parameters: plain values in the table's units.
    int rowOf (clap_id id) const noexcept { return rowOfId (id); }

    bool parameterInfo (uint32_t index, clap_param_info_t* info) const
    {
        expectMainThread ("params.get_info");
        if (info == nullptr || index >= parameters::table.size())
            return false;
        const auto& row = parameters::table[index];
        *info = {};
        info->id = idOfRow (index);
        info->flags = CLAP_PARAM_IS_AUTOMATABLE | (row.isSwitch ? (clap_param_info_flags) CLAP_PARAM_IS_STEPPED : 0u);
        info->cookie = nullptr;
        juce::String (std::string (row.name)).copyToUTF8 (info->name, sizeof (info->name));
        info->min_value = row.minimum;
        info->max_value = row.maximum;
        info->default_value = row.defaultValue;
        return true;
    }

    bool parameterValue (clap_id id, double* value) const
    {
        const auto row = rowOf (id);
        if (row < 0 || value == nullptr)
            return false;
        const auto* p = params[(size_t) row];
        *value = p->convertFrom0to1 (p->getValue());
        return true;
    }

    bool valueToText (clap_id id, double value, char* display, uint32_t size) const
    {
        const auto row = rowOf (id);
        if (row < 0 || display == nullptr || size == 0 || ! std::isfinite (value))
            return false;
        const auto& info = parameters::table[(size_t) row];
        const auto text = kestrel::gui::widgets::ValueReadout::valueText (info, (float) std::clamp (value, (double) info.minimum, (double) info.maximum));
        text.copyToUTF8 (display, size);
        return true;
    }

    bool textToValue (clap_id id, const char* display, double* value) const
    {
        const auto row = rowOf (id);
        if (row < 0 || display == nullptr || value == nullptr)
            return false;
        const auto& info = parameters::table[(size_t) row];
        const auto number = kestrel::gui::widgets::ValueReadout::valueFromText (info, juce::String::fromUTF8 (display));
        if (std::isnan (number))
            return false;
        *value = number;
        return true;
    }

    void flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept
    {
        const auto count = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size (in) : 0u;
        for (uint32_t i = 0; i < count; ++i)
            if (const auto* event = in->get (in, i))
                apply (*event);
        sendOutgoing (out);
    }

    //==========================================================================
    // State: the blob the VST3 and the LV2 save, so a state moves between formats.
    bool save (const clap_ostream_t* stream)
    {
        expectMainThread ("state.save");
        if (stream == nullptr || stream->write == nullptr)
            return false;
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        const auto* bytes = static_cast<const char*> (block.getData());
        uint64_t written = 0;
        while (written < block.getSize())
        {
            const auto n = stream->write (stream, bytes + written, block.getSize() - written);
            if (n <= 0)
                return false;
            written += (uint64_t) n;
        }
        return true;
    }

    // A stream that ends early, fails or holds no TORKA state leaves everything as it was.
    bool load (const clap_istream_t* stream)
    {
        expectMainThread ("state.load");
        if (stream == nullptr || stream->read == nullptr)
            return false;
        constexpr uint64_t largestState = 16u << 20;
        juce::MemoryOutputStream data;
        char chunk[4096];
        for (;;)
        {
            const auto n = stream->read (stream, chunk, sizeof (chunk));
            if (n < 0)
                return false;
            if (n == 0)
                break;
            data.write (chunk, (size_t) n);
            if (data.getDataSize() > largestState)
                return false;
        }
        if (! readStateTree (data.getData(), (int) data.getDataSize()).isValid())
        {
            log (logWarning, "TORKA: the state to load is not a TORKA state: nothing changed");
            return false;
        }
        {
            const juce::ScopedValueSetter<bool> loading (stateLoading, true);
            processor->setStateInformation (data.getData(), (int) data.getDataSize());
        }
        if (hostParams != nullptr && hostParams->rescan != nullptr)
            hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);
        return true;
    }

    //==========================================================================
    // The editor, embedded in the host's X11 window. Without one, nothing here touches
    // the display.
    static bool isEmbeddedX11 (const char* api, bool floating)
    {
        return ! floating && api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0;
    }

    bool openEditor (const char* api, bool floating)
    {
        expectMainThread ("gui.create");
        if (! isEmbeddedX11 (api, floating) || editor != nullptr)
            return false;
        if (hostTimers == nullptr || hostTimers->register_timer == nullptr)
        {
            log (logWarning, "TORKA: the editor needs the host's timer-support, which this host does not offer");
            return false;
        }
        messagesHere = std::make_unique<HostDrivenMessages>();
        if (! hostTimers->register_timer (host, 16, &timerId))
        {
            messagesHere.reset();
            return false;
        }
        auto* created = processor->createEditorIfNeeded();
        if (created == nullptr)
        {
            hostTimers->unregister_timer (host, timerId);
            messagesHere.reset();
            return false;
        }
        editor = std::make_unique<EditorHolder> (created);
        return true;
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        expectMainThread ("gui.destroy");
        editor.reset();
        if (hostTimers != nullptr && hostTimers->unregister_timer != nullptr)
            hostTimers->unregister_timer (host, timerId);
        messagesHere.reset();
    }

    bool setEditorScale (double scale)
    {
        if (editor == nullptr || ! std::isfinite (scale) || scale <= 0.0)
            return false;
        editor->setScale (scale);
        return true;
    }

    bool editorSize (uint32_t* width, uint32_t* height) const
    {
        if (editor == nullptr || width == nullptr || height == nullptr)
            return false;
        *width = (uint32_t) editor->getWidth();
        *height = (uint32_t) editor->getHeight();
        return true;
    }

    // The editor has one size: a host that asks for another gets that one.
    bool isEditorSize (uint32_t width, uint32_t height) const
    {
        return editor != nullptr && width == (uint32_t) editor->getWidth() && height == (uint32_t) editor->getHeight();
    }

    bool embedEditor (const clap_window_t* window)
    {
        expectMainThread ("gui.set_parent");
        if (editor == nullptr || window == nullptr || window->api == nullptr || std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0)
            return false;
        editor->addToDesktop (0, reinterpret_cast<void*> (window->x11));
        editor->setVisible (true);
        return true;
    }

    bool showEditor (bool visible)
    {
        if (editor == nullptr)
            return false;
        editor->setVisible (visible);
        // JUCE queues the window's (un)mapping on its X connection; a round trip to the
        // server sends it now, rather than whenever the editor next draws.
        juce::Desktop::getInstance().getMousePosition();
        return true;
    }

    void onTimer (clap_id id)
    {
        if (editor != nullptr && id == timerId)
            HostDrivenMessages::dispatch();
    }

    //==========================================================================
    static bool audioPort (uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        if (index != 0 || info == nullptr)
            return false;
        *info = {};
        info->id = 0;
        juce::String (isInput ? "Input" : "Output").copyToUTF8 (info->name, sizeof (info->name));
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        info->in_place_pair = 0;
        return true;
    }

    //==========================================================================
    clap_plugin_t plugin {};
    const clap_host_t* host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_thread_check_t* hostThreads = nullptr;
    const HostLog* hostLog = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::SharedResourcePointer<MessageThread> messageThread;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<HostDrivenMessages> messagesHere;
    std::unique_ptr<EditorHolder> editor;
    clap_id timerId = CLAP_INVALID_ID;
    std::array<juce::RangedAudioParameter*, parameters::table.size()> params {};
    juce::MidiBuffer noMidi;

    bool active = false;
    std::atomic<bool> processing { false };
    uint32_t preparedBlock = 1;
    uint32_t reportedLatency = 0;
    bool threadChecked = false;
    bool stateLoading = false;

    std::array<std::atomic<uint32_t>, (size_t) Refusal::count> refusals {};
    std::atomic<bool> callbackRequested { false };

    static constexpr int outgoingCapacity = 256;
    std::array<OutgoingEvent, outgoingCapacity> outgoing {};
    juce::AbstractFifo outgoingFifo { outgoingCapacity };
    juce::SpinLock outgoingWriters;

    const clap_plugin_params_t paramsExtension {
        [] (const clap_plugin_t*) { return (uint32_t) parameters::table.size(); },
        [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) { return self (p).parameterInfo (index, info); },
        [] (const clap_plugin_t* p, clap_id id, double* value) { return self (p).parameterValue (id, value); },
        [] (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size)
        { return self (p).valueToText (id, value, display, size); },
        [] (const clap_plugin_t* p, clap_id id, const char* display, double* value) { return self (p).textToValue (id, display, value); },
        [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) { self (p).flush (in, out); },
    };
    const clap_plugin_state_t stateExtension {
        [] (const clap_plugin_t* p, const clap_ostream_t* s) { return self (p).save (s); },
        [] (const clap_plugin_t* p, const clap_istream_t* s) { return self (p).load (s); },
    };
    const clap_plugin_audio_ports_t audioPortsExtension {
        [] (const clap_plugin_t*, bool) { return 1u; },
        [] (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info) { return audioPort (index, isInput, info); },
    };
    const clap_plugin_latency_t latencyExtension {
        [] (const clap_plugin_t* p) { return self (p).reportedLatency; },
    };
    const clap_plugin_gui_t guiExtension {
        [] (const clap_plugin_t*, const char* api, bool floating) { return isEmbeddedX11 (api, floating); },
        [] (const clap_plugin_t*, const char** api, bool* floating)
        {
            if (api == nullptr || floating == nullptr)
                return false;
            *api = CLAP_WINDOW_API_X11;
            *floating = false;
            return true;
        },
        [] (const clap_plugin_t* p, const char* api, bool floating) { return self (p).openEditor (api, floating); },
        [] (const clap_plugin_t* p) { self (p).closeEditor(); },
        [] (const clap_plugin_t* p, double scale) { return self (p).setEditorScale (scale); },
        [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h) { return self (p).editorSize (w, h); },
        [] (const clap_plugin_t*) { return false; },
        // A fixed size, said outright: hosts that ask (Qtractor) log a refusal as an error.
        [] (const clap_plugin_t*, clap_gui_resize_hints_t* hints)
        {
            if (hints == nullptr)
                return false;
            *hints = { false, false, false, 0, 0 };
            return true;
        },
        [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h) { return self (p).editorSize (w, h); },
        [] (const clap_plugin_t* p, uint32_t w, uint32_t h) { return self (p).isEditorSize (w, h); },
        [] (const clap_plugin_t* p, const clap_window_t* window) { return self (p).embedEditor (window); },
        [] (const clap_plugin_t*, const clap_window_t*) { return false; },
        [] (const clap_plugin_t*, const char*) {},
        [] (const clap_plugin_t* p) { return self (p).showEditor (true); },
        [] (const clap_plugin_t* p) { return self (p).showEditor (false); },
    };
    const clap_plugin_timer_support_t timerExtension {
        [] (const clap_plugin_t* p, clap_id id) { self (p).onTimer (id); },
    };

    JUCE_DECLARE_NON_COPYABLE (Plugin)
};

//==============================================================================
const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) { return 1u; },
    [] (const clap_plugin_factory_t*, uint32_t index) { return index == 0 ? &Plugin::descriptor() : nullptr; },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t*
    {
        if (host == nullptr || id == nullptr || std::strcmp (id, pluginId) != 0 || ! clap_version_is_compatible (host->clap_version))
            return nullptr;
        return (new Plugin (host))->clapPlugin();
    },
};
} // namespace
} // namespace hoa::clap

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* id) -> const void* { return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &hoa::clap::factory : nullptr; },
};
