// SPDX-License-Identifier: GPL-3.0-or-later
#include "Art.h"
#include "FrameData.h"
#include "common/EditorLayout.h"

#include <BinaryData.h>

#include <cmath>
#include <algorithm>
#include <cstring>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace kestrel::art
{
namespace
{
    // The strips' file names, in the order of Picture.
    constexpr const char* stripFiles[numStrips] = { "Weight_Knob_128.png", "Air_Knib_128.png", "Heat_Knob_128.png", "Punch_Knob_128.png",
                                                    "Ignite_Knob_128.png", "Input_Fader_128.png", "Fader_Output_128.png" };

    // The numbers in a cut file are little-endian; reading them this way gives the same result on
    // any processor and at any alignment.
    juce::uint32 read32 (const unsigned char* p)
    {
        return juce::ByteOrder::littleEndianInt (p);
    }

    // A cut file by its name, checked; nullptr when it is missing or malformed.
    const frames::FrameFile* frameFile (const char* name)
    {
        // Layout as read here: the tag in bytes 0 to 3, the frame count at 4, width at 8 and
        // height at 12, then count + 1 offsets from byte 16. Frame i lies between offsets i and i
        // + 1, so the last offset is the end of the last frame.
        for (int i = 0; i < frames::numFiles; ++i)
        {
            const auto& f = frames::files[i];
            if (std::strcmp (f.name, name) != 0)
                continue;
            // The size is tested first, so that the tag and the header fields are read only when
            // they are there.
            if (f.size < 16 || std::memcmp (f.data, "TKFR", 4) != 0)
                return nullptr;
            const auto count = read32 (f.data + 4);
            // The whole offset table must fit before its last entry is read below. A file of 128
            // frames needs at least 16 + 4 * 129 = 532 bytes.
            if (count == 0 || 16 + 4 * ((size_t) count + 1) > (size_t) f.size)
                return nullptr;
            if (read32 (f.data + 16 + 4 * count) > (juce::uint32) f.size)
                return nullptr;
            return &f;
        }
        return nullptr;
    }

    const frames::FrameFile* stripFile (Picture p)
    {
        const auto index = (int) p;
        return index >= 0 && index < numStrips ? frameFile (stripFiles[index]) : nullptr;
    }

    juce::Image decodeFrame (const frames::FrameFile* f, int frame)
    {
        if (f == nullptr || frame < 0 || frame >= (int) read32 (f->data + 4))
            return {};

        const auto start = read32 (f->data + 16 + 4 * (size_t) frame), end = read32 (f->data + 20 + 4 * (size_t) frame);
        // frameFile() has checked only the last offset, so each frame's own pair is checked before
        // its bytes are used. Frame 2, for instance, has its offsets at bytes 24 and 28.
        if (start >= end || end > (juce::uint32) f->size)
            return {};
        return juce::ImageFileFormat::loadFrom (f->data + start, end - start);
    }

    // Which source pixels cover each of n new pixels, and how much of each.
    struct Span
    {
        int first;
        std::vector<float> weights;
    };

    // Each span's weights add up to about 1. From 5 pixels to 2 the step is 2.5: the first new
    // pixel takes 0.4, 0.4 and 0.2 of pixels 0 to 2, the second 0.2, 0.4 and 0.4 of pixels 2 to 4.
    // n must be above 0, which downscale() checks.
    std::vector<Span> spansFor (int source, int n)
    {
        std::vector<Span> spans ((size_t) n);
        const auto step = (double) source / n;
        for (int i = 0; i < n; ++i)
        {
            const auto from = i * step, to = (i + 1) * step;
            auto& s = spans[(size_t) i];
            // The limits keep the indices inside the source even if the floating-point edges are
            // rounded outwards.
            s.first = juce::jlimit (0, source - 1, (int) std::floor (from));
            const auto last = juce::jlimit (s.first, source - 1, (int) std::ceil (to) - 1);
            for (int k = s.first; k <= last; ++k)
                s.weights.push_back ((float) ((juce::jmin (to, (double) k + 1.0) - juce::jmax (from, (double) k)) / step));
        }
        return spans;
    }
} // namespace

// Reads the frame count and size from the cut file's header without decoding a picture. A missing
// strip gives a default Source.
Source sourceOf (Picture p)
{
    if (p == Picture::background)
        return { 1, hoa::layout::gridWidth, hoa::layout::gridHeight };

    if (const auto* f = stripFile (p))
        return { (int) read32 (f->data + 4), (int) read32 (f->data + 8), (int) read32 (f->data + 12) };
    return {};
}

juce::Image decodeFull (Picture p, int frame)
{
    if (p == Picture::background)
        return frame == 0 ? juce::ImageFileFormat::loadFrom (BinaryData::BackgroundFinal_png, (size_t) BinaryData::BackgroundFinal_pngSize)
                          : juce::Image();

    return decodeFrame (stripFile (p), frame);
}

juce::Image decodeBackgroundAt (int width, int height)
{
    const auto name = "Background_" + juce::String (width) + "x" + juce::String (height) + ".png";
    // No match by name gives an invalid image, which decode() takes as the sign to scale the full
    // picture instead.
    return decodeFrame (frameFile (name.toRawUTF8()), 0);
}

namespace
{
    // One source row averaged across into width pixels of floats (B, G, R, A), added in
    // with a weight.
    template <typename Pixel>
    void addRow (const juce::Image::BitmapData& in, int y, const std::vector<Span>& across, float weight, float* out)
    {
        const auto* line = in.getLinePointer (y);
        for (const auto& s : across)
        {
            float b = 0, g = 0, r = 0, a = 0;
            for (size_t k = 0; k < s.weights.size(); ++k)
            {
                const auto* px = reinterpret_cast<const Pixel*> (line + (s.first + (int) k) * in.pixelStride);
                const auto w = s.weights[k];
                // In ARGB pictures JUCE stores colours multiplied by their alpha, so they can be
                // averaged as they are, and transparent pixels add no colour at the edges.
                b += w * px->getBlue();
                g += w * px->getGreen();
                r += w * px->getRed();
                a += w * px->getAlpha();
            }
            out[0] += weight * b;
            out[1] += weight * g;
            out[2] += weight * r;
            out[3] += weight * a;
            out += 4;
        }
    }
} // namespace

juce::Image downscale (const juce::Image& image, int width, int height)
{
    if (! image.isValid() || width <= 0 || height <= 0)
        return {};

    // addRow() is used for RGB and ARGB pixels only, so a single-channel picture is converted
    // first.
    const auto source = image.getFormat() == juce::Image::SingleChannel ? image.convertedToFormat (juce::Image::ARGB) : image;
    const auto across = spansFor (source.getWidth(), width), down = spansFor (source.getHeight(), height);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);

    // Row by row, so no more than one row of floats is held besides the two pictures.
    juce::Image result (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData outData (result, juce::Image::BitmapData::writeOnly);
    std::vector<float> row ((size_t) width * 4);
    const auto toByte = [] (float v) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v)); };

    for (int y = 0; y < height; ++y)
    {
        // addRow() adds to what is there, so the sums must start from 0 for every new row.
        std::fill (row.begin(), row.end(), 0.0f);
        const auto& s = down[(size_t) y];
        for (size_t k = 0; k < s.weights.size(); ++k)
        {
            if (source.getFormat() == juce::Image::RGB)
                addRow<juce::PixelRGB> (in, s.first + (int) k, across, s.weights[k], row.data());
            else
                addRow<juce::PixelARGB> (in, s.first + (int) k, across, s.weights[k], row.data());
        }

        auto* line = outData.getLinePointer (y);
        for (int x = 0; x < width; ++x)
        {
            const auto* c = row.data() + (size_t) x * 4;
            const auto alpha = toByte (c[3]);
            // Premultiplied: no colour may exceed its alpha.
            reinterpret_cast<juce::PixelARGB*> (line + x * outData.pixelStride)
                ->setARGB (alpha, juce::jmin (alpha, toByte (c[2])), juce::jmin (alpha, toByte (c[1])), juce::jmin (alpha, toByte (c[0])));
        }
    }
    return result;
}

