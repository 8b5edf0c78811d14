// SPDX-License-Identifier: GPL-3.0-or-later
// torka-lilv-host: a small LV2 host on lilv, restoring presets the way jalv, Ardour and
// Carla do (lilv_state_new_from_world, then lilv_state_restore before activating).
// Plug-ins are found on LV2_PATH.
//
//   torka-lilv-host presets URI
//       Lists the plug-in's presets, one "URI<tab>label" a line, sorted by label.
//   torka-lilv-host ports URI
//       Lists the plug-in's control input ports, one a line: index, symbol, name,
//       minimum, default, maximum, unit (or -) and port properties, tab-separated.
//   torka-lilv-host render URI IN.wav OUT.wav [--preset LABEL] [--preset-ports LABEL]
//                   [--state FILE] [--set SYMBOL=VALUE]... [--patch-set PROPERTY=VALUE]...
//                   [--change-at FRAME:SYMBOL=VALUE]... [--changes-from FILE] [--save-state DIR]
//                   [--block N] [--preroll N] [--cpu]
//       Runs a stereo WAV file through the plug-in, in blocks of N frames (default 512)
//       after N frames of silence (default 0), offline; OUT is 32-bit float, shifted
//       back by the latency the plug-in reports so that it lines up with IN.
//       Before activating, as hosts do: --preset restores a preset's state (ports
//       included), --preset-ports sets only its port values (hosts without the state
//       extension), --state restores a state saved in FILE (a session). Then --set sets a
//       control port, and --patch-set sends a patch:Set message for a property URI
//       (how hosts set patch properties) with the first block. --change-at sets a control
//       port between blocks once FRAME frames (pre-roll included) have run, as a host
//       moves a control while it plays; FRAME is rounded up to a block. --changes-from reads
//       such changes from FILE, one FRAME:SYMBOL=VALUE a line (for more of them than a
//       command line holds). --save-state saves the state after the render to
//       DIR/state.ttl, control ports included, as a session would.
//       --cpu prints the CPU seconds of the loop that runs the input through the plug-in,
//       and the part of it spent in the plug-in's run().

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Prints the message under the tool's name on standard error and returns 1, so a command can end
// with return fail (...) and main passes that on as the exit status.
int fail (const std::string& message)
{
    std::cerr << "torka-lilv-host: " << message << "\n";
    return 1;
}

//==============================================================================
// Stereo WAV files: 16, 24 or 32-bit integer or 32-bit float samples in, float out.
struct Audio
{
    // Taken from the input file by readWav. render instantiates the plug-in at this rate and gives
    // the output file the same one.
    double rate = 0.0;
    std::vector<float> channels[2];
    // Both channels are kept at one length, so the first one's size stands for the pair.
    size_t frames() const { return channels[0].size(); }
};

// Builds the value from the last byte down, so the result does not depend on the machine's own
// byte order: the bytes 34 12 (hex) give 0x12, then 0x1234. Takes at most 4 bytes; bits of a
// longer field would be shifted out.
uint32_t readLE (const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Reads the whole file into memory, walks its chunks to find the format and the samples, and
// converts those to float once both are known. On failure it returns false with the reason in
// error, and audio may already hold a rate.
bool readWav (const std::string& path, Audio& audio, std::string& error)
{
    std::ifstream in (path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that cannot be opened gives no bytes and so fails the header test below.
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return error = path + " is not a WAV file", false;

    uint32_t format = 0, numChannels = 0, bits = 0;
    const unsigned char* data = nullptr;
    size_t dataSize = 0;
    // Goes on while a whole 8-byte chunk header (a 4-byte tag and a 4-byte size) is left. Chunks
    // with other tags are stepped over, and the format is judged only after the loop, so the order
    // of the chunks does not matter.
    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const auto* chunk = bytes.data() + pos;
        // A chunk that claims more bytes than the file has left is cut to what is there, which
        // keeps the sample loop below within bytes.
        const size_t size = std::min<size_t> (readLE (chunk + 4, 4), bytes.size() - pos - 8);
        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            format = readLE (chunk + 8, 2);
            numChannels = readLE (chunk + 10, 2);
            audio.rate = readLE (chunk + 12, 4);
            bits = readLE (chunk + 22, 2);
            // The sub-format's identifier starts 24 bytes into the chunk's body, hence 32 from the
            // chunk's start, and its first two bytes are the plain format code: 1 for integer, 3
            // for float.
            if (format == 0xfffe && size >= 40) // WAVE_FORMAT_EXTENSIBLE: the sub-format's code
                format = readLE (chunk + 32, 2);
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            data = chunk + 8;
            dataSize = size;
        }
        // Chunks are padded to an even length and the padding is not counted in their size: a
        // 5-byte body at position 12 puts the next chunk at 12 + 8 + 5 + 1 = 26.
        pos += 8 + size + (size & 1);
    }

    const auto isFloat = format == 3 && bits == 32;
    const auto isInt = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    if (data == nullptr || numChannels != 2 || ! (isFloat || isInt))
        return error = path + ": only stereo 16, 24 or 32-bit integer or 32-bit float WAV files", false;

    const auto bytesPerSample = bits / 8;
    // The division drops an incomplete last frame: at 24 bits a frame takes 6 bytes, so 100 bytes
    // give 16 frames.
    const auto frames = dataSize / (bytesPerSample * 2);
    for (auto& c : audio.channels)
        c.resize (frames);

    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const auto* p = data + (i * 2 + (size_t) c) * bytesPerSample;
            // Integer samples are moved to the top of the 32 bits so that their sign bit becomes
            // the int32_t's: 16-bit 0x4000 becomes 0x40000000 and gives 0.5, 24-bit 0x800000
            // becomes 0x80000000 and gives -1. Float samples are already whole, and only their
            // bits are copied.
            const auto raw = readLE (p, (int) bytesPerSample);
            float value = 0.0f;
            if (isFloat)
                std::memcpy (&value, &raw, 4);
            else // left-justified in 32 bits, then scaled by a power of two: exact
                value = (float) ((double) (int32_t) (raw << (32 - bits)) / 2147483648.0);
            audio.channels[c][i] = value;
        }
    return true;
}

