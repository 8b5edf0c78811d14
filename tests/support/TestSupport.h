// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#if ! JUCE_MODAL_LOOPS_PERMITTED && (JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS)
// JUCE's own message dispatch, behind MessageManager::runDispatchLoopUntil: internal, and
// moved into juce::detail by JUCE 8.
 #if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
namespace torka::test
{
using juce::detail::dispatchNextMessageOnSystemQueue;
}
 #else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
namespace torka::test
{
using juce::dispatchNextMessageOnSystemQueue;
}
 #endif
#endif

namespace torka::test
{
// How many pixels of a picture are not fully transparent.
inline int opaquePixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}

// Sets an environment variable (or unsets it, for nullptr) for the lifetime of the object,
// and puts back what was there before.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameIn, const char* value) : name (nameIn)
    {
        if (const auto* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

// Points HOME (and so the documents folder and the preset folder) at a fresh temporary
// folder for the lifetime of the object, and removes it afterwards.
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {})),
          folder (juce::File::createTempFile ("torka-home"))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
    }

    ~ScopedTemporaryHome()
    {
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
        setenv ("HOME", previous.toRawUTF8(), 1);
    }

    const juce::File& get() const { return folder; }

    // Where the preset bar keeps user presets under this HOME.
    juce::File presetFolder() const
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("HollowOakAudio").getChildFile ("TORKA");
    }

private:
    juce::String previous;
    juce::File folder;
};

// A parameter's real value, and setting one (host-style, notifying), by ID.
inline float realValue (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* p = state.getParameter (id);
    return p->convertFrom0to1 (p->getValue());
}

inline void setRealValue (juce::AudioProcessorValueTreeState& state, const juce::String& id, float value)
{
    auto* p = state.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Feeds audio through a processor in blocks of at most block samples, as a host would.
inline void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int block)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                       juce::jmin (block, audio.getNumSamples() - start));
        processor.processBlock (part, midi);
    }
}

// Runs the message loop for a while so that timers and async callbacks are delivered.
// The plug-in is built without JUCE's modal loops (a plug-in never runs one), so the tests
// that link its code dispatch messages the way JUCE's own loop does.
inline void pumpMessages (int milliseconds)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
   #elif JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    while (juce::Time::currentTimeMillis() < end)
        if (! dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
   #else
    #error "the tests pump the message loop through JUCE's dispatch function, which this platform lacks"
   #endif
}

// Pumps until the condition holds or the time runs out; returns the condition.
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}

// Delivers every message posted so far, and the messages those post in turn, up to
// `rounds` deep: the queue is first in, first out, so a marker posted now arrives only
// after everything before it. For waits on asynchronous notifications and clicks whose
// outcome may be that nothing happens; timers are not messages, wait for their effect.
inline bool deliverPendingMessages (int rounds = 3)
{
    for (int i = 0; i < rounds; ++i)
    {
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        if (! pumpUntil ([&delivered] { return delivered->load(); }, 10000))
            return false;
    }
    return true;
}

// Output folder for pictures a person should look at (screenshots, film-strip frames).
inline juce::File testOutputFolder()
{
    const auto env = juce::SystemStats::getEnvironmentVariable ("TORKA_TEST_OUTPUT", {});
    auto folder = env.isNotEmpty() ? juce::File (env) : juce::File::getCurrentWorkingDirectory().getChildFile ("test-output");
    folder.createDirectory();
    return folder;
}
} // namespace torka::test
