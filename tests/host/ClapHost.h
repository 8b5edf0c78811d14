// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A CLAP host of the tests' own: it loads a built .clap through its clap_entry, as any
// CLAP host does, and drives one instance from the thread that made it (the host's main
// thread, as thread-check tells the plug-in). Plain C interfaces and the standard
// library only: the real-time tests count what happens inside process(), and nothing
// of the host's may allocate there (events are built beforehand, the output list has
// room reserved).

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torka::test
{
// The event starts zeroed, so its cookie stays null and the plug-in has to find the parameter by
// id. process() hands time on as it is, in frames from the block's start; render() takes times
// from the start of the signal and converts them.
inline clap_event_param_value_t clapParamEvent (uint32_t time, clap_id id, double value)
{
    clap_event_param_value_t e {};
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    e.param_id = id;
    e.note_id = -1;
    // Minus one is CLAP's wildcard: the value is meant for the whole parameter, not for one note,
    // port, channel or key.
    e.port_index = e.channel = e.key = -1;
    e.value = value;
    return e;
}

// What the plug-in sent back: a value or a gesture's start or end.
struct ClapOutEvent
{
    uint16_t type;
    clap_id id;
    double value;
};

// Construct it, check loaded(), then activate(), process() or render(), and deactivate(). The
// methods that reach the plug-in call through plugin or an extension pointer unchecked, so they
// need a successful load.
class ClapHost
{
public:
    // A host without timer-support, when asked: the editor needs the host's timer.
    explicit ClapHost (const std::string& path, bool offerTimers = true)
    {
        // Set before anything is loaded: the plug-in may ask for host extensions as early as
        // create_plugin, and get_extension reads this flag.
        offersTimers = offerTimers;
        // pushOut() appends during process(), so up to 1024 events cost no allocation. Nothing in
        // this class empties the vector; a test that runs many blocks can clear it, which keeps
        // the room.
        outEvents.reserve (1024);
        // RTLD_NOW resolves the library's undefined symbols here, so a missing one fails the load
        // and not some later call.
        library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            error = dlerror();
            return;
        }
        entry = static_cast<const clap_plugin_entry_t*> (dlsym (library, "clap_entry"));
        if (entry == nullptr || ! entry->init (path.c_str()))
        {
            error = "no clap_entry, or its init failed";
            return;
        }
        // From here on the destructor owes the entry a deinit(); after the earlier returns it has
        // at most the library to close.
        entryInitialised = true;
        factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        if (factory == nullptr || factory->get_plugin_count (factory) < 1)
        {
            error = "no plug-in factory";
            return;
        }
        descriptor = factory->get_plugin_descriptor (factory, 0);
        plugin = factory->create_plugin (factory, &host, "audio.hollowoak.torka");
        if (plugin == nullptr || ! plugin->init (plugin))
        {
            error = "create_plugin or init failed";
            if (plugin != nullptr)
                plugin->destroy (plugin);
            // CLAP has the host destroy an instance whose init fails. Null then makes loaded()
            // false and keeps the destructor from destroying it twice.
            plugin = nullptr;
            return;
        }
        // CLAP allows these queries only after init. A pointer stays null when the plug-in lacks
        // the extension.
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        latency = static_cast<const clap_plugin_latency_t*> (plugin->get_extension (plugin, CLAP_EXT_LATENCY));
        audioPorts = static_cast<const clap_plugin_audio_ports_t*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
    }

    ~ClapHost()
    {
        // Teardown reverses loading: deactivate, destroy, deinit, then dlclose, since each step
        // still runs code inside the library. The plug-in can call the host back meanwhile,
        // because the members are destroyed only after this body.
        if (plugin != nullptr)
        {
            if (active)
                deactivate();
            plugin->destroy (plugin);
        }
        if (entryInitialised)
            entry->deinit();
        if (library != nullptr)
            dlclose (library);
    }

    // The plug-in is given the address of host, whose host_data is this object, so the object has
    // to stay where it was built. Deleting the copies rules out implicit moves too.
    ClapHost (const ClapHost&) = delete;
    ClapHost& operator= (const ClapHost&) = delete;

    bool loaded() const { return plugin != nullptr; }

    bool activate (double rate, uint32_t maxFrames)
    {
        // A refused activation leaves active false, so the destructor does not deactivate a
        // plug-in that never started.
        active = plugin->activate (plugin, rate, 1, maxFrames);
        if (active)
            plugin->start_processing (plugin);
        return active;
    }

    // Stops processing before deactivating, the reverse of activate(). It does not look at active,
    // so the caller must have activated first.
    void deactivate()
    {
        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
        active = false;
    }

    // One block: inputs and outputs as given (any may be null), events as given.
    clap_process_status process (const float* const* in, uint32_t numIn, float* const* out, uint32_t numOut, uint32_t frames,
                                 const clap_event_param_value_t* events = nullptr, uint32_t numEvents = 0)
    {
        // CLAP's buffer struct takes float** for inputs as well, hence the casts. The port counts
        // below stay at 1 even for numIn 0: the plug-in then sees a port with no channels and null
        // data, not a missing port.
        clap_audio_buffer_t input { const_cast<float**> (in), nullptr, numIn, 0, 0 };
        clap_audio_buffer_t output { const_cast<float**> (out), nullptr, numOut, 0, 0 };
        EventList list { events, numEvents };
        const clap_input_events_t inEvents { &list, &EventList::size, &EventList::get };
        const clap_output_events_t outList { this, &ClapHost::pushOut };
        clap_process_t p {};
        // Minus one says that no steady time is available. The transport stays null from the
        // zeroed struct, which to CLAP means a free-running host.
        p.steady_time = -1;
        p.frames_count = frames;
        p.audio_inputs = &input;
        p.audio_outputs = &output;
        p.audio_inputs_count = 1;
        p.audio_outputs_count = 1;
        p.in_events = &inEvents;
        p.out_events = &outList;
        return plugin->process (plugin, &p);
    }

    // The whole stereo signal through the plug-in in blocks, with events at frames of
    // the signal. The plug-in must be active.
    std::array<std::vector<float>, 2> render (const std::array<std::vector<float>, 2>& in, uint32_t block,
                                              std::vector<clap_event_param_value_t> events = {})
    {
        std::array<std::vector<float>, 2> out { std::vector<float> (in[0].size()), std::vector<float> (in[0].size()) };
        // Stable, so two events on the same frame keep the order they were given in and the later
        // one has the last word.
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.header.time < b.header.time; });
        size_t next = 0;
        for (size_t start = 0; start < in[0].size(); start += block)
        {
            const auto n = (uint32_t) std::min<size_t> (block, in[0].size() - start);
            std::vector<clap_event_param_value_t> inBlock;
            // next carries over from block to block, so each event is delivered once. With
            // 256-frame blocks an event at 1000 falls in the block starting at 768 and arrives
            // there at 232. Events past the end of the signal are never sent.
            for (; next < events.size() && events[next].header.time < start + n; ++next)
            {
                inBlock.push_back (events[next]);
                inBlock.back().header.time -= (uint32_t) start;
            }
            const float* ins[] = { in[0].data() + start, in[1].data() + start };
            float* outs[] = { out[0].data() + start, out[1].data() + start };
            process (ins, 2, outs, 2, n, inBlock.data(), (uint32_t) inBlock.size());
        }
        return out;
    }

    void flush (const clap_event_param_value_t* events, uint32_t numEvents)
    {
        EventList list { events, numEvents };
        const clap_input_events_t inEvents { &list, &EventList::size, &EventList::get };
        const clap_output_events_t outList { this, &ClapHost::pushOut };
        params->flush (plugin, &inEvents, &outList);
    }

    double value (clap_id id) const
    {
        // A value outside any parameter's range, so if get_value fails without writing, a
        // comparison fails instead of meeting a plausible 0.
        double v = -1.0e9;
        params->get_value (plugin, id, &v);
        return v;
    }

    std::vector<char> save() const
    {
        std::vector<char> bytes;
        // The lambda captures nothing, so it converts to the C function pointer CLAP wants, and
        // the vector travels through ctx. Each write is taken whole and appended; a failed save
        // returns an empty vector, even if some bytes had come.
        const clap_ostream_t stream { &bytes, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
                                      {
                                          auto& to = *static_cast<std::vector<char>*> (s->ctx);
                                          to.insert (to.end(), static_cast<const char*> (data), static_cast<const char*> (data) + size);
                                          return (int64_t) size;
                                      } };
        return state->save (plugin, &stream) ? bytes : std::vector<char> {};
    }

    // The bytes in pieces of at most `chunk`; with failAt, the read at that offset fails.
    bool load (const std::vector<char>& bytes, size_t chunk = 1000, size_t failAt = SIZE_MAX)
    {
        struct Reader
        {
            const std::vector<char>& bytes;
            size_t at, chunk, failAt;
        } reader { bytes, 0, chunk, failAt };
        const clap_istream_t stream { &reader, [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
                                      {
                                          auto& r = *static_cast<Reader*> (s->ctx);
                                          // Only the offset where a read starts counts. With chunk
                                          // 64 and failAt 100, reads at 0 and 64 can succeed and
                                          // the one at 128 fails. The default, SIZE_MAX, is never
                                          // reached.
                                          if (r.at >= r.failAt)
                                              return -1;
                                          // The last term stops at the end of the bytes, where n
                                          // becomes 0, CLAP's sign for end of stream.
                                          const auto n = std::min ({ (size_t) size, r.chunk, r.bytes.size() - r.at });
                                          if (n > 0) // an empty state has no data() to copy from
                                              std::memcpy (data, r.bytes.data() + r.at, n);
                                          r.at += n;
                                          return (int64_t) n;
                                      } };
        return state->load (plugin, &stream);
    }

    // What the host does on its main thread between blocks: the callback the plug-in
    // asked for, and the timers it registered.
    void idle()
    {
        // The flag is cleared before the call, so a callback requested from within on_main_thread
        // waits for the next idle() and is not lost.
        if (callbackRequested.exchange (false))
            plugin->on_main_thread (plugin);
        // Periods are not kept: each idle() fires each registered timer once. The loop walks a
        // copy, because on_timer may unregister a timer and erasing from timers would invalidate
        // the iteration.
        if (! timers.empty())
            if (auto* t = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT)))
                for (const auto id : std::vector<clap_id> (timers))
                    t->on_timer (plugin, id);
    }

    // Timers the plug-in has registered and not unregistered.
    std::vector<clap_id> timers;
    bool offersTimers = true;

    std::vector<std::string> logged() const
    {
        const std::lock_guard<std::mutex> lock (logLock);
        return log;
    }

    // Searches everything logged since this host was made, as nothing clears the log. logged()
    // returns a copy, so the lock is not held during the search.
    bool loggedSomethingWith (const std::string& words) const
    {
        for (const auto& line : logged())
            if (line.find (words) != std::string::npos)
                return true;
        return false;
    }

    std::string error;
    // These pointers lead into the loaded library and are owned by it, so they are dead once this
    // object is destroyed.
    const clap_plugin_descriptor_t* descriptor = nullptr;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_audio_ports_t* audioPorts = nullptr;
    std::vector<ClapOutEvent> outEvents;
    // Atomic because the plug-in may call back from another thread. They only count: a flush
    // request is answered only if the test calls flush() itself.
    std::atomic<int> rescans { 0 }, flushRequests { 0 }, latencyChanges { 0 };

