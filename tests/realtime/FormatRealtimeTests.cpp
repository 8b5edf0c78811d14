// SPDX-License-Identifier: GPL-3.0-or-later
// The built LV2, VST3 and CLAP, each driven as a host drives it, with the allocation and
// locking calls of this process counted inside the format's own process call only
// (Counting.cpp): moving every parameter in every block must add no lock and no
// allocation to what a block with nothing moving takes. No JUCE here: the hosts below
// are plain C and the VST3 SDK's interfaces, so that nothing but the plug-in is counted.

#include "ClapHost.h"
#include "Counting.h"

#define INIT_CLASS_IID
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#undef INIT_CLASS_IID

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

using torka::test::Counting;

namespace
{
// The plug-ins are told to expect up to 512 frames but get 256 at a time. A run of 200 blocks is
// 51200 frames, a little over a second at 48 kHz.
constexpr int blockSize = 256, maxBlockSize = 512, numBlocks = 200;
constexpr double sampleRate = 48000.0;

// What the plug-in did inside its process calls.
struct Tally
{
    // Totals over all the calls added so far, not the figures of the last one.
    int allocations = 0, locks = 0, calls = 0;
    double outputEnergy = 0.0; // the sound came through
    // 200 locks in 200 calls give 1.0; a tally without calls gives 0 rather than dividing by zero.
    double locksPerCall() const { return calls > 0 ? (double) locks / calls : 0.0; }