// Assembles the file in memory, byte by byte in little-endian order whatever the machine, then
// writes it in one go. Samples are stored as they are, without clipping, so values beyond 1
// survive.
bool writeWav (const std::string& path, const Audio& audio)
{
    std::vector<unsigned char> out;
    // Appends the lowest byte first, the reverse of readLE.
    const auto put = [&out] (uint32_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back ((unsigned char) (v >> (8 * i)));
    };
    const auto tag = [&out] (const char* t) { out.insert (out.end(), t, t + 4); };

    // Two channels of 4 bytes each: 1000 frames take 8000 bytes.
    const auto dataSize = (uint32_t) (audio.frames() * 2 * 4);
    // The RIFF size counts what follows it: the WAVE tag (4), the fmt chunk (8 + 18), the fact
    // chunk (8 + 4), the data chunk's header (8) and the samples. For 1000 frames that is 8050, in
    // a file of 8058 bytes. A change to a chunk below has to be made in this sum too.
    tag ("RIFF"); put (4 + 26 + 12 + 8 + dataSize, 4); tag ("WAVE");
    // Format code 3 is IEEE float. The next line's fields are bytes a second, bytes a frame (2 *
    // 4), bits a sample, and the length of the format's extension, which is empty.
    tag ("fmt "); put (18, 4); put (3, 2); put (2, 2); put ((uint32_t) audio.rate, 4);
    put ((uint32_t) audio.rate * 8, 4); put (8, 2); put (32, 2); put (0, 2);
    tag ("fact"); put (4, 4); put ((uint32_t) audio.frames(), 4);
    tag ("data"); put (dataSize, 4);
    for (size_t i = 0; i < audio.frames(); ++i)
        for (const auto& c : audio.channels)
        {
            uint32_t raw = 0;
            std::memcpy (&raw, &c[i], 4);
            put (raw, 4);
        }

    std::ofstream file (path, std::ios::binary);
    file.write ((const char*) out.data(), (std::streamsize) out.size());
    return file.good();
}

//==============================================================================
class UridMap
{
public:
    // Gives a URI the same number for the life of the map: its position in uris plus one, because
    // LV2 reserves 0 for "no URID". A URI not seen before is added at the end and entries are not
    // removed, so numbers already handed out stay valid.
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    // The reverse of map; a number that was not handed out, 0 included, gives null.
    const char* unmap (LV2_URID urid)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    // The C structs that LV2 and lilv take, with this object as their handle and lambdas that lead
    // back to the methods above. They hold the object's address, so it must stay where it is; the
    // mutex member already rules out copying and moving it.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<UridMap*> (h)->unmap (u); } };

private:
    // Guards uris, as map and unmap can be called by the plug-in from a thread of its own
    // choosing.
    std::mutex mutex;
    std::vector<std::string> uris;
};

// Owns one LilvNode and frees it at the end of its scope; copying is off because two owners would
// free it twice. The conversion lets it be passed straight to lilv's functions. Use it only for
// nodes the caller must free, not for those lilv lends out, and let it go before the world it came
// from.
struct Node
{
    Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    operator const LilvNode*() const { return node; }
    LilvNode* node;
};