private:
    // Borrows the caller's array and lives on the stack of process() or flush(), so passing events
    // allocates nothing.
    struct EventList
    {
        const clap_event_param_value_t* events;
        uint32_t count;
        static uint32_t size (const clap_input_events_t* l) { return static_cast<const EventList*> (l->ctx)->count; }
        static const clap_event_header_t* get (const clap_input_events_t* l, uint32_t i)
        {
            const auto& list = *static_cast<const EventList*> (l->ctx);
            // The header is the first member of the event, so the plug-in can cast this pointer
            // back to the full event once it has read the type.
            return i < list.count ? &list.events[i].header : nullptr;
        }
    };

    // Copies the fields out, since the event belongs to the plug-in and need not outlive the call.
    // Other event types are accepted and dropped.
    static bool pushOut (const clap_output_events_t* list, const clap_event_header_t* e)
    {
        auto& self = *static_cast<ClapHost*> (list->ctx);
        if (e->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto& v = *reinterpret_cast<const clap_event_param_value_t*> (e);
            self.outEvents.push_back ({ e->type, v.param_id, v.value });
        }
        else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            self.outEvents.push_back ({ e->type, reinterpret_cast<const clap_event_param_gesture_t*> (e)->param_id, 0.0 });
        }
        return true;
    }

    static ClapHost& of (const clap_host_t* h) { return *static_cast<ClapHost*> (h->host_data); }

    // The log extension is not among these headers: its interface as CLAP defines it.
    struct HostLog
    {
        // Must match the layout of CLAP's log extension, a single function pointer, because the
        // plug-in calls through it after asking for "clap.log".
        void (*log) (const clap_host_t*, int32_t severity, const char* message);
    };

    // Main thread and audio thread are the same one here, the thread that built the host. A call
    // from any other thread is therefore neither.
    const clap_host_thread_check_t threadCheck {
        [] (const clap_host_t* h) { return std::this_thread::get_id() == of (h).mainThread; },
        [] (const clap_host_t* h) { return std::this_thread::get_id() == of (h).mainThread; },
    };
    const clap_host_params_t hostParams {
        [] (const clap_host_t* h, clap_param_rescan_flags) { ++of (h).rescans; },
        [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
        [] (const clap_host_t* h) { ++of (h).flushRequests; },
    };
    const clap_host_latency_t hostLatency { [] (const clap_host_t* h) { ++of (h).latencyChanges; } };
    const clap_host_timer_support_t hostTimers {
        [] (const clap_host_t* h, uint32_t, clap_id* id)
        {
            auto& self = of (h);
            *id = self.nextTimer++;
            self.timers.push_back (*id);
            return true;
        },
        [] (const clap_host_t* h, clap_id id)
        {
            // An id that is unknown or already unregistered returns false and leaves the list
            // alone.
            auto& t = of (h).timers;
            const auto found = std::find (t.begin(), t.end(), id);
            if (found == t.end())
                return false;
            t.erase (found);
            return true;
        },
    };
    // Counts up and never reuses an id, so an old id cannot hit a newer timer.
    clap_id nextTimer = 1;
    const HostLog hostLog { [] (const clap_host_t* h, int32_t, const char* message)
                            {
                                // The plug-in may log from any thread, while a test reads through
                                // logged(), which takes the same lock. The message is copied, as
                                // its pointer need only last for the call.
                                const std::lock_guard<std::mutex> lock (of (h).logLock);
                                of (h).log.emplace_back (message);
                            } };

    // The fields are positional, in CLAP's order. Requests to restart or to process are ignored; a
    // requested callback only sets a flag, which idle() acts on.
    clap_host_t host { CLAP_VERSION_INIT, this, "TORKA tests", "HollowOakAudio", "", "1",
                       [] (const clap_host_t* h, const char* id) -> const void*
                       {
                           auto& self = of (h);
                           // Compared by content, since the plug-in's id strings are its own
                           // copies at other addresses. An extension not listed gets null, and the
                           // plug-in has to do without it.
                           if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
                               return &self.threadCheck;
                           if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
                               return &self.hostParams;
                           if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
                               return &self.hostLatency;
                           if (std::strcmp (id, "clap.log") == 0)
                               return &self.hostLog;
                           if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 && self.offersTimers)
                               return &self.hostTimers;
                           return nullptr;
                       },
                       [] (const clap_host_t*) {},
                       [] (const clap_host_t*) {},
                       [] (const clap_host_t* h) { of (h).callbackRequested = true; } };

    void* library = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    bool entryInitialised = false;
    const clap_plugin_factory_t* factory = nullptr;
    bool active = false;
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> callbackRequested { false };
    mutable std::mutex logLock;
    std::vector<std::string> log;
};
} // namespace torka::test