    // One process call, counted, and what it wrote to the first output.
    template <typename Process>
    void add (Process&& process, const std::vector<float>& output);
};

std::ostream& operator<< (std::ostream& out, const Tally& t)
{
    return out << t.allocations << " allocations and " << t.locks << " locks in " << t.calls << " calls";
}

// Inputs 0 and 1 a sine at half scale, outputs 2 and 3 silent.
void fillInputs (std::array<std::vector<float>, 4>& audio)
{
    // For channels 2 and 3 the inner loop's condition fails at once, so they keep the zeros from
    // assign. The sine advances 0.05 radians a frame, about 382 Hz at 48 kHz.
    for (size_t c = 0; c < audio.size(); ++c)
    {
        // assign may allocate and move the samples, so the hosts fill the buffers before they hand
        // out any pointer to them.
        audio[c].assign (maxBlockSize, 0.0f);
        for (int i = 0; c < 2 && i < maxBlockSize; ++i)
            audio[c][(size_t) i] = 0.5f * std::sin (0.05f * (float) i);
    }
}

// Sum of squares over the 256 frames a block writes; the rest of the 512-frame buffer is not read.
// A sine at half scale gives about 256 * 0.125 = 32 per block.
double energyOf (const std::vector<float>& channel)
{
    double sum = 0.0;
    for (int i = 0; i < blockSize; ++i)
        sum += (double) channel[(size_t) i] * channel[(size_t) i];
    return sum;
}

template <typename Process>
void Tally::add (Process&& process, const std::vector<float>& output)
{
    {
        // The inner braces hold the scope to the process call, so the energy sum below runs with
        // counting off. Each scope starts the counters from zero, which is why they are added to
        // the tally here.
        Counting scope;
        process();
        // Read while the scope is still open, before another one can clear the counters.
        allocations += torka::test::allocations.load();
        locks += torka::test::locks.load();
    }
    ++calls;
    outputEnergy += energyOf (output);
}

// A value for parameter `index` (of a range 0..1 host-side) that differs on every block.
float movingValue (int index, int block, bool stepped)
{
    // A switch holds each state for five blocks: blocks 0 to 4 give 0, blocks 5 to 9 give 1, then
    // it starts again.
    if (stepped)
        return (block / 5) % 2 == 0 ? 0.0f : 1.0f;
    // Stays between 0.05 and 0.95, clear of the ends of the range. The index shifts the phase by
    // one radian, so the parameters do not move in step; index 0 at block 0 gives 0.5.
    return 0.5f + 0.45f * std::sin (0.37f * (float) block + (float) index);
}

//==============================================================================
// LV2: the plug-in's C interface, with the features it asks for and nothing allocated
// while it runs (the URID map is a fixed table).
class Lv2Host
{
public:
    // Every early return leaves instance null, which is what isRunning() reports. The plug-in is
    // given pointers to members of this object, so the host must stay at one address while the
    // instance lives.
    Lv2Host()
    {
        // LV2 wants the bundle path with its trailing separator, and instantiate gets this same
        // string.
        const std::string bundle = TORKA_LV2_BUNDLE "/";
        // RTLD_NOW resolves the library's function symbols here, so the dynamic linker does not
        // bind them lazily inside a counted process call.
        library = dlopen ((bundle + "libTORKA.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto entry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));
        // Stops at the matching URI, or with descriptor null when the library's list ends. Without
        // the entry function the loop does not run and descriptor keeps its initial null.
        for (uint32_t i = 0; entry != nullptr && (descriptor = entry (i)) != nullptr; ++i)
            if (std::strcmp (descriptor->URI, TORKA_LV2_URI) == 0)
                break;
        if (descriptor == nullptr)
            return;

        // The handle carries this object to a lambda that captures nothing, as it has to become a
        // plain C function pointer. The map must be in place before instantiate, where the plug-in
        // may call it.
        map = { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Lv2Host*> (h)->mapUri (uri); } };
        const auto intType = mapUri (LV2_ATOM__Int), floatType = mapUri (LV2_ATOM__Float);
        // Each value is passed as a pointer to a member, which outlives this constructor. The
        // entry with a zero key and a null value ends the list.
        options = { {
            { LV2_OPTIONS_INSTANCE, 0, mapUri (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, mapUri (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, mapUri (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &nominalBlock },
            { LV2_OPTIONS_INSTANCE, 0, mapUri (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        } };
        mapFeature = { LV2_URID__map, &map };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        // This feature carries no data. Its presence promises that no block is longer than the
        // maxBlockLength option, and run() keeps to that with 256 against 512.
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // A null pointer ends the list, as LV2 asks.
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = descriptor->instantiate (descriptor, sampleRate, bundle.c_str(), features);
        if (instance == nullptr)
            return;

        // Mapped once here, so that run() has no table to search for the two types it writes into
        // every block.
        sequenceType = mapUri (LV2_ATOM__Sequence);
        chunkType = mapUri (LV2_ATOM__Chunk);
        // Must come before the ports are connected, since the plug-in is given the vectors' data
        // pointers.
        fillInputs (audio);
        for (int c = 0; c < 2; ++c)
        {
            // Ports 0 and 1 are the inputs, 2 and 3 the outputs, in the same order as the audio
            // array.
            descriptor->connect_port (instance, (uint32_t) c, audio[(size_t) c].data());
            descriptor->connect_port (instance, (uint32_t) c + 2, audio[(size_t) c + 2].data());
        }
        // Port numbers are written out here, not looked up by symbol: 4 to 8 as below, then the
        // eight controls on 9 to 16. A change to the plug-in's port order has to be repeated here.
        descriptor->connect_port (instance, 4, &atomIn);
        descriptor->connect_port (instance, 5, atomOut.data());
        descriptor->connect_port (instance, 6, &latency);
        descriptor->connect_port (instance, 7, &freeWheeling);
        descriptor->connect_port (instance, 8, &enabled);
        for (size_t i = 0; i < controls.size(); ++i)
            descriptor->connect_port (instance, 9 + (uint32_t) i, &controls[i]);
        // Activated only once every port has its memory, so the plug-in is ready for run().
        descriptor->activate (instance);
    }

    ~Lv2Host()
    {
        if (instance != nullptr)
        {
            // The constructor activates every instance it gets, so a non-null instance is always
            // one to deactivate, and that comes before cleanup.
            descriptor->deactivate (instance);
            descriptor->cleanup (instance);
        }
        // The library stays loaded: JUCE's threads may still be winding down.
    }

    bool isRunning() const { return instance != nullptr; }

    // Runs numBlocks blocks, moving every control port on each when asked.
    Tally run (bool moving)
    {
        Tally tally;
        for (int block = 0; block < numBlocks; ++block)
        {
            // When nothing moves, the ports keep the values that the previous moving run left in
            // them.
            if (moving)
            {
                // Input and Output (-30..20 dB), then amounts, Heat 0..30 dB, Bypass 0 or 1.
                const float lows[] = { -30.0f, 0.0f, 0.0f, 0.0f, -30.0f, 0.0f, 0.0f, 0.0f };
                const float highs[] = { 20.0f, 100.0f, 100.0f, 1.0f, 20.0f, 10.0f, 30.0f, 1.0f };
                // Scales 0..1 to the port's range: control 0 at block 0 gets -30 + 50 * 0.5 = -5.
                // Only the last control is stepped, so it lands exactly on 0 or 1.
                for (size_t i = 0; i < controls.size(); ++i)
                    controls[i] = lows[i] + (highs[i] - lows[i]) * movingValue ((int) i, block, i == 7);
            }
            // An empty sequence: the size counts the body alone, without the atom header and with
            // no events after it.
            atomIn = { { sizeof (LV2_Atom_Sequence_Body), sequenceType }, { 0, 0 } };
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
            // Before each run the output port states its room, 8192 bytes less the atom header, as
            // a Chunk. The plug-in may overwrite this with what it wrote, so it is set again for
            // every block.
            out->atom = { (uint32_t) (atomOut.size() - sizeof (LV2_Atom)), chunkType };

            tally.add ([this] { descriptor->run (instance, blockSize); }, audio[2]);
        }
        return tally;
    }

private:
    // Ids are the table index plus one, because 0 means failure in LV2. The first URI mapped,
    // LV2_ATOM__Int, gets 1, and asking for it again returns 1.
    LV2_URID mapUri (const char* uri)
    {
        for (size_t i = 0; i < numUris; ++i)
            if (std::strcmp (uris[i].data(), uri) == 0)
                return (LV2_URID) i + 1;
        // A full table or a URI of 256 characters or more gives 0. The longest that fits is 255,
        // leaving room for the terminator that strcpy writes.
        if (numUris == uris.size() || std::strlen (uri) >= uris[0].size())
            return 0;
        std::strcpy (uris[numUris].data(), uri);
        // The count after storing is also the new entry's id.
        return (LV2_URID) ++numUris;
    }

    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    std::array<std::array<char, 256>, 256> uris {};
    size_t numUris = 0;
    LV2_URID_Map map {};
    // Set by their initialisers before the constructor body runs, so the options can point at
    // them.
    int32_t maxBlock = maxBlockSize, minBlock = 1, nominalBlock = blockSize;
    float rate = (float) sampleRate;
    std::array<LV2_Options_Option, 5> options {};
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};
    LV2_URID sequenceType = 0, chunkType = 0;
    std::array<std::vector<float>, 4> audio;
    LV2_Atom_Sequence atomIn {};
    // Atoms are aligned to 64 bits, and run() views these bytes as an LV2_Atom_Sequence.
    alignas (8) std::array<uint8_t, 8192> atomOut {};
    // enabled is the host's bypass port: at 1 the plug-in processes, at 0 it would pass the sound
    // through.
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    std::array<float, 8> controls { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
};

//==============================================================================
// CLAP: the tests' own host, every parameter's event at a frame of its own inside the
// block, so that each block is split eight times.
class ClapRealtimeHost
{
public:
    ClapRealtimeHost() : host (TORKA_CLAP)
    {
        fillInputs (audio);
        // Room for one event per parameter, so filling the list does not reallocate.
        events.reserve (8);
        // Activation is tried only on a plug-in that loaded; otherwise running stays false.
        if (host.loaded())
            running = host.activate (sampleRate, maxBlockSize);
    }

    bool isRunning() const { return running; }

    Tally run (bool moving)
    {
        Tally tally;
        for (int block = 0; block < numBlocks; ++block)
        {
            // Clearing keeps the capacity. With nothing moving, the block goes out with an event
            // count of 0.
            events.clear();
            if (moving)
            {
                const double lows[] = { -30.0, 0.0, 0.0, 0.0, -30.0, 0.0, 0.0, 0.0 };
                const double highs[] = { 20.0, 100.0, 100.0, 1.0, 20.0, 10.0, 30.0, 1.0 };
                // Events fall on frames 0, 31, 62 and so on to 217, in rising order and inside the
                // 256-frame block. Parameter ids start at 1, hence i + 1.
                for (uint32_t i = 0; i < 8; ++i)
                    events.push_back (torka::test::clapParamEvent (i * 31, i + 1,
                                                                   lows[i] + (highs[i] - lows[i]) * movingValue ((int) i, block, i == 7)));
            }
            const float* in[] = { audio[0].data(), audio[1].data() };
            float* out[] = { audio[2].data(), audio[3].data() };
            // The count covers ClapHost::process as well as the plug-in, so that wrapper must not
            // allocate or lock either.
            tally.add ([&] { host.process (in, 2, out, 2, blockSize, events.data(), (uint32_t) events.size()); }, audio[2]);
        }
        return tally;
    }

private:
    torka::test::ClapHost host;
    bool running = false;
    std::array<std::vector<float>, 4> audio;
    std::vector<clap_event_param_value_t> events;
};

//==============================================================================
// VST3: the module's factory, the component and its controller connected as a host
// connects them, and parameter changes handed to process() as a host hands them.
using namespace Steinberg;

// Base for host objects that live as members of Vst3Host or inside one. Their lifetime follows
// that owner, not the reference count, so a plug-in's release() cannot delete them.
template <typename Interface>
class Unmanaged : public Interface
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // Answers for FUnknown and the one interface it implements; any other request gets a null
        // pointer and kNoInterface.
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Interface::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // A constant, since nothing depends on the count.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class HostApplication final : public Unmanaged<Vst::IHostApplication>
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char text[] = "TORKA test host";
        // sizeof includes the terminator, so 16 characters are widened one by one into the
        // 128-character name.
        for (size_t i = 0; i < sizeof (text); ++i)
            name[i] = (Vst::TChar) text[i];
        return kResultOk;
    }
    // The host makes no objects for the plug-in, so a request for a message or an attribute list
    // is refused.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
};

// One change at the start of the block: a single point at offset 0, with any other index refused.
class OnePointQueue final : public Unmanaged<Vst::IParamValueQueue>
{
public:
    Vst::ParamID id = 0;
    Vst::ParamValue value = 0.0;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        offset = 0;
        v = value;
        return kResultOk;
    }
    // The queue has room for its one point only, so nothing can be added.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
};

class Changes final : public Unmanaged<Vst::IParameterChanges>
{
public:
    // Fixed storage, so listing changes allocates nothing. Only the first count queues are handed
    // out, and count must stay within the 16 there are.
    std::array<OnePointQueue, 16> queues;
    int32 count = 0;

    int32 PLUGIN_API getParameterCount() override { return count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
    }
    // Refuses new queues. For outputChanges this means that whatever the plug-in wants to report
    // is dropped.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32& index) override
    {
        index = 0;
        return nullptr;
    }
};

class Vst3Host
{
public:
    // ready is set on the last line only, so any failure on the way leaves isRunning() false. The
    // pointers obtained up to then stay set for the destructor.
    Vst3Host()
    {
       #if defined(__aarch64__)
        const std::string architecture = "aarch64-linux";
       #else
        const std::string architecture = "x86_64-linux";
       #endif
        library = dlopen ((std::string (TORKA_VST3_BUNDLE) + "/Contents/" + architecture + "/TORKA.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (library, "GetPluginFactory"));
        // The order of the tests matters: ModuleEntry has to succeed before the factory is asked
        // for, and the factory is stored by the last test.
        if (moduleEntry == nullptr || getFactory == nullptr || ! moduleEntry (library) || (factory = getFactory()) == nullptr)
            return;

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            // Takes the first audio effect class that can be created; if there is none, component
            // stays null and the next check returns.
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0
                && factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) == kResultOk)
                break;
        }
        // The component is initialised before it is asked for its processor, which is a second
        // interface on it with a reference of its own.
        if (component == nullptr || component->initialize (&host) != kResultOk
            || component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != kResultOk)
            return;

        TUID controllerId;
        // The controller is a class of its own here, created from the id the component names. A
        // component that names none leaves the host not running.
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller->initialize (&host) != kResultOk)
            return;
        Vst::IConnectionPoint *componentPoint = nullptr, *controllerPoint = nullptr;
        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));
        // Connected both ways, so that each side can send to the other. If either has no
        // connection point, both are left unconnected.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }

        // The plug-in's own parameters, as the controller lists them (not the host's
        // bypass, the program list or anything read-only).
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            // A stepCount of 1 means two states, and such a parameter is moved as a switch by
            // movingValue().
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == kResultOk
                && (info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsReadOnly)) == 0)
                parameters.push_back ({ info.id, info.stepCount == 1 });
        }

        // One stereo bus each way, matching the two input and two output buffers. The arrangement
        // and the active buses are settled before the component goes active.
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        if (processor->setBusArrangements (&stereo, 1, &stereo, 1) != kResultTrue
            || component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultTrue
            || component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultTrue)
            return;
        // VST3 takes the processing setup only while the component is inactive, so setActive comes
        // second.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };
        if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
            return;
        // The result is not checked, as a processor may answer kNotImplemented here.
        processor->setProcessing (true);

        fillInputs (audio);
        ready = true;
    }

    ~Vst3Host()
    {
        if (ready)
        {
            // Undoes the constructor's last steps in reverse: processing stops before the
            // component goes inactive.
            processor->setProcessing (false);
            component->setActive (false);
        }
        // The null checks let the destructor clean up after a constructor that returned early.
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        // Gives back the processor's own reference before the component is terminated and
        // released.
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        // The library stays loaded: JUCE's threads may still be winding down.
    }

    bool isRunning() const { return ready; }
    size_t numParameters() const { return parameters.size(); }

    Tally run (bool moving)
    {
        Tally tally;
        float* inputs[] = { audio[0].data(), audio[1].data() };
        float* outputs[] = { audio[2].data(), audio[3].data() };
        for (int block = 0; block < numBlocks; ++block)
        {
            // With nothing moving the plug-in still gets a change list, but an empty one, and its
            // parameters stay where the last moving run left them.
            changes.count = moving ? (int32) parameters.size() : 0;
            for (size_t i = 0; moving && i < parameters.size(); ++i)
            {
                changes.queues[i].id = parameters[i].id;
                // VST3 parameter values are normalised to 0..1, so movingValue() is used as it is,
                // without the ranges the other two hosts need.
                changes.queues[i].value = movingValue ((int) i, block, parameters[i].stepped);
            }

            Vst::AudioBusBuffers in {}, out {};
            in.numChannels = out.numChannels = 2;
            in.channelBuffers32 = inputs;
            out.channelBuffers32 = outputs;
            // Value initialisation leaves the fields not set below, such as the event lists and
            // the process context, null.
            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = blockSize;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            data.inputParameterChanges = &changes;
            data.outputParameterChanges = &outputChanges;

            // All the structures are filled in beforehand, so only the plug-in's process() is
            // inside the count.
            tally.add ([&] { processor->process (data); }, audio[2]);
        }
        return tally;
    }