// One plug-in instance with the buffers its ports are connected to. The order of calls is the
// constructor, a check that getPlugin() is not null, instantiate, then presets, states and
// controls, then activate, then run for each block. Restored port values and setControl write to
// the floats the plug-in reads in its next run, so whichever comes later wins.
class Host
{
public:
    explicit Host (const char* pluginUri) : world (lilv_world_new())
    {
        // Loads the descriptions of the bundles found on LV2_PATH; no plug-in code runs yet. For
        // an unknown URI the lookup leaves plugin null, which callers test before using anything
        // else here.
        lilv_world_load_all (world);
        const Node uri (lilv_new_uri (world, pluginUri));
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    }

    ~Host()
    {
        // The instance is freed before the world that holds its description, and before the
        // members are destroyed, because its ports and features point into them. It is null when
        // the plug-in was only listed or could not be instantiated.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }

    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    const LilvPlugin* getPlugin() const { return plugin; }
    LilvWorld* getWorld() const { return world; }

    // The plug-in's presets as (URI, label), their descriptions loaded as hosts load them.
    std::vector<std::pair<std::string, std::string>> presets()
    {
        std::vector<std::pair<std::string, std::string>> result;
        const Node presetClass (lilv_new_uri (world, LV2_PRESETS__Preset));
        const Node label (lilv_new_uri (world, LILV_NS_RDFS "label"));
        auto* related = lilv_plugin_get_related (plugin, presetClass);
        LILV_FOREACH (nodes, i, related)
        {
            const auto* preset = lilv_nodes_get (related, i);
            // The bundle's manifest usually just names a preset and points to the file that
            // describes it, so its label can be looked up only after this.
            lilv_world_load_resource (world, preset);
            auto* labels = lilv_world_find_nodes (world, preset, label, nullptr);
            const auto* first = labels != nullptr ? lilv_nodes_get_first (labels) : nullptr;
            // Copied into strings here, as the nodes go when their collections are freed. A preset
            // without a label is kept with an empty one.
            result.emplace_back (lilv_node_as_uri (preset), first != nullptr ? lilv_node_as_string (first) : "");
            lilv_nodes_free (labels);
        }
        lilv_nodes_free (related);
        std::sort (result.begin(), result.end(), [] (const auto& a, const auto& b) { return a.second < b.second; });
        return result;
    }

    // Creates the instance for blocks of 1 to block frames and connects its ports. For one call
    // per Host: it appends to features, whose last entry has to be the null that ends the list.
    bool instantiate (double rate, int block)
    {
        // The options below point to these two members instead of holding values, so both must be
        // set before the plug-in is created and must live as long as it does.
        maxBlock = block;
        sampleRate = (float) rate;
        const auto atomInt = urids.map (LV2_ATOM__Int);
        // The shortest block is given as 1 because the last block of the pre-roll or of the input
        // can have any length up to the full one. The nominal length is the maximum, and an entry
        // of zeros ends the list.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_CORE__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &sampleRate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        // features points at the elements of this vector, so it has to be complete before the loop
        // below and must not grow afterwards. The bounded block length feature has no data: its
        // presence is the promise that the block limits in the options are kept.
        featureList = { { LV2_URID__map, &urids.mapFeature },
                        { LV2_URID__unmap, &urids.unmapFeature },
                        { LV2_OPTIONS__options, options.data() },
                        { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        for (auto& f : featureList)
            features.push_back (&f);
        features.push_back (nullptr);

        instance = lilv_plugin_instantiate (plugin, rate, features.data());
        if (instance == nullptr)
            return false;

        // Has to come before a state or a preset is restored: it fills controls, where
        // setPortValue looks for a port's symbol.
        connectPorts();
        return true;
    }

    // As jalv and Ardour restore a preset: its state from the world, then restored into
    // the instance, port values included.
    bool restorePreset (const std::string& presetUri)
    {
        const Node uri (lilv_new_uri (world, presetUri.c_str()));
        lilv_world_load_resource (world, uri);
        auto* state = lilv_state_new_from_world (world, &urids.mapFeature, uri);
        if (state == nullptr)
            return false;
        // Does two things: hands the plug-in its saved properties, and calls setPortValue for each
        // saved port value. Those land in the floats that the ports are connected to, so the
        // plug-in sees them in its next run.
        lilv_state_restore (state, instance, setPortValue, this, 0, features.data());
        lilv_state_free (state);
        return true;
    }

    // Only the preset's port values, as a host without the state extension applies it.
    bool applyPresetPorts (const std::string& presetUri)
    {
        const Node uri (lilv_new_uri (world, presetUri.c_str()));
        lilv_world_load_resource (world, uri);
        auto* state = lilv_state_new_from_world (world, &urids.mapFeature, uri);
        if (state == nullptr)
            return false;
        // Calls setPortValue alone and does not involve the instance, so properties that the
        // preset stores besides its port values are not applied.
        lilv_state_emit_port_values (state, setPortValue, this);
        lilv_state_free (state);
        return true;
    }

    // A state saved in a file (a session's plug-in state), restored as a host reopening it does.
    bool restoreStateFile (const std::string& path)
    {
        // With a null subject lilv takes the file itself as the state being described, so the
        // caller needs no URI for it.
        auto* state = lilv_state_new_from_file (world, &urids.mapFeature, nullptr, path.c_str());
        if (state == nullptr)
            return false;
        lilv_state_restore (state, instance, setPortValue, this, 0, features.data());
        lilv_state_free (state);
        return true;
    }

    // Lets render check the symbols of timed changes before any audio has run.
    bool hasControl (const std::string& symbol) const
    {
        return std::any_of (controls.begin(), controls.end(), [&] (const auto& c) { return c.first == symbol; });
    }

    // Stores the value where the port is connected, to be read by the next run. It is not held to
    // the port's range; an unknown symbol changes nothing and returns false.
    bool setControl (const std::string& symbol, float value)
    {
        for (auto& [portSymbol, storage] : controls)
            if (portSymbol == symbol)
                return *storage = value, true;
        return false;
    }

    // Queued for the next block's atom input.
    void patchSet (const std::string& property, float value) { pendingPatchSets.emplace_back (property, value); }

    bool saveState (const std::string& dir)
    {
        // Collects the plug-in's own properties and, through getPortValue, the values of its ports
        // as they are now. The three nulls are directories for scratch files, copies and links,
        // which are not used; dir is where the state will be saved. The flags ask for plain,
        // portable values.
        auto* state = lilv_state_new_from_instance (plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, dir.c_str(),
                                                    getPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        if (state == nullptr)
            return false;
        // lilv returns 0 for success here, turned into true below.
        const auto result = lilv_state_save (world, &urids.mapFeature, &urids.unmapFeature, state, nullptr, dir.c_str(), "state.ttl");
        lilv_state_free (state);
        return result == 0;
    }

    void activate() { lilv_instance_activate (instance); }

    // The time spent in the plug-in's run(), summed over the blocks (steady clock: on an
    // idle machine its CPU time, without a system call per block).
    double runSeconds = 0.0;

    // Runs one block through the plug-in in place; returns the latency it reports.
    int run (float* left, float* right, int numFrames)
    {
        // The first audio input gets the left channel and a later one the right. numFrames must
        // not exceed the block length given to instantiate, as that is the size of these buffers.
        for (size_t c = 0; c < audioIn.size(); ++c)
            std::copy (c == 0 ? left : right, (c == 0 ? left : right) + numFrames, audioIn[c].begin());

        // Starts each block with an empty sequence, since the buffer still holds the last block's
        // messages. The size counts only the body that follows the atom's header; the body's zeros
        // mean that times are in frames.
        auto* seqIn = reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data());
        seqIn->atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence) };
        seqIn->body = { 0, 0 };
        if (! pendingPatchSets.empty())
            writePatchSets();
        // By LV2's convention the host announces an output buffer's room as a Chunk of that size,
        // and the plug-in overwrites it with what it sends, so this is needed before each run. The
        // room is 8192 * 8 - 8 = 65528 bytes, the atom's own header left out.
        auto* seqOut = reinterpret_cast<LV2_Atom*> (atomOut.data());
        *seqOut = { (uint32_t) (atomOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), urids.map (LV2_ATOM__Chunk) };

        // Only the plug-in's call lies between the two clock readings; the copying and the message
        // building stay outside.
        const auto start = std::chrono::steady_clock::now();
        lilv_instance_run (instance, (uint32_t) numFrames);
        runSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        // A plug-in with one output changes only left, and right keeps its input.
        for (size_t c = 0; c < audioOut.size() && c < 2; ++c)
            std::copy (audioOut[c].begin(), audioOut[c].begin() + numFrames, c == 0 ? left : right);
        // The port carries a float; rounding, not truncating, keeps a value such as 3.9999 from
        // becoming 3.
        return (int) std::lround (latency);
    }

private:
    // Replaces run's empty sequence with one that holds a patch:Set object for each queued
    // setting, all at frame 0 and in the order queued.
    void writePatchSets()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.mapFeature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomIn.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [property, value] : pendingPatchSets)
        {
            // Each object and the sequence have a frame of their own, through which the forge
            // keeps their sizes up to date. They must be popped in reverse order: the object here
            // in the loop, the sequence after it.
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map (property.c_str()));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
        // Each setting is sent once; without this it would go out again with every block and undo
        // later changes.
        pendingPatchSets.clear();
    }

    // The control inputs a session saves: every one but the host's own free-wheeling flag.
    static const void* getPortValue (const char* symbol, void* userData, uint32_t* size, uint32_t* type)
    {
        // Called by lilv during saveState. A null result leaves the port out of the state. The
        // pointer returned is to the live value, so lilv has to read it before the next run.
        auto& host = *static_cast<Host*> (userData);
        if (std::strcmp (symbol, "freeWheeling") == 0)
            return nullptr;
        for (auto& [portSymbol, storage] : host.controls)
            if (portSymbol == symbol)
            {
                *size = sizeof (float);
                *type = host.urids.map (LV2_ATOM__Float);
                return storage.get();
            }
        return nullptr;
    }

    // Called by lilv for each port value of a state or preset. A symbol the plug-in does not have,
    // or a value that is not a float, is passed over in silence, so one such entry does not stop
    // the rest from being restored.
    static void setPortValue (const char* symbol, void* userData, const void* value, uint32_t size, uint32_t type)
    {
        auto& host = *static_cast<Host*> (userData);
        for (auto& [portSymbol, storage] : host.controls)
            if (portSymbol == symbol && size == sizeof (float) && type == host.urids.map (LV2_ATOM__Float))
                std::memcpy (storage.get(), value, sizeof (float));
    }

    // Gives each port its storage, in index order, which is why the first audio port of a
    // direction is the left channel. Storage must keep its address from here on, as the plug-in
    // holds the pointers until it is freed.
    void connectPorts()
    {
        const Node audioPort (lilv_new_uri (world, LV2_CORE__AudioPort));
        const Node controlPort (lilv_new_uri (world, LV2_CORE__ControlPort));
        const Node atomPort (lilv_new_uri (world, LV2_ATOM__AtomPort));
        const Node inputPort (lilv_new_uri (world, LV2_CORE__InputPort));
        const Node freeWheeling (lilv_new_uri (world, LV2_CORE__freeWheeling));
        const Node designation (lilv_new_uri (world, LV2_CORE__designation));
        const Node reportsLatency (lilv_new_uri (world, LV2_CORE__reportsLatency));

        // 64 KiB each, more than the plug-in asks for (rsz:minimumSize): room for its
        // answers, all its parameters as patch messages.
        atomIn.assign (8192, 0);
        atomOut.assign (8192, 0);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const auto isInput = lilv_port_is_a (plugin, port, inputPort);

            if (lilv_port_is_a (plugin, port, audioPort))
            {
                auto& list = isInput ? audioIn : audioOut;
                // list may move its vectors when it grows, but a moved vector keeps its heap
                // buffer, so pointers already given to the plug-in stay good. The buffers
                // themselves must not be resized.
                list.emplace_back ((size_t) maxBlock, 0.0f);
                lilv_instance_connect_port (instance, i, list.back().data());
            }
            else if (lilv_port_is_a (plugin, port, atomPort))
            {
                // There is one buffer for each direction, shared if the plug-in has several atom
                // ports that way.
                lilv_instance_connect_port (instance, i, isInput ? atomIn.data() : atomOut.data());
            }
            else if (lilv_port_is_a (plugin, port, controlPort))
            {
                if (! isInput && lilv_port_has_property (plugin, port, reportsLatency))
                {
                    // Kept out of controls, so it can be neither set by symbol nor saved in a
                    // state.
                    lilv_instance_connect_port (instance, i, &latency);
                    continue;
                }

                LilvNode* defaultValue = nullptr;
                lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
                // Starts at the port's default, or 0 if it declares none, so the plug-in runs with
                // its own settings until something is restored or set.
                auto value = std::make_unique<float> (defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f);
                lilv_node_free (defaultValue);

                // An offline render, as a DAW's export runs.
                if (auto* designated = lilv_port_get (plugin, port, designation))
                {
                    if (lilv_node_equals (designated, freeWheeling))
                        *value = 1.0f;
                    lilv_node_free (designated);
                }

                // The address is taken before value is moved into controls on the next line; the
                // move hands over ownership and leaves the float where it is.
                lilv_instance_connect_port (instance, i, value.get());
                controls.emplace_back (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), std::move (value));
            }
            else
            {
                // LV2 wants each port connected before the plug-in runs; null is for kinds this
                // host does not handle.
                lilv_instance_connect_port (instance, i, nullptr);
            }
        }
    }

    LilvWorld* world;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    // Belongs to the Host because the plug-in keeps pointers to its features for as long as it
    // lives.
    UridMap urids;

    int32_t minBlock = 1, maxBlock = 512;
    float sampleRate = 48000.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;

    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<uint64_t> atomIn, atomOut; // 64-bit words keep the atoms aligned
    // Pairs of port symbol and value. The floats are allocated one by one so that their addresses
    // hold when the vector grows.
    std::vector<std::pair<std::string, std::unique_ptr<float>>> controls;
    std::vector<std::pair<std::string, float>> pendingPatchSets;
    // Written by the plug-in in each run through its latency port; stays 0 if it has none.
    float latency = 0.0f;
};

