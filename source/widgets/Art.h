// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace kestrel::art
{
// The pictures that are decoded on demand, at the size they are shown: the seven film
// strips (in the order of the editor's knobs, then its faders) and the background.
enum class Picture { weight, air, heat, punch, ignite, inputFader, outputFader, background };

constexpr int numStrips = 7;

// The frame a film strip shows for a value of 0...1: the nearest of numFrames, halves to even.
inline int frameIndexFor (float value, int numFrames)
{
    return juce::roundToInt ((float) (numFrames - 1) * value);
}

// A picture's full size in pixels (a strip's: one frame) and its frame count; 0 frames
// when it is missing.
struct Source
{
    int frames = 0, width = 0, height = 0;
};

Source sourceOf (Picture);

// One frame of a strip (the background: frame 0) at full resolution; invalid when missing.
juce::Image decodeFull (Picture, int frame);

// The background averaged down to width x height ahead of time, as downscale would make
// it: there is one for the window at scale 1 and one at scale 2. Invalid for other sizes.
juce::Image decodeBackgroundAt (int width, int height);

// Area-averages premultiplied pixels down to width x height: each new pixel is the mean
// of the source area it covers, edges weighted by coverage. Enlarging an axis repeats.
juce::Image downscale (const juce::Image&, int width, int height);

// A picture, frame and size in device pixels.
struct Key
{
    Picture picture;
    int frame, width, height;

    auto tie() const { return std::tie (picture, frame, width, height); }
    bool operator< (const Key& other) const { return tie() < other.tie(); }
    bool operator== (const Key& other) const { return tie() == other.tie(); }
};

// The process-wide cache of pictures decoded at the size shown: every open editor draws
// from it, so a second window decodes nothing. Frames are decoded one at a time, either
// on the cache's worker thread (queued with request) or on the caller's (fetchNow), and
// published only when complete. What is not drawn for a while goes first when the cache
// grows past its budget; a while after the last client leaves it empties itself and its
// worker stops, so a closed editor gives its memory back.
class Cache final : private juce::Timer,
                    private juce::AsyncUpdater,
                    public juce::DeletedAtShutdown
{
public:
    // Something that draws from the cache: told on the message thread when a queued
    // picture has arrived.
    struct Client
    {
        virtual ~Client() = default;
        virtual void artArrived() = 0;
    };

    ~Cache() override;

    JUCE_DECLARE_SINGLETON (Cache, false)

    // Message thread.
    void attach (Client&);
    void detach (Client&);

    // The key for a picture shown over width x height device pixels: never larger than
    // the source, which the drawing then stretches.
    static Key keyFor (Picture, int frame, int width, int height);

    // The picture once it has been decoded (an invalid image when it is missing);
    // nothing while it is not. Decodes nothing.
    std::optional<juce::Image> find (const Key&);
    // Queues the picture for the worker thread unless it is ready or queued already.
    void request (const Key&);
    // Takes the picture off the queue if the worker has not begun it.
    void withdraw (const Key&);
    // The picture, decoded on the calling thread if it is not ready.
    juce::Image fetchNow (const Key&);
    // The picture, once ready: decoded on the calling thread unless the worker has started
    // on it, in which case the caller decodes what else is queued meanwhile. Nothing if it
    // is not ready within timeoutMs.
    std::optional<juce::Image> waitFor (const Key&, int timeoutMs);

    size_t bytesHeld() const;
    int numHeld() const;
    int numClients() const { return clients.size(); }
    bool isWorking() const;

    // How long the cache keeps its pictures after the last client leaves (like JUCE's
    // image cache), and how many bytes of pictures it keeps at most.
    void setReleaseDelay (int milliseconds) { releaseDelay = milliseconds; }
    int getReleaseDelay() const { return releaseDelay; }
    void setBudget (size_t bytes);

    // Whether releasing the pictures also hands the allocator's free memory back to the
    // system (malloc_trim). Only in a process of our own, the Standalone: in a host it
    // would trim every arena of the DAW while its threads allocate. Off by default.
    void setTrimsTheAllocator (bool shouldTrim) { trimsTheAllocator = shouldTrim; }

    // Called on the thread that decoded a picture, after decoding and before publishing.
    std::function<void (const Key&)> onDecoded;

private:
    Cache();

    class Worker;

    juce::Image decode (const Key&) const;
    void publish (const Key&, const juce::Image&);
    void releaseEverything();
    bool trimsTheAllocator = false;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    struct Entry
    {
        juce::Image image;
        size_t bytes = 0;
        juce::uint64 lastUse = 0;
    };

    juce::CriticalSection lock;
    std::map<Key, Entry> entries;
    std::set<Key> pending;
    std::deque<Key> queue;
    size_t held = 0, budget = 24u << 20;
    juce::uint64 uses = 0;

    std::unique_ptr<Worker> worker;
    juce::WaitableEvent published;
    juce::ListenerList<Client> clients;
    int releaseDelay = 5000;
};

// Draws pictures from the cache for one component, at the density of the context it
// paints into. Its first paint waits for its picture, which the window has usually asked
// for while it was being built (prefetch), so a window opens whole. Later, a new frame at
// the same size (the control turned) is decoded at once, a single small frame; a picture
// at a new size (the scale changed) is queued and nothing is drawn in its place until
// it arrives, when the component repaints, whole.
class View final : private Cache::Client
{
public:
    explicit View (juce::Component& owner);
    ~View() override;

    // Draws the picture's frame stretched over area; false when it is not ready yet.
    bool draw (juce::Graphics&, Picture, int frame, juce::Rectangle<float> area);

    // Queues the picture as it will be drawn over area at density (device pixels per
    // unit); the key asked for.
    static Key prefetch (Picture, int frame, juce::Rectangle<float> area, float density);

    // How long a first paint waits for its picture at most.
    static constexpr int firstPaintWaitMs = 1000;

    bool isWaiting() const noexcept { return waiting; }

private:
    void artArrived() override;

    juce::Component& owner;
    bool waiting = false, incomplete = false;
    std::optional<Key> lastDrawn;
};
} // namespace kestrel::art