//==============================================================================
class Cache::Worker final : public juce::Thread
{
public:
    explicit Worker (Cache& c) : juce::Thread ("TORKA art"), cache (c) {}

    // The thread has to end before the members that run() uses are destroyed.
    ~Worker() override { stopThread (10000); }

    void wake() { work.signal(); }

    void run() override
    {
        while (! threadShouldExit())
        {
            std::optional<Key> next;
            {
                // The lock is held only while a key is taken, not while decoding, so find() on
                // another thread is not held up. The key stays in pending until it is published,
                // which keeps request() from queueing it twice.
                const juce::ScopedLock sl (cache.lock);
                if (! cache.queue.empty())
                {
                    next = cache.queue.front();
                    cache.queue.pop_front();
                }
            }

            if (! next)
            {
                // The event stays signalled until a wait takes it, so a wake() between the check
                // and this line is not lost. The limit lets the loop look at the exit flag now and
                // then.
                work.wait (500);
                continue;
            }

            const auto image = cache.decode (*next);
            if (threadShouldExit())
                return;
            cache.publish (*next, image);
        }
    }

private:
    Cache& cache;
    juce::WaitableEvent work;
};

// Cache keeps decoded pictures in entries by key. pending holds the keys asked for and not yet
// delivered, queue those waiting for a thread to take them; lock guards all three and the byte
// count. Pictures are decoded by the worker, or by the caller in fetchNow() and waitFor(), and
// come in through publish(), which wakes a waiting thread and has the clients told on the message
// thread.
JUCE_IMPLEMENT_SINGLETON (Cache)