//==============================================================================
int listPorts (const char* uri)
{
    // Only the plug-in's description is read, so no instance is created. The nodes below are
    // declared after host and therefore freed before its world.
    Host host (uri);
    const auto* plugin = host.getPlugin();
    if (plugin == nullptr)
        return fail (std::string ("no plug-in ") + uri + " on LV2_PATH");

    auto* world = host.getWorld();
    const Node controlPort (lilv_new_uri (world, LV2_CORE__ControlPort));
    const Node inputPort (lilv_new_uri (world, LV2_CORE__InputPort));
    const Node unitPredicate (lilv_new_uri (world, LV2_UNITS__unit));
    const Node propertyPredicate (lilv_new_uri (world, LV2_CORE__portProperty));

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        if (! lilv_port_is_a (plugin, port, controlPort) || ! lilv_port_is_a (plugin, port, inputPort))
            continue;

        // These stay null where the port declares no such value, and are then printed as "-".
        // Numbers have six decimals: 0.3 is printed as 0.300000.
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range (plugin, port, &def, &min, &max);
        auto* name = lilv_port_get_name (plugin, port);
        const auto number = [] (const LilvNode* n) { return n != nullptr ? std::to_string (lilv_node_as_float (n)) : std::string ("-"); };

        std::string unit = "-";
        if (auto* units = lilv_port_get_value (plugin, port, unitPredicate))
        {
            // A port with several units is listed with the first one.
            if (lilv_nodes_size (units) > 0)
                unit = lilv_node_as_uri (lilv_nodes_get_first (units));
            lilv_nodes_free (units);
        }

        std::vector<std::string> properties;
        if (auto* props = lilv_port_get_value (plugin, port, propertyPredicate))
        {
            LILV_FOREACH (nodes, p, props)
                properties.emplace_back (lilv_node_as_uri (lilv_nodes_get (props, p)));
            lilv_nodes_free (props);
        }
        // The properties come in no set order, so they are sorted to give the same line every
        // time, then joined with spaces to remain one tab-separated column.
        std::sort (properties.begin(), properties.end());
        std::string joined;
        for (const auto& p : properties)
            joined += (joined.empty() ? "" : " ") + p;

        std::cout << i << "\t" << lilv_node_as_string (lilv_port_get_symbol (plugin, port)) << "\t"
                  << (name != nullptr ? lilv_node_as_string (name) : "") << "\t" << number (min) << "\t" << number (def) << "\t"
                  << number (max) << "\t" << unit << "\t" << (joined.empty() ? "-" : joined) << "\n";
        // These four are the caller's to free; the symbol printed above belongs to the port and is
        // not.
        lilv_node_free (name);
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);
    }
    return 0;
}