private:
    struct Parameter
    {
        Vst::ParamID id;
        bool stepped;
    };

    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    HostApplication host;
    Changes changes, outputChanges;
    std::vector<Parameter> parameters;
    std::array<std::vector<float>, 4> audio;
    bool ready = false;
};

// Blocks with nothing moving, then blocks with every parameter moving: the second take
// no more locks than the first (the wrapper's own, if any) and neither allocates.
template <typename Host>
void expectMovingAddsNothing (Host& host)
{
    // This tally is thrown away. It also leaves the parameters off their starting values, and the
    // still run then holds them there.
    host.run (true); // the first changes and the first blocks set things up
    const auto still = host.run (false);
    const auto moving = host.run (true);
    std::cout << "nothing moving: " << still << "\nevery parameter moving: " << moving << "\n";
    // Guards against passing on silence: a plug-in that wrote nothing would show no allocations
    // either. A half-scale sine passed through unchanged would reach about 200 * 32 = 6400.
    EXPECT_GT (still.outputEnergy, 1.0) << "the plug-in processed the sound";
    EXPECT_EQ (still.allocations, 0) << still;
    EXPECT_EQ (moving.allocations, 0) << moving;
    // Totals can be compared directly because both runs make the same 200 calls.
    EXPECT_EQ (moving.locks, still.locks) << "moving parameters took locks: " << moving << " against " << still;
    // JUCE's wrappers hold the processor's callback lock around each block: one, uncontended.
    EXPECT_LE (still.locksPerCall(), 1.0) << still;
}
} // namespace

TEST (FormatRealtime, Lv2PortsMovingInEveryBlockTakeNoLockAndAllocateNothing)
{
    Lv2Host host;
    // Stops the test here, since run() would call through a null instance.
    ASSERT_TRUE (host.isRunning()) << "the LV2 did not load";
    expectMovingAddsNothing (host);
}

TEST (FormatRealtime, Vst3AutomationInEveryBlockTakesNoLockAndAllocatesNothing)
{
    Vst3Host host;
    ASSERT_TRUE (host.isRunning()) << "the VST3 did not load";
    // The LV2 and CLAP hosts have eight parameters written into them; this one finds them by
    // asking, so the number is checked here.
    EXPECT_EQ (host.numParameters(), 8u);
    expectMovingAddsNothing (host);
}

TEST (FormatRealtime, ClapEventsForEveryParameterInEveryBlockTakeNoLockAndAllocateNothing)
{
    ClapRealtimeHost host;
    ASSERT_TRUE (host.isRunning()) << "the CLAP did not load";
    expectMovingAddsNothing (host);
}
