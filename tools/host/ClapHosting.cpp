// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClapHosting.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

namespace torka::host
{
namespace
{
// Declared ahead because the parameter keeps a reference to its instance; the parameter methods
// that call into the instance are defined after both classes are complete.
class ClapInstance;

// A CLAP parameter as JUCE's hosting sees one: normalised 0..1 over the plug-in's plain
// range. A change waits for the next block (or a flush when no audio runs).
class ClapParameter final : public juce::HostedAudioProcessorParameter
{
public:
    ClapParameter (ClapInstance& owner, const clap_param_info_t& info, double value);

    // Reads an atomic, so a value stored on one thread can be read on another without a lock.
    float getValue() const override { return normalised.load(); }
    void setValue (float v) override;
    float getDefaultValue() const override { return toNormalised (info.default_value); }
    juce::String getName (int maximumLength) const override { return juce::String (info.name).substring (0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    juce::String getText (float value, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    // Counts both ends of the range: a stepped parameter from 0 to 3 has 3 - 0 + 1 = 4 steps.
    int getNumSteps() const override { return isStepped() ? (int) (info.max_value - info.min_value) + 1 : juce::AudioProcessor::getDefaultNumParameterSteps(); }
    bool isDiscrete() const override { return isStepped(); }
    bool isBoolean() const override { return isStepped() && info.max_value - info.min_value == 1.0; }
    juce::String getParameterID() const override { return juce::String (info.id); }

    clap_id id() const noexcept { return info.id; }
    // Maps 0..1 back onto the plain range: with a range of -12 to 12, a normalised 0.75 gives -12
    // + 0.75 * 24 = 6.
    double plain() const noexcept { return info.min_value + normalised.load() * (info.max_value - info.min_value); }
    float toNormalised (double plainValue) const noexcept
    {
        // An empty range would divide by zero, so it maps to 0. Otherwise this is the inverse of
        // plain(): 6 in -12..12 gives 18 / 24 = 0.75.
        return info.max_value > info.min_value ? (float) ((plainValue - info.min_value) / (info.max_value - info.min_value)) : 0.0f;
    }

    // The plug-in's own value (its editor, a state it loaded): no event goes back to it.
    void takeFromPlugin (double plainValue) { normalised = toNormalised (plainValue); }

    // Set while a host change still has to reach the plug-in. Whoever sends it clears the flag
    // with exchange(), so several changes before one block go out as a single event with the
    // latest value.
    std::atomic<bool> pending { false };

private:
    bool isStepped() const noexcept { return (info.flags & CLAP_PARAM_IS_STEPPED) != 0; }

    ClapInstance& owner;
    clap_param_info_t info;
    // Must stay declared after info: the constructor computes it with toNormalised(), which reads
    // info's range.
    std::atomic<float> normalised;
};

// Hosts one CLAP plug-in as a JUCE instance. Host changes are marked pending on the parameters and
// sent as events by processBlock() while active, or by flushWhenIdle() otherwise. The plug-in's
// own changes are stored at once, and the timer later tells JUCE's listeners about them. It hands
// the plug-in a pointer to its own host member, so the object must not move.
class ClapInstance final : public juce::AudioPluginInstance, private juce::Timer
{
public:
    // On failure the result carries the error and no instance; the half-opened one is destroyed on
    // return, which the destructor copes with by checking how far open() came.
    static ClapLoad load (const juce::File& file)
    {
        ClapLoad result;
        auto instance = std::unique_ptr<ClapInstance> (new ClapInstance());
        result.error = instance->open (file);
        if (result.error.isNotEmpty())
            return result;
        auto& d = result.description;
        d.name = instance->descriptor->name;
        // The description, vendor and version may be null in a descriptor, so each falls back to
        // an empty text.
        d.descriptiveName = instance->descriptor->description != nullptr ? instance->descriptor->description : "";
        d.manufacturerName = instance->descriptor->vendor != nullptr ? instance->descriptor->vendor : "";
        d.version = instance->descriptor->version != nullptr ? instance->descriptor->version : "";
        d.pluginFormatName = "CLAP";
        d.fileOrIdentifier = file.getFullPathName();
        d.uniqueId = d.deprecatedUid = (int) juce::String (instance->descriptor->id).hashCode();
        d.numInputChannels = d.numOutputChannels = 2;
        result.instance = std::move (instance);
        return result;
    }

    ~ClapInstance() override
    {
        // Both kinds of timer call into the plug-in, so they have to stop before it is destroyed.
        stopTimer();
        guiTimers.clear();
        if (plugin != nullptr)
        {
            // CLAP wants a plug-in deactivated before destroy(); this does nothing if it is not
            // active.
            deactivate();
            plugin->destroy (plugin);
        }
        // Comes after the plug-in is destroyed, and only balances an init() that succeeded: open()
        // sets entry to null when it did not.
        if (entry != nullptr)
            entry->deinit();
        // The library stays loaded, as hosts keep it: the plug-in's threads may still be winding down.
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d.name = descriptor->name;
        d.pluginFormatName = "CLAP";
        d.manufacturerName = descriptor->vendor;
        d.version = descriptor->version;
    }

    const juce::String getName() const override { return descriptor->name; }

    // Activation fixes the rate and the largest block, so a plug-in that is already active is
    // taken down first and activated again with the new values.
    void prepareToPlay (double rate, int block) override
    {
        deactivate();
        // Blocks may hold from 1 frame up to the given size; a block size of 0 is raised to 1 so
        // that the range stays valid.
        active = plugin->activate (plugin, rate, 1, (uint32_t) juce::jmax (1, block));
        if (active)
        {
            processing = plugin->start_processing (plugin);
            // The latency is asked for after activation because it may depend on the rate; without
            // the extension it is reported as 0.
            setLatencySamples (latency != nullptr ? (int) latency->get (plugin) : 0);
        }
    }

    void releaseResources() override { deactivate(); }

    // Sends the pending parameter changes at the start of the block and lets the plug-in process
    // the buffer in place. Changes the plug-in makes itself come back through fromPlugin() during
    // the same call.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Without a successful activation the buffer is left as it came.
        if (! active)
            return;
        // A fixed array, so that gathering events allocates nothing on the audio thread. The room
        // left is tested before the pending flag is cleared, so changes that do not fit stay
        // pending: of 70, 64 go out now and 6 with the next block.
        std::array<clap_event_param_value_t, 64> events {};
        uint32_t numEvents = 0;
        for (auto* p : clapParameters)
            if (numEvents < events.size() && p->pending.exchange (false))
                events[numEvents++] = valueEvent (p->id(), p->plain());

        // At most two channels are passed on, as the pointer array has two places; further ones in
        // the buffer are not touched.
        const auto channels = (uint32_t) juce::jmin (2, buffer.getNumChannels());
        std::array<float*, 2> pointers {};
        for (uint32_t c = 0; c < channels; ++c)
            pointers[c] = buffer.getWritePointer ((int) c);
        // Input and output share the same pointers, so the result overwrites the input.
        clap_audio_buffer_t in { pointers.data(), nullptr, channels, 0, 0 };
        clap_audio_buffer_t out { pointers.data(), nullptr, channels, 0, 0 };
        EventList list { events.data(), numEvents };
        const clap_input_events_t inEvents { &list, &EventList::size, &EventList::get };
        const clap_output_events_t outEvents { this, &ClapInstance::fromPlugin };
        clap_process_t p {};
        // CLAP's value for a host that offers no steady sample counter. The transport pointer
        // stays null from the zero initialisation, which means free running.
        p.steady_time = -1;
        p.frames_count = (uint32_t) buffer.getNumSamples();
        p.audio_inputs = &in;
        p.audio_outputs = &out;
        p.audio_inputs_count = p.audio_outputs_count = 1;
        p.in_events = &inEvents;
        p.out_events = &outEvents;
        plugin->process (plugin, &p);
    }

    using AudioPluginInstance::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        // The plug-in's ports are stereo.
        return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
               && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return gui != nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // Changes made while idle are flushed first, so that the saved state contains them. While the
    // plug-in is active the flush returns at once, and pending changes wait for the next block.
    void getStateInformation (juce::MemoryBlock& data) override
    {
        flushWhenIdle();
        juce::MemoryOutputStream out (data, false);
        // CLAP's write callback returns the number of bytes taken, or -1 on an error.
        const clap_ostream_t stream { &out, [] (const clap_ostream_t* s, const void* bytes, uint64_t size) -> int64_t
                                      { return static_cast<juce::MemoryOutputStream*> (s->ctx)->write (bytes, (size_t) size) ? (int64_t) size : -1; } };
        state->save (plugin, &stream);
    }

    void setStateInformation (const void* data, int size) override
    {
        // Reads the caller's memory without copying it, which is enough because the stream is used
        // only during this call. A negative size counts as empty.
        juce::MemoryInputStream in (data, (size_t) juce::jmax (0, size), false);
        // Hands over at most 1 MiB (1 << 20 bytes) a call, which also keeps the size within an
        // int: a 3 MiB state read in one go takes three calls. At the end of the data it returns
        // 0, as CLAP expects.
        const clap_istream_t stream { &in, [] (const clap_istream_t* s, void* bytes, uint64_t n) -> int64_t
                                      { return static_cast<juce::MemoryInputStream*> (s->ctx)->read (bytes, (int) juce::jmin<uint64_t> (n, 1 << 20)); } };
        // A loaded state replaces the plug-in's values, so the parameters are read again; after a
        // failed load they keep what they had.
        if (state->load (plugin, &stream))
            readValuesFromPlugin();
    }

    // The editor's part: the plug-in's GUI extension and its timers.
    const clap_plugin_t* clap() const noexcept { return plugin; }
    const clap_plugin_gui_t* guiExtension() const noexcept { return gui; }

    // The flag has to be set before the flush, which sends only pending parameters. While active,
    // the change is left for processBlock().
    void parameterChanged (ClapParameter& p)
    {
        p.pending = true;
        if (! active)
            flushWhenIdle();
    }

private:
    ClapInstance() : AudioPluginInstance (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo()).withOutput ("Output", juce::AudioChannelSet::stereo())) {}

    juce::String open (const juce::File& file)
    {
        // RTLD_NOW makes an unresolved symbol fail here, with a message, and not in a later call;
        // RTLD_LOCAL keeps the plug-in's symbols from being used to resolve those of libraries
        // loaded afterwards.
        library = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return "cannot load " + file.getFullPathName() + ": " + juce::String (dlerror());
        entry = static_cast<const clap_plugin_entry_t*> (dlsym (library, "clap_entry"));
        // The order matters: the version is checked before init(), the first function called in
        // the entry.
        if (entry == nullptr || ! clap_version_is_compatible (entry->clap_version) || ! entry->init (file.getFullPathName().toRawUTF8()))
        {
            // Keeps the destructor from calling deinit() on an entry whose init() did not succeed.
            entry = nullptr;
            return "no usable clap_entry in " + file.getFullPathName();
        }
        const auto* factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        if (factory == nullptr || factory->get_plugin_count (factory) == 0)
            return "no plug-in in " + file.getFullPathName();
        // A CLAP file may hold several plug-ins; the first one is used.
        descriptor = factory->get_plugin_descriptor (factory, 0);
        // The plug-in keeps the pointer to host, which is a member and so outlives it.
        plugin = factory->create_plugin (factory, &host, descriptor->id);
        if (plugin == nullptr || ! plugin->init (plugin))
        {
            // CLAP leaves it to the host to destroy a plug-in whose init() failed. The pointer is
            // then cleared so that the destructor does not destroy it again.
            if (plugin != nullptr)
                plugin->destroy (plugin);
            plugin = nullptr;
            return juce::String ("the plug-in ") + descriptor->id + " could not be made";
        }
        // Extensions may be asked for only once init() has succeeded.
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        latency = static_cast<const clap_plugin_latency_t*> (plugin->get_extension (plugin, CLAP_EXT_LATENCY));
        gui = static_cast<const clap_plugin_gui_t*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
        // Parameters and state are used without a null check from here on, so a plug-in lacking
        // either is refused. Latency and GUI are optional and checked where they are used.
        if (params == nullptr || state == nullptr)
            return "the plug-in has no parameters or no state";

        // A parameter whose info or value cannot be read is left out, so positions in
        // clapParameters need not match the plug-in's indices; look-ups go by id.
        for (uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap_param_info_t info {};
            double value = 0.0;
            if (! params->get_info (plugin, i, &info) || ! params->get_value (plugin, info.id, &value))
                continue;
            auto p = std::make_unique<ClapParameter> (*this, info, value);
            // Only a plain pointer is kept: the processor takes ownership in the next call and
            // holds the parameter until after this class's members are gone.
            clapParameters.push_back (p.get());
            addHostedParameter (std::move (p));
        }
        // Started last, so the callback runs only for a plug-in that opened completely.
        startTimerHz (30);
        return {};
    }

    // May be called at any time, active or not, so prepareToPlay(), releaseResources() and the
    // destructor need not know the state. Processing stops before deactivation, the reverse of the
    // order in prepareToPlay().
    void deactivate()
    {
        if (! active)
            return;
        if (processing)
            plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
        active = processing = false;
    }

    // Main thread, no audio running: pending changes go through flush().
    void flushWhenIdle()
    {
        if (active || params == nullptr)
            return;
        // Grows as needed, unlike the fixed array in processBlock(), as no audio thread is
        // involved and no next block would carry what did not fit.
        std::vector<clap_event_param_value_t> events;
        for (auto* p : clapParameters)
            if (p->pending.exchange (false))
                events.push_back (valueEvent (p->id(), p->plain()));
        EventList list { events.data(), (uint32_t) events.size() };
        const clap_input_events_t inEvents { &list, &EventList::size, &EventList::get };
        const clap_output_events_t outEvents { this, &ClapInstance::fromPlugin };
        // Called even with no events to send: the plug-in may have asked for the flush to hand
        // over changes of its own, which arrive through fromPlugin().
        params->flush (plugin, &inEvents, &outEvents);
    }

    // Takes over the plug-in's values without marking them pending, so they are not sent back.
    // Listeners hear of them at the next timer tick.
    void readValuesFromPlugin()
    {
        for (auto* p : clapParameters)
        {
            double value = 0.0;
            if (params->get_value (plugin, p->id(), &value))
                p->takeFromPlugin (value);
        }
        valuesChangedByPlugin = true;
    }

    // Does on the message thread what the plug-in asked for from whichever thread it was on. Each
    // flag is cleared before its work, so a request made meanwhile is kept for the next tick. The
    // values come last, so changes caused by the two steps before are announced in the same tick.
    void timerCallback() override
    {
        if (callbackRequested.exchange (false))
            plugin->on_main_thread (plugin);
        if (flushRequested.exchange (false))
            flushWhenIdle();
        // Tells the listeners without going through setValue(), so no event returns to the
        // plug-in. It covers the whole list, as the flag does not say which parameter changed.
        if (valuesChangedByPlugin.exchange (false))
            for (auto* p : clapParameters)
                p->sendValueChangedMessageToListeners (p->getValue());
    }

    static clap_event_param_value_t valueEvent (clap_id id, double value)
    {
        clap_event_param_value_t e {};
        // The second field is the time in samples: 0 puts the change at the start of the block.
        e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = id;
        // In CLAP, -1 in the note, port, channel and key fields matches everything, so the change
        // applies to the parameter as a whole and not to single notes.
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        return e;
    }

    // A view of events owned by the caller, in the form CLAP's input list asks for. The array and
    // this struct live on the caller's stack or in its vector, just long enough for one process()
    // or flush() call.
    struct EventList
    {
        const clap_event_param_value_t* events;
        uint32_t count;
        static uint32_t size (const clap_input_events_t* l) { return static_cast<const EventList*> (l->ctx)->count; }
        static const clap_event_header_t* get (const clap_input_events_t* l, uint32_t i)
        {
            const auto& list = *static_cast<const EventList*> (l->ctx);
            return i < list.count ? &list.events[i].header : nullptr;
        }
    };

    // What the plug-in sends back: its editor's changes.
    static bool fromPlugin (const clap_output_events_t* list, const clap_event_header_t* e)
    {
        // Can run on the audio thread, inside process(), so it only stores atomics and leaves
        // telling the listeners to the timer. Other kinds of event are accepted and dropped.
        auto& self = *static_cast<ClapInstance*> (list->ctx);
        if (e->space_id != CLAP_CORE_EVENT_SPACE_ID || e->type != CLAP_EVENT_PARAM_VALUE)
            return true;
        // The header is the first member of the event, so its address is also the event's once the
        // type has been checked.
        const auto& v = *reinterpret_cast<const clap_event_param_value_t*> (e);
        for (auto* p : self.clapParameters)
            if (p->id() == v.param_id)
                p->takeFromPlugin (v.value);
        self.valuesChangedByPlugin = true;
        return true;
    }

    // Finds the instance behind a host callback, through the this pointer stored in host.
    static ClapInstance& of (const clap_host_t* h) { return *static_cast<ClapInstance*> (h->host_data); }

    // The plug-in's timers, run by JUCE's on the message thread.
    struct GuiTimer final : juce::Timer
    {
        GuiTimer (ClapInstance& o, clap_id i) : owner (o), id (i) {}
        void timerCallback() override
        {
            // The extension is looked up at each tick; a plug-in that registers a timer without
            // offering it gets no call.
            if (auto* t = static_cast<const clap_plugin_timer_support_t*> (owner.plugin->get_extension (owner.plugin, CLAP_EXT_TIMER_SUPPORT)))
                t->on_timer (owner.plugin, id);
        }
        ClapInstance& owner;
        clap_id id;
    };

    // Knows two kinds of thread: the message thread is the main thread, and any other is reported
    // as an audio thread.
    const clap_host_thread_check_t threadCheck {
        [] (const clap_host_t*) { return juce::MessageManager::existsAndIsCurrentThread(); },
        [] (const clap_host_t*) { return ! juce::MessageManager::existsAndIsCurrentThread(); },
    };
    // A rescan reads the values again whatever its flags say. A flush request may come from
    // another thread, so it only sets a flag for the timer.
    const clap_host_params_t hostParams {
        [] (const clap_host_t* h, clap_param_rescan_flags) { of (h).readValuesFromPlugin(); },
        [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
        [] (const clap_host_t* h) { of (h).flushRequested = true; },
    };
    // Nothing happens here when the latency changes; it is read in prepareToPlay().
    const clap_host_latency_t hostLatency { [] (const clap_host_t*) {} };
    const clap_host_timer_support_t hostTimers {
        [] (const clap_host_t* h, uint32_t period, clap_id* id)
        {
            auto& self = of (h);
            *id = self.nextTimer++;
            auto timer = std::make_unique<GuiTimer> (self, *id);
            // The period is in milliseconds; 0 is raised to 1.
            timer->startTimer ((int) juce::jmax (1u, period));
            // The map owns the timer, so erasing its id on unregistering destroys it and thereby
            // stops it. An unknown id erases nothing and returns false.
            self.guiTimers[*id] = std::move (timer);
            return true;
        },
        [] (const clap_host_t* h, clap_id id) { return of (h).guiTimers.erase (id) > 0; },
    };
    // A struct with one function pointer, handed out under the id "clap.log".
    struct HostLog
    {
        void (*log) (const clap_host_t*, int32_t, const char*);
    };
    const HostLog hostLog { [] (const clap_host_t*, int32_t, const char* message) { DBG (message); juce::ignoreUnused (message); } };

    clap_host_t host { CLAP_VERSION_INIT, this, "torka-host", "HollowOakAudio", "https://hollowoak.audio", "1",
                       [] (const clap_host_t* h, const char* id) -> const void*
                       {
                           auto& self = of (h);
                           // Ids are compared by content, since the plug-in's strings have their
                           // own addresses.
                           if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
                               return &self.threadCheck;
                           if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
                               return &self.hostParams;
                           if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
                               return &self.hostLatency;
                           if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
                               return &self.hostTimers;
                           if (std::strcmp (id, "clap.log") == 0)
                               return &self.hostLog;
                           // Null tells the plug-in that the host does not offer the extension.
                           return nullptr;
                       },
                       [] (const clap_host_t*) {},
                       [] (const clap_host_t*) {},
                       [] (const clap_host_t* h) { of (h).callbackRequested = true; } };

    void* library = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_descriptor_t* descriptor = nullptr;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    std::vector<ClapParameter*> clapParameters;
    bool active = false, processing = false;
    // Set from host callbacks, possibly on other threads, and cleared in timerCallback().
    std::atomic<bool> callbackRequested { false }, flushRequested { false }, valuesChangedByPlugin { false };
    std::map<clap_id, std::unique_ptr<GuiTimer>> guiTimers;
    clap_id nextTimer = 1;

    friend struct GuiTimer;
};

ClapParameter::ClapParameter (ClapInstance& o, const clap_param_info_t& i, double value) : owner (o), info (i), normalised (toNormalised (value)) {}

void ClapParameter::setValue (float v)
{
    // The value is stored before the pending flag is set, and the senders clear the flag before
    // they read it, so a change made during a block is either in that block's event or pending for
    // the next.
    normalised = juce::jlimit (0.0f, 1.0f, v);
    owner.parameterChanged (*this);
}

juce::String ClapParameter::getText (float value, int maximumLength) const
{
    const auto* params = static_cast<const clap_plugin_params_t*> (owner.clap()->get_extension (owner.clap(), CLAP_EXT_PARAMS));
    char text[256] {};
    // Converts to the plain range first, because CLAP formats plain values; a refusal gives an
    // empty text.
    if (! params->value_to_text (owner.clap(), info.id, info.min_value + value * (info.max_value - info.min_value), text, sizeof (text)))
        return {};
    return juce::String::fromUTF8 (text).substring (0, maximumLength);
}

float ClapParameter::getValueForText (const juce::String& text) const
{
    const auto* params = static_cast<const clap_plugin_params_t*> (owner.clap()->get_extension (owner.clap(), CLAP_EXT_PARAMS));
    double plainValue = 0.0;
    // Text the plug-in cannot parse leaves the parameter at its current value.
    return params->text_to_value (owner.clap(), info.id, text.toRawUTF8(), &plainValue) ? toNormalised (plainValue) : getValue();
}

// The plug-in's editor inside a JUCE window, embedded as JUCE embeds other plug-ins' X11
// editors.
class ClapEditor final : public juce::AudioProcessorEditor
{
public:
    // Needs an instance with a GUI extension, which createEditor() checks first. The GUI is
    // created and sized here, but gets its parent window only in attach().
    explicit ClapEditor (ClapInstance& p) : AudioProcessorEditor (p), instance (p), gui (*p.guiExtension())
    {
        created = gui.create (instance.clap(), CLAP_WINDOW_API_X11, false);
        // This size stands when the GUI could not be created, so the editor still has a valid
        // area.
        uint32_t w = 400, h = 300;
        if (created)
            gui.get_size (instance.clap(), &w, &h);
        addAndMakeVisible (embedded);
        setSize ((int) w, (int) h);
    }

    ~ClapEditor() override
    {
        // As JUCE's own hosted editors do: JUCE 8 keeps a plain pointer to the active editor.
        processor.editorBeingDeleted (this);
        // Runs while the embedding component still exists, since members are destroyed after this
        // body. The instance has to outlive the editor.
        if (created)
            gui.destroy (instance.clap());
    }

    void resized() override { embedded.setBounds (getLocalBounds()); }

    // A window and visibility can come in either order, so both changes try to attach.
    void parentHierarchyChanged() override { attach(); }
    void visibilityChanged() override { attach(); }

private:
    void attach()
    {
        // Waits until the editor is on screen in a real window. Once attached it does nothing
        // more; after a failed attempt the next change tries again.
        if (! created || attached || getPeer() == nullptr || ! isShowing())
            return;
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = (clap_xwnd) embedded.getHostWindowID();
        // The parent is set before the GUI is shown, and a refused parent skips show().
        attached = gui.set_parent (instance.clap(), &window) && gui.show (instance.clap());
    }

    ClapInstance& instance;
    const clap_plugin_gui_t& gui;
    // Takes keyboard focus, but does not let the plug-in's window resize the component; its size
    // follows the editor in resized().
    juce::XEmbedComponent embedded { true, false };
    bool created = false, attached = false;
};

juce::AudioProcessorEditor* ClapInstance::createEditor()
{
    return gui != nullptr ? new ClapEditor (*this) : nullptr;
}
} // namespace

// Only notes the rate and block size on the instance. The plug-in is not activated until
// prepareToPlay(), and processBlock() does nothing before that.
ClapLoad loadClap (const juce::File& file, double sampleRate, int blockSize)
{
    auto result = ClapInstance::load (file);
    if (result.instance != nullptr)
        result.instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    return result;
}
} // namespace torka::host