Cache::Cache() = default;

Cache::~Cache()
{
    cancelPendingUpdate();
    stopTimer();
    // The thread uses the lock, the queue and the entries, so it is ended while they still exist.
    worker.reset();
    clearSingletonInstance();
}

void Cache::attach (Client& c)
{
    JUCE_ASSERT_MESSAGE_THREAD
    clients.add (&c);
    // A client that arrives before the release delay is over cancels the release and finds the
    // pictures still held.
    stopTimer();
}

void Cache::detach (Client& c)
{
    JUCE_ASSERT_MESSAGE_THREAD
    clients.remove (&c);
    // Only the last client to leave starts the countdown; the pictures outlive it by releaseDelay
    // milliseconds.
    if (clients.isEmpty())
        startTimer (juce::jmax (1, releaseDelay));
}

Key Cache::keyFor (Picture p, int frame, int width, int height)
{
    const auto s = sourceOf (p);
    // Sizes are limited to the source's own, so nothing is enlarged here and all larger sizes
    // share one key. For a source 128 wide, 200 becomes 128 and 0 becomes 1.
    return { p, frame, juce::jlimit (1, juce::jmax (1, s.width), width), juce::jlimit (1, juce::jmax (1, s.height), height) };
}

// No value means not decoded yet; an invalid image means decoded and found missing. Callers must
// keep the two apart.
std::optional<juce::Image> Cache::find (const Key& key)
{
    const juce::ScopedLock sl (lock);
    const auto it = entries.find (key);
    if (it == entries.end())
        return std::nullopt;
    it->second.lastUse = ++uses;
    return it->second.image;
}

void Cache::request (const Key& key)
{
    {
        const juce::ScopedLock sl (lock);
        // The insert both tests and marks the key, so two requests for the same picture leave one
        // in the queue.
        if (entries.count (key) != 0 || ! pending.insert (key).second)
            return;
        queue.push_back (key);
    }

    // worker is used outside the lock, here as in isWorking() and releaseEverything(), so these
    // calls belong on one thread. After a release, the next request starts a new worker.
    if (worker == nullptr)
        worker = std::make_unique<Worker> (*this);
    if (! worker->isThreadRunning())
        worker->startThread();
    worker->wake();
}

// Only a key still in the queue can be taken back. One already being decoded is finished and kept.
void Cache::withdraw (const Key& key)
{
    const juce::ScopedLock sl (lock);
    if (const auto queued = std::find (queue.begin(), queue.end(), key); queued != queue.end())
    {
        queue.erase (queued);
        pending.erase (key);
    }
}

juce::Image Cache::fetchNow (const Key& key)
{
    if (auto ready = find (key))
        return *ready;

    // Decodes on the calling thread without looking at pending. If the worker is decoding the same
    // key, publish() keeps whichever comes first.
    auto image = decode (key);
    publish (key, image);
    return image;
}