int listPresets (const char* uri)
{
    Host host (uri);
    if (host.getPlugin() == nullptr)
        return fail (std::string ("no plug-in ") + uri + " on LV2_PATH");

    for (const auto& [presetUri, label] : host.presets())
        std::cout << presetUri << "\t" << label << "\n";
    return 0;
}

// Accepts a whole decimal number from minimum to 16777216 (1 << 24) and leaves value alone
// otherwise: "512x", an empty text and a number out of range return false. The upper bound keeps
// block arithmetic well inside an int.
bool parseCount (const char* text, int minimum, int& value)
{
    char* end = nullptr;
    const auto v = std::strtol (text, &end, 10);
    if (end == text || *end != 0 || v < minimum || v > 1 << 24)
        return false;
    value = (int) v;
    return true;
}

// Counts only the calling thread, so work that a plug-in does on threads of its own is not
// included. The start of the count has no meaning here; use the difference of two readings.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Parses the options, sets the plug-in up, runs the pre-roll and then the input, and writes the
// output. argv starts after the command's name. Bad options are reported before the plug-in is
// loaded.
int render (int argc, char** argv)
{
    std::vector<std::string> files;
    std::string presetLabel, presetPortsLabel, stateFile, saveDir;
    std::vector<std::pair<std::string, float>> sets, patchSets;
    // Frames count from the first one the plug-in runs, pre-roll included.
    std::vector<std::pair<long, std::pair<std::string, float>>> changes; // (frame, (symbol, value))
    int block = 512, preroll = 0;
    bool printCpu = false;
    // "NAME=VALUE" into (NAME, VALUE).
    const auto parseSetting = [] (const std::string& text, std::vector<std::pair<std::string, float>>& into)
    {
        // Splits at the last '=', because a property's URI may contain one while a number does
        // not: "a=b=0.5" gives "a=b" and 0.5. An empty name is refused.
        const auto equals = text.rfind ('=');
        if (equals == std::string::npos || equals == 0)
            return false;
        char* end = nullptr;
        const auto value = std::strtof (text.c_str() + equals + 1, &end);
        // The number has to be there and to reach the end of the text, so "gain=" and "gain=1dB"
        // are refused.
        if (end == text.c_str() + equals + 1 || *end != 0)
            return false;
        into.emplace_back (text.substr (0, equals), value);
        return true;
    };
    // "FRAME:SYMBOL=VALUE" into changes.
    const auto parseChange = [&] (const std::string& text)
    {
        const auto colon = text.find (':');
        std::vector<std::pair<std::string, float>> one;
        char* end = nullptr;
        const auto frame = std::strtol (text.c_str(), &end, 10);
        // The frame number must stop exactly at the first colon: in "480:gain=0.5" both are at
        // offset 3, while in "48x:gain=0.5" the number ends at 2. A missing colon is tested first,
        // since the position is of no use then.
        if (colon == std::string::npos || end != text.c_str() + colon || frame < 0 || ! parseSetting (text.substr (colon + 1), one))
            return false;
        changes.emplace_back (frame, one.front());
        return true;
    };
    for (int i = 0; i < argc; ++i)
    {
        const std::string a = argv[i];
        // An option that lacks its value, or whose value does not parse in its condition, falls
        // through the chain to "bad option". That is why those branches step over the value only
        // once it has been accepted.
        const auto hasValue = i + 1 < argc;
        if (a == "--preset" && hasValue)
            presetLabel = argv[++i];
        else if (a == "--preset-ports" && hasValue)
            presetPortsLabel = argv[++i];
        else if (a == "--state" && hasValue)
            stateFile = argv[++i];
        else if (a == "--save-state" && hasValue)
            saveDir = argv[++i];
        else if (a == "--set" && hasValue && parseSetting (argv[i + 1], sets))
            ++i;
        else if (a == "--patch-set" && hasValue && parseSetting (argv[i + 1], patchSets))
            ++i;
        else if (a == "--change-at" && hasValue)
        {
            if (! parseChange (argv[++i]))
                return fail ("bad --change-at " + std::string (argv[i]));
        }
        else if (a == "--changes-from" && hasValue)
        {
            std::ifstream file (argv[++i]);
            if (! file)
                return fail ("cannot read " + std::string (argv[i]));
            for (std::string line; std::getline (file, line);)
            {
                if (! line.empty() && line.back() == '\r') // written on Windows
                    line.pop_back();
                if (! line.empty() && ! parseChange (line))
                    return fail ("bad change in " + std::string (argv[i]) + ": " + line);
            }
        }
        else if (a == "--block" && hasValue && parseCount (argv[i + 1], 1, block))
            ++i;
        else if (a == "--preroll" && hasValue && parseCount (argv[i + 1], 0, preroll))
            ++i;
        else if (a == "--cpu")
            printCpu = true;
        else if (a.rfind ("--", 0) == 0)
            return fail ("bad option " + a);
        else
            files.push_back (a);
    }
    // In order: the plug-in's URI, the input and the output.
    if (files.size() != 3)
        return fail ("render needs a plug-in URI, an input file and an output file");

    Audio input;
    std::string error;
    // Read before the plug-in is created, which needs the file's sample rate.
    if (! readWav (files[1], input, error))
        return fail (error);

    Host host (files[0].c_str());
    if (host.getPlugin() == nullptr)
        return fail ("no plug-in " + files[0] + " on LV2_PATH");
    if (! host.instantiate (input.rate, block))
        return fail ("cannot instantiate " + files[0]);

    // Hosts restore a preset or a session's state between instantiating and activating.
    for (const auto& [label, portsOnly] : { std::make_pair (presetLabel, false), std::make_pair (presetPortsLabel, true) })
    {
        // --preset comes before --preset-ports, then --state, then --set, whatever their order on
        // the command line, so a later one overrides port values from an earlier one.
        if (label.empty())
            continue;
        const auto presets = host.presets();
        // If several presets share a label, the first in the sorted list is used.
        const auto found = std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.second == label; });
        if (found == presets.end())
            return fail ("no preset labelled \"" + label + "\"");
        if (! (portsOnly ? host.applyPresetPorts (found->first) : host.restorePreset (found->first)))
            return fail ("cannot read the state of " + found->first);
    }
    if (! stateFile.empty() && ! host.restoreStateFile (stateFile))
        return fail ("cannot restore the state in " + stateFile);
    for (const auto& [symbol, value] : sets)
        if (! host.setControl (symbol, value))
            return fail ("no control port " + symbol);
    // Sent with the first block that runs, which is a silent one if there is a pre-roll.
    for (const auto& [property, value] : patchSets)
        host.patchSet (property, value);
    host.activate();

    // The control changes due once `ran` frames have run.
    long ran = 0;
    // In the order of their frames (those given for one frame, in the order given), so a
    // long list costs a step per block, not a pass over it.
    std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    // Marks the first change not yet applied. As changes is sorted and ran only grows, it never
    // has to go back.
    size_t nextChange = 0;
    const auto changeControls = [&]
    {
        // Applies what is due before the next block. With blocks of 512, a change at frame 600 is
        // not due at 0 or 512, and is applied at 1024. The result of setControl can be ignored
        // because the loop below has checked the symbols.
        for (; nextChange < changes.size() && changes[nextChange].first <= ran; ++nextChange)
            host.setControl (changes[nextChange].second.first, changes[nextChange].second.second);
    };
    for (const auto& change : changes)
        if (! host.hasControl (change.second.first))
            return fail ("no control port " + change.second.first);

    std::vector<float> left ((size_t) block), right ((size_t) block);
    auto latency = 0;
    for (auto remaining = preroll; remaining > 0; remaining -= block)
    {
        // The last block is cut to fit: a pre-roll of 1000 with blocks of 512 runs 512 and 488
        // frames, so ran ends at exactly 1000.
        const auto n = std::min (block, remaining);
        // Cleared for each block, because run leaves the plug-in's output in these buffers.
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        changeControls();
        latency = host.run (left.data(), right.data(), n);
        ran += n;
    }

    // The input, then the latency's worth of silence; the first `latency` output frames
    // are dropped. The latency is known once the plug-in has run.
    Audio output;
    output.rate = input.rate;
    const auto total = input.frames();
    size_t read = 0;
    auto known = preroll > 0;
    // After a pre-roll the latency is already known. Otherwise this is 0 for now and is set after
    // the first block, before any of its output is kept.
    auto toSkip = (size_t) latency;
    // Written in place, every page touched beforehand: a host's buffers are ready before
    // it plays, and the loop's CPU time is then the plug-in's and the copying's alone.
    for (auto& channel : output.channels)
        channel.assign (total, 0.0f);
    size_t written = 0;
    const auto cpuBefore = threadCpuSeconds();
    while (written < total)
    {
        // With 1000 input frames, a latency of 4, blocks of 512 and no pre-roll, the first block
        // has 512 frames, of which 4 are dropped and 508 kept. The second has 1000 + 4 - 512 =
        // 492, the last 4 of them silence, and all are kept: 508 + 492 = 1000.
        const auto n = (int) std::min ((size_t) block, total + (size_t) latency - read);
        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = read + (size_t) i < total ? input.channels[0][read + (size_t) i] : 0.0f;
            right[(size_t) i] = read + (size_t) i < total ? input.channels[1][read + (size_t) i] : 0.0f;
        }
        read += (size_t) n;
        changeControls();
        latency = host.run (left.data(), right.data(), n);
        ran += n;
        if (! known)
        {
            toSkip = (size_t) latency;
            known = true;
        }

        // A latency longer than a block is dropped over several: 1000 frames with blocks of 512
        // take 512 from the first and 488 from the second.
        const auto skip = std::min ((size_t) n, toSkip);
        toSkip -= skip;
        // Whatever a block returns, no more is kept than output still has room for.
        const auto keep = std::min ((size_t) n - skip, total - written);
        std::copy (left.begin() + (long) skip, left.begin() + (long) (skip + keep), output.channels[0].begin() + (long) written);
        std::copy (right.begin() + (long) skip, right.begin() + (long) (skip + keep), output.channels[1].begin() + (long) written);
        written += keep;
    }

    // Taken before the file is written, so that writing it is not counted.
    const auto cpu = threadCpuSeconds() - cpuBefore;

    if (! writeWav (files[2], output))
        return fail ("cannot write " + files[2]);
    // The saved port values are those at the end of the render, timed changes that came due
    // included.
    if (! saveDir.empty() && ! host.saveState (saveDir))
        return fail ("cannot save the state in " + saveDir);
    std::cout << files[2] << ": " << total << " frames, latency " << latency << " frames\n";
    if (printCpu)
        std::cout << "process loop: " << cpu << " CPU seconds, in run(): " << host.runSeconds << " seconds\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // A missing command becomes an empty string, which matches nothing below and leads to the
    // usage text. So does a listing command with the wrong number of arguments.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "presets" && argc == 3)
        return listPresets (argv[2]);
    if (command == "ports" && argc == 3)
        return listPorts (argv[2]);
    if (command == "render")
        return render (argc - 2, argv + 2);

    std::cerr << "usage: torka-lilv-host presets URI\n"
                 "       torka-lilv-host ports URI\n"
                 "       torka-lilv-host render URI IN.wav OUT.wav [--preset LABEL] [--preset-ports LABEL] [--state FILE]\n"
                 "                       [--set SYMBOL=VALUE]... [--patch-set PROPERTY=VALUE]... [--change-at FRAME:SYMBOL=VALUE]...\n"
                 "                       [--changes-from FILE] [--save-state DIR]\n"
                 "                       [--block N] [--preroll N] [--cpu]\n";
    // Distinct from the 1 of a command that was understood but failed.
    return 2;
}