// Waits by working: the calling thread decodes the key itself if no other has begun it, and
// otherwise takes other queued keys. The deadline is looked at only when there is nothing to
// decode, so a decode under way can run past it.
std::optional<juce::Image> Cache::waitFor (const Key& key, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (;;)
    {
        std::optional<Key> here;
        {
            const juce::ScopedLock sl (lock);
            if (const auto it = entries.find (key); it != entries.end())
            {
                it->second.lastUse = ++uses;
                return it->second.image;
            }
            const auto queued = std::find (queue.begin(), queue.end(), key);
            if (queued != queue.end())
            {
                // Out of the queue the worker cannot take it too; it stays in pending, so a new
                // request for it is ignored meanwhile.
                queue.erase (queued);
                here = key;
            }
            else if (pending.insert (key).second)
            {
                here = key; // nobody had asked for it
            }
            else if (! queue.empty())
            {
                // The worker is on it: help with the rest meanwhile, from the back.
                here = queue.back();
                queue.pop_back();
            }
        }

        if (here)
        {
            // Done outside the lock, since publish() takes it. The loop then looks for the wanted
            // key again.
            publish (*here, decode (*here));
            continue;
        }
        if (juce::Time::getMillisecondCounter() >= deadline)
            return std::nullopt;
        // A short wait, because the signal may be for another picture and the deadline has to be
        // checked in between.
        published.wait (5);
    }
}

juce::Image Cache::decode (const Key& key) const
{
    // The background at the window's size at scale 1 or 2 comes averaged down already: a
    // sixth of the pixels to decode at scale 1, and no averaging.
    auto image = key.picture == Picture::background ? decodeBackgroundAt (key.width, key.height) : juce::Image();
    if (! image.isValid())
    {
        auto full = decodeFull (key.picture, key.frame);
        // Averaging is skipped when the full picture already has the wanted size.
        image = full.isValid() && (full.getWidth() != key.width || full.getHeight() != key.height)
                    ? downscale (full, key.width, key.height)
                    : full;
    }
    // Runs on whichever thread did the decoding, the worker or a caller.
    if (onDecoded)
        onDecoded (key);
    return image;
}

void Cache::publish (const Key& key, const juce::Image& image)
{
    {
        const juce::ScopedLock sl (lock);
        pending.erase (key);

        // A missing picture is kept as missing (it draws nothing), so it is not asked for again.
        if (entries.count (key) == 0)
        {
            auto& e = entries[key];
            e.image = image;
            // Counted as 4 bytes a pixel: 100 by 50 makes 20000. A missing picture counts 0 but
            // still has an entry.
            e.bytes = image.isValid() ? (size_t) image.getWidth() * (size_t) image.getHeight() * 4 : 0;
            e.lastUse = ++uses;
            held += e.bytes;

            // Drops the least recently used entries until the budget is met. The picture just
            // added is spared, and the size check ensures there is another to drop, so one picture
            // larger than the budget stays.
            while (held > budget && entries.size() > 1)
            {
                auto oldest = entries.end();
                for (auto it = entries.begin(); it != entries.end(); ++it)
                    if (! (it->first == key) && (oldest == entries.end() || it->second.lastUse < oldest->second.lastUse))
                        oldest = it;
                held -= oldest->second.bytes;
                entries.erase (oldest);
            }
        }
    }
    published.signal();
    // Several pictures published before the message thread gets round to it lead to one callback.
    triggerAsyncUpdate();
}

void Cache::setBudget (size_t bytes)
{
    const juce::ScopedLock sl (lock);
    // Nothing is dropped here; the new limit takes effect when the next new picture is published.
    budget = bytes;
}

size_t Cache::bytesHeld() const
{
    const juce::ScopedLock sl (lock);
    return held;
}

int Cache::numHeld() const
{
    const juce::ScopedLock sl (lock);
    return (int) entries.size();
}

bool Cache::isWorking() const
{
    return worker != nullptr && worker->isThreadRunning();
}

void Cache::releaseEverything()
{
    if (worker != nullptr)
    {
        // The exit flag goes up before the wake, so an idle worker sees it at once and does not
        // sleep out its wait.
        worker->signalThreadShouldExit();
        worker->wake();
        // Waits for the thread, so the lock must not be held here: a worker about to publish needs
        // it. Ending it before the clearing below also keeps it from adding a picture afterwards.
        worker.reset();
    }

    {
        const juce::ScopedLock sl (lock);
        queue.clear();
        pending.clear();
        entries.clear();
        held = 0;
    }

   #if defined(__GLIBC__)
    // Decoding leaves large freed blocks in the allocator's arenas (the worker's own
    // among them), which glibc keeps from the system unless asked: hand them back with
    // the pictures.
    if (trimsTheAllocator)
        malloc_trim (0);
   #endif
}

void Cache::timerCallback()
{
    stopTimer();
    // Asked again, so that a client attached in the meantime keeps its pictures.
    if (clients.isEmpty())
        releaseEverything();
}

void Cache::handleAsyncUpdate()
{
    clients.call ([] (Client& c) { c.artArrived(); });
}

//==============================================================================
View::View (juce::Component& c) : owner (c)
{
    Cache::getInstance()->attach (*this);
}

View::~View()
{
    Cache::getInstance()->detach (*this);
}

bool View::draw (juce::Graphics& g, Picture picture, int frame, juce::Rectangle<float> area)
{
    if (area.isEmpty())
        return false;

    auto& cache = *Cache::getInstance();
    const auto density = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The key counts physical pixels: an area 100 wide at a density of 1.5 asks for 150, up to the
    // source's width.
    const auto key = Cache::keyFor (picture, frame, juce::roundToInt (area.getWidth() * density), juce::roundToInt (area.getHeight() * density));

    auto image = cache.find (key);
    if (! image)
    {
        // The same picture at the same size as last drawn, only another frame: the
        // control is being turned, which must not wait.
        const auto turned = lastDrawn && lastDrawn->picture == picture && lastDrawn->width == key.width && lastDrawn->height == key.height;
        // Three cases: another frame at the same size is decoded at once, the first paint waits
        // for a limited time, and anything else, such as a new size, is left to the worker and
        // drawn when it arrives.
        if (turned)
            image = cache.fetchNow (key);
        else if (! lastDrawn)
            image = cache.waitFor (key, firstPaintWaitMs);
        else
            cache.request (key);
    }

    waiting = ! image.has_value();
    if (waiting)
    {
        // Remembered beyond this call, so that artArrived() repaints the owner and the next
        // successful draw checks that the whole area was covered.
        incomplete = true;
        return false;
    }

    // A picture that arrives while only part of the area is being painted (a meter's
    // repaint) leaves the rest empty: ask for the whole area once more.
    if (incomplete)
    {
        // Stays set while the clip leaves out part of the area. The repaint is posted rather than
        // called, so that it comes after the current painting.
        incomplete = ! g.getClipBounds().toFloat().contains (area);
        if (incomplete)
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (&owner)]
                                             {
                                                 if (safe != nullptr)
                                                     safe->repaint();
                                             });
    }

    // Set for a missing picture as well, since it too has been answered and needs no first-paint
    // wait again.
    lastDrawn = key;
    if (! image->isValid())
        return false;

    // The picture may differ from the area in size, through rounding or the limit in keyFor(), and
    // is stretched to fill it.
    g.drawImage (*image, area, juce::RectanglePlacement::stretchToFit);
    return true;
}

Key View::prefetch (Picture picture, int frame, juce::Rectangle<float> area, float density)
{
    // Must be worked out as in draw(), or the picture fetched ahead would not be the one looked
    // up. The key is returned even for an empty area, where nothing is requested.
    const auto key = Cache::keyFor (picture, frame, juce::roundToInt (area.getWidth() * density), juce::roundToInt (area.getHeight() * density));
    if (! area.isEmpty())
        Cache::getInstance()->request (key);
    return key;
}

void View::artArrived()
{
    // Every client hears of every arrival, whichever picture it was, so only a view still lacking
    // something repaints.
    if (waiting || incomplete)
        owner.repaint();
}
} // namespace kestrel::art
