// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's pictures: decoded off the message thread while it opens, at the size
// they are shown at the host's scale, shared by every open editor and given back when
// the last one closes.
#include "AreaAverage.h"
#include "PluginEditor.h"
#include "TestSupport.h"
#include "widgets/Art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <dlfcn.h>

// Counts the calls to the allocator's trim, which the cache may make only when told to.
namespace
{
std::atomic<int> mallocTrims { 0 };
}
extern "C" int malloc_trim (size_t pad)
{
    ++mallocTrims;
    using Trim = int (*) (size_t);
    static const auto real = reinterpret_cast<Trim> (dlsym (RTLD_NEXT, "malloc_trim"));
    return real != nullptr ? real (pad) : 0;
}

using kestrel::art::Cache;
using kestrel::art::Picture;
using torka::test::pumpMessages;
using torka::test::pumpUntil;

namespace
{
using torka::test::opaquePixels;
Cache& cache() { return *Cache::getInstance(); }

// Empties the shared cache (no editor may be open) so a test starts from nothing.
void emptyCache()
{
    const auto delay = cache().getReleaseDelay();
    cache().setReleaseDelay (1);
    // The delay starts when the last client leaves: a client that comes and goes restarts it.
    {
        juce::Component owner;
        kestrel::art::View view (owner);
    }
    EXPECT_TRUE (pumpUntil ([] { return cache().numHeld() == 0 && ! cache().isWorking(); }));
    cache().setReleaseDelay (delay);
}

// Paints the component at a scale until nothing in it waits for a picture; the last paint.
juce::Image settledSnapshot (juce::Component& c, float scale, const std::function<bool()>& waiting)
{
    juce::Image shot;
    for (int i = 0; i < 600; ++i)
    {
        shot = c.createComponentSnapshot (c.getLocalBounds(), true, scale);
        if (! waiting())
            return shot;
        pumpMessages (5);
    }
    ADD_FAILURE() << "the pictures never arrived";
    return shot;
}

template <typename Control>
juce::Image settledSnapshot (Control& c, float scale)
{
    return settledSnapshot (c, scale, [&c] { return c.isWaitingForArt(); });
}

juce::Image settledSnapshot (PluginEditor& e, float scale)
{
    return settledSnapshot (e, scale, [&e] { return e.isWaitingForArt(); });
}

juce::Image stretched (const juce::Image& image, int width, int height)
{
    juce::Image out (juce::Image::ARGB, width, height, true);
    juce::Graphics g (out);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, { 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::stretchToFit);
    return out;
}

// What a control should show at a size: the resource's frame area-averaged to it, or
// where the size is larger than the frame, the frame itself enlarged.
juce::Image expectedFrame (Picture picture, int frame, int width, int height)
{
    const auto full = kestrel::art::decodeFull (picture, frame);
    const auto reduced = torka::test::areaAverage (full, juce::jmin (width, full.getWidth()), juce::jmin (height, full.getHeight()));
    return reduced.getWidth() == width && reduced.getHeight() == height ? reduced : stretched (reduced, width, height);
}

// Summed squared differences between neighbouring pixels: how much fine detail a picture holds.
double edgeEnergy (const juce::Image& image)
{
    double sum = 0;
    const auto level = [&] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return (double) c.getAlpha() * (c.getRed() + c.getGreen() + c.getBlue()) / (3.0 * 255.0);
    };
    for (int y = 0; y + 1 < image.getHeight(); ++y)
        for (int x = 0; x + 1 < image.getWidth(); ++x)
            sum += std::pow (level (x + 1, y) - level (x, y), 2) + std::pow (level (x, y + 1) - level (x, y), 2);
    return sum;
}

class Art : public ::testing::Test
{
protected:
    void SetUp() override { emptyCache(); }
    void TearDown() override { cache().onDecoded = nullptr; }

    torka::test::ScopedTemporaryHome home;
    PluginProcessor processor;

    std::unique_ptr<PluginEditor> openEditor()
    {
        return std::unique_ptr<PluginEditor> (dynamic_cast<PluginEditor*> (processor.createEditor()));
    }
};

struct Control { const char* name; std::function<juce::Slider& (PluginEditor&)> get; Picture picture; };

const Control controls[] = {
    { "Weight", [] (PluginEditor& e) -> juce::Slider& { return e.knob (0); }, Picture::weight },
    { "Air", [] (PluginEditor& e) -> juce::Slider& { return e.knob (1); }, Picture::air },
    { "Heat", [] (PluginEditor& e) -> juce::Slider& { return e.knob (2); }, Picture::heat },
    { "Punch", [] (PluginEditor& e) -> juce::Slider& { return e.knob (3); }, Picture::punch },
    { "Ignite", [] (PluginEditor& e) -> juce::Slider& { return e.knob (4); }, Picture::ignite },
    { "input", [] (PluginEditor& e) -> juce::Slider& { return e.fader (0); }, Picture::inputFader },
    { "output", [] (PluginEditor& e) -> juce::Slider& { return e.fader (1); }, Picture::outputFader },
};

bool waitingFor (juce::Slider& s)
{
    if (auto* knob = dynamic_cast<kestrel::gui::widgets::BaseKnob*> (&s))
        return knob->isWaitingForArt();
    return dynamic_cast<kestrel::gui::widgets::Fader&> (s).isWaitingForArt();
}
} // namespace

// The window opens whole: its first paint holds the background and every control at its
// value, exactly as once everything has settled, at scale 1 and 2. The constructor only
// asks for the pictures; each is decoded once, on either thread.
TEST_F (Art, TheFirstPaintHoldsTheWholeWindow)
{
    std::atomic<int> onMessageThread { 0 }, elsewhere { 0 };
    std::mutex decodedLock;
    std::vector<kestrel::art::Key> decoded;
    cache().onDecoded = [&] (const kestrel::art::Key& key)
    {
        ++(juce::MessageManager::getInstance()->isThisTheMessageThread() ? onMessageThread : elsewhere);
        const std::scoped_lock sl (decodedLock);
        decoded.push_back (key);
    };

    torka::test::setRealValue (processor.treeState, "mainID", 70.0f);
    torka::test::setRealValue (processor.treeState, "outputID", -12.0f);
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        emptyCache();
        onMessageThread = elsewhere = 0;
        decoded.clear();
        auto editor = openEditor();
        // As hosts do, once the window is made.
        editor->setScaleFactor (scale);
        EXPECT_EQ (onMessageThread.load(), 0) << "the constructor decodes nothing itself";

        const auto first = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        for (const auto& c : controls)
            EXPECT_FALSE (waitingFor (c.get (*editor))) << c.name;
        const auto settled = settledSnapshot (*editor, scale);
        // The preset's name comes once the fonts are made, after the pictures.
        auto outsideTheText = [&] (const juce::Image& image)
        {
            auto copy = image.createCopy();
            juce::Graphics g (copy);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setColour (juce::Colours::black);
            g.fillRect (editor->presetBar().getBounds());
            return copy;
        };
        EXPECT_EQ (torka::test::difference (outsideTheText (first), outsideTheText (settled)).largest, 0);
        {
            // Seven frames and the background at the size shown, each once; of what the
            // window had asked for at scale 1 before the host's scale came, at most the
            // picture already begun.
            std::vector<kestrel::art::Key> shown { Cache::keyFor (Picture::background, 0, juce::roundToInt (793 * scale), juce::roundToInt (520 * scale)) };
            for (const auto& c : controls)
            {
                auto& control = c.get (*editor);
                const auto frame = kestrel::art::frameIndexFor ((float) control.valueToProportionOfLength (control.getValue()), 128);
                shown.push_back (Cache::keyFor (c.picture, frame, juce::roundToInt ((float) control.getWidth() * scale), juce::roundToInt ((float) control.getHeight() * scale)));
            }
            const std::scoped_lock sl (decodedLock);
            for (const auto& key : shown)
                EXPECT_EQ (std::count (decoded.begin(), decoded.end(), key), 1) << (int) key.picture << " " << key.width << " x " << key.height;
            EXPECT_LE (decoded.size(), shown.size() + 1);
        }
        // Turning a control afterwards shows its new frame in the same paint.
        auto& weight = editor->knob (0);
        const auto before = onMessageThread.load();
        weight.setValue (weight.proportionOfLengthToValue (0.75));
        const auto turned = weight.createComponentSnapshot (weight.getLocalBounds(), true, scale);
        EXPECT_FALSE (weight.isWaitingForArt());
        EXPECT_LE (torka::test::difference (turned, expectedFrame (Picture::weight, weight.getFrameIndex(), juce::roundToInt (95 * scale), juce::roundToInt (96 * scale))).largest, 1);
        EXPECT_EQ (onMessageThread.load(), before + 1) << "one small frame";
    }
}

// A picture at a new size (the host changed the scale) is never drawn half-made: nothing
// until the whole picture is handed over.
TEST_F (Art, NothingIsDrawnFromAPictureStillBeingDecoded)
{
    kestrel::gui::widgets::BaseKnob knob;
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5);
    knob.setFilmStripIndex (4);
    knob.setSize (150, 151);
    EXPECT_GT (opaquePixels (knob.createComponentSnapshot (knob.getLocalBounds())), 0) << "the first paint waits for its frame";

    juce::WaitableEvent release;
    std::atomic<bool> decoded { false };
    cache().onDecoded = [&] (const kestrel::art::Key& key)
    {
        if (key.picture == Picture::ignite)
        {
            decoded = true;
            release.wait (10000);
        }
    };
    knob.setSize (197, 199);

    EXPECT_EQ (opaquePixels (knob.createComponentSnapshot (knob.getLocalBounds())), 0);
    ASSERT_TRUE (pumpUntil ([&] { return decoded.load(); }));
    // Decoded but not yet handed over: still nothing, however often it paints.
    for (int i = 0; i < 5; ++i)
    {
        pumpMessages (10);
        EXPECT_EQ (opaquePixels (knob.createComponentSnapshot (knob.getLocalBounds())), 0);
        EXPECT_TRUE (knob.isWaitingForArt());
    }

    release.signal();
    const auto shot = settledSnapshot (knob, 1.0f);
    EXPECT_LE (torka::test::difference (shot, expectedFrame (Picture::ignite, 64, 197, 199)).largest, 1);
}

// Every control, at the host scales 1, 1.5 and 2: the frame the value calls for, as the
// resource's frame area-averaged to the pixels shown (at 2, the frame itself).
TEST_F (Art, EveryControlShowsTheRightFrameAtEveryScale)
{
    auto editor = openEditor();
    struct Value { float proportion; int frame; };
    const Value values[] = { { 0.0f, 0 }, { 0.25f, 32 }, { 0.3f, 38 }, { 0.5f, 64 }, { 1.0f, 127 } };

    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        editor->setScaleFactor (scale);
        for (const auto& c : controls)
        {
            auto& slider = c.get (*editor);
            for (const auto& v : values)
            {
                SCOPED_TRACE (juce::String (c.name) + " at scale " + juce::String (scale) + ", frame " + juce::String (v.frame));
                slider.setValue (slider.proportionOfLengthToValue (v.proportion));
                // The parameter's steps may move the value a little; the frame follows what it holds.
                const auto frame = juce::roundToInt (127.0f * (float) slider.valueToProportionOfLength (slider.getValue()));
                EXPECT_NEAR (frame, v.frame, 1);
                const auto shot = settledSnapshot (slider, scale, [&] { return waitingFor (slider); });
                ASSERT_EQ (shot.getWidth(), juce::roundToInt ((float) slider.getWidth() * scale));
                ASSERT_EQ (shot.getHeight(), juce::roundToInt ((float) slider.getHeight() * scale));

                const auto right = torka::test::difference (shot, expectedFrame (c.picture, frame, shot.getWidth(), shot.getHeight()));
                EXPECT_LT (right.mean, 1.0);
                for (const auto other : { frame - 1, frame + 1 })
                {
                    if (other < 0 || other >= 128)
                        continue;
                    EXPECT_LT (right.mean, torka::test::difference (shot, expectedFrame (c.picture, other, shot.getWidth(), shot.getHeight())).mean)
                        << "closer to frame " << other;
                }
            }
        }
    }
}

TEST_F (Art, AKnobIsSharpAtScaleTwo)
{
    auto editor = openEditor();
    auto& weight = editor->knob (0);
    weight.setValue (weight.proportionOfLengthToValue (0.3));

    const auto atOne = settledSnapshot (weight, 1.0f);
    const auto atTwo = settledSnapshot (weight, 2.0f);
    ASSERT_EQ (atTwo.getWidth(), 190);
    ASSERT_EQ (atTwo.getHeight(), 192);

    const auto frame = juce::roundToInt (127.0f * (float) weight.valueToProportionOfLength (weight.getValue()));
    EXPECT_EQ (torka::test::difference (atTwo, kestrel::art::decodeFull (Picture::weight, frame)).largest, 0) << "the resource's own pixels";
    EXPECT_GT (edgeEnergy (atTwo), 1.5 * edgeEnergy (stretched (atOne, 190, 192))) << "not the 1x frame enlarged";
}

// The background at scales 1, 1.5 and 2, wherever no control covers it, against the resource
// area-averaged to the window's pixels.
TEST_F (Art, TheBackgroundIsAveragedDownToTheWindow)
{
    auto editor = openEditor();
    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        editor->setScaleFactor (scale);
        const auto shot = settledSnapshot (*editor, scale);
        const auto reference = torka::test::areaAverage (kestrel::art::decodeFull (Picture::background, 0), shot.getWidth(), shot.getHeight());

        juce::RectangleList<int> covered;
        for (auto* child : editor->getChildren())
            covered.add ((child->getBounds().toFloat() * scale).getSmallestIntegerContainer().expanded (2));

        juce::Image bare (juce::Image::ARGB, shot.getWidth(), shot.getHeight(), true), expected (bare.createCopy());
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                if (! covered.containsPoint ({ x, y }))
                {
                    bare.setPixelAt (x, y, shot.getPixelAt (x, y));
                    expected.setPixelAt (x, y, reference.getPixelAt (x, y));
                }

        const auto d = torka::test::difference (bare, expected);
        EXPECT_LT (d.mean, 0.5);
        EXPECT_LE (d.largest, 2);
    }
}

// The value readout covers a control's painted name at the place the layout gives it: every
// lit pixel of each name lies inside that place, and a band around it is dark.
TEST (ArtLayout, EachControlsNameLiesWhereTheReadoutCoversIt)
{
    const auto background = kestrel::art::decodeFull (Picture::background, 0);
    ASSERT_TRUE (background.isValid());

    using namespace hoa::layout;
    std::vector<GridRect> names (knobLabels.begin(), knobLabels.end());
    names.insert (names.end(), faderLabels.begin(), faderLabels.end());
    names.push_back (bypassLabel);

    for (const auto& n : names)
    {
        const juce::Rectangle<int> name (n.x, n.y, n.w, n.h);
        SCOPED_TRACE (name.toString());
        int inside = 0, around = 0;
        for (const auto& p : juce::RectangleList<int> (name.expanded (10)))
            for (int y = p.getY(); y < p.getBottom(); ++y)
                for (int x = p.getX(); x < p.getRight(); ++x)
                    if (background.getPixelAt (x, y).getBrightness() > 0.45f)
                        ++(name.contains (x, y) ? inside : around);
        EXPECT_GT (inside, n.w * n.h / 8) << "the name is there";
        EXPECT_EQ (around, 0) << "and nothing of it outside";
    }
}

// The backgrounds embedded at the window's sizes are the background averaged down, pixel
// for pixel. When the background is redrawn this fails and writes the new ones into the
// test output folder: copy them to resources/.
TEST (ArtLayout, TheWindowSizedBackgroundsAreTheBackgroundAveragedDown)
{
    const auto full = kestrel::art::decodeFull (Picture::background, 0);
    ASSERT_TRUE (full.isValid());
    for (const auto& [width, height] : { std::pair { 793, 520 }, std::pair { 1586, 1040 } })
    {
        const auto expected = kestrel::art::downscale (full, width, height);
        const auto embedded = kestrel::art::decodeBackgroundAt (width, height);
        const auto same = embedded.isValid() && embedded.getBounds() == expected.getBounds()
                          && torka::test::difference (embedded, expected).largest == 0;
        if (! same)
        {
            const auto file = torka::test::testOutputFolder().getChildFile ("Background_" + juce::String (width) + "x" + juce::String (height) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (expected, out);
            ADD_FAILURE() << "the background at " << width << " x " << height << " is out of date: copy " << file.getFullPathName() << " to resources/";
        }
    }
    EXPECT_FALSE (kestrel::art::decodeBackgroundAt (800, 520).isValid()) << "no other size";
}

// The window follows the host's scale, and so do the places the mouse reaches: a click
// at the bypass button's scaled place toggles it, a drag at a knob's scaled place turns it.
// The editor sits in a window of the host's, as JUCE's VST3 and LV2 wrappers put it.
TEST_F (Art, TheWindowAndItsMouseAreasFollowTheScale)
{
    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        auto editor = openEditor();
        editor->setScaleFactor (scale);
        EXPECT_EQ (editor->getWidth(), 793) << "the layout keeps its logical size";
        EXPECT_EQ (editor->getHeight(), 520);

        juce::Component window;
        window.addAndMakeVisible (*editor);
        window.setSize (editor->getBoundsInParent().getWidth(), editor->getBoundsInParent().getHeight());
        window.addToDesktop (0);
        window.setVisible (true);
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto w = juce::roundToInt (793 * scale), h = juce::roundToInt (520 * scale);
        pumpUntil ([&] { return std::abs (peer->getBounds().getWidth() - w) <= 1 && std::abs (peer->getBounds().getHeight() - h) <= 1; });
        EXPECT_NEAR (peer->getBounds().getWidth(), w, 1);
        EXPECT_NEAR (peer->getBounds().getHeight(), h, 1);

        auto* bypass = processor.treeState.getParameter ("bypassID");
        const auto click = [&] (juce::Point<float> at)
        {
            const auto time = juce::Time::getCurrentTime().toMilliseconds();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 50);
            torka::test::deliverPendingMessages();
        };

        // At scale 2 the button's scaled place lies beyond the unscaled window.
        const auto before = bypass->getValue();
        click (editor->button (4).getBounds().getCentre().toFloat() * scale);
        EXPECT_NE (bypass->getValue(), before) << "the scaled place reaches the button";

        // A drag on a knob's scaled place turns that knob.
        auto& ignite = editor->knob (4);
        const auto start = ignite.getBounds().getCentre().toFloat() * scale;
        const auto value = ignite.getValue();
        const auto time = juce::Time::getCurrentTime().toMilliseconds();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, start, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        for (int i = 1; i <= 10; ++i)
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, start.translated (0.0f, -10.0f * (float) i),
                                    juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time + 20 * i);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, start.translated (0.0f, -100.0f), juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 300);
        EXPECT_GT (ignite.getValue(), value);

        window.removeFromDesktop();
        window.removeChildComponent (editor.get());
    }
}

TEST_F (Art, ASecondEditorDecodesNothing)
{
    std::atomic<int> decodes { 0 };
    cache().onDecoded = [&] (const kestrel::art::Key&) { ++decodes; };

    auto first = openEditor();
    settledSnapshot (*first, 1.0f);
    ASSERT_GT (decodes.load(), 0);
    const auto held = cache().bytesHeld();

    decodes = 0;
    auto second = openEditor();
    const auto shot = second->createComponentSnapshot (second->getLocalBounds());
    EXPECT_FALSE (second->isWaitingForArt()) << "everything it shows is ready";
    EXPECT_EQ (decodes.load(), 0);
    EXPECT_EQ (cache().bytesHeld(), held);
}

// Editors opened and closed many times, at scales 1 and 2, leave nothing behind once
// the cache's delay has passed: no pictures, no clients, no worker thread.
TEST_F (Art, ClosingTheLastEditorGivesTheMemoryBack)
{
    cache().setReleaseDelay (200);
    for (int i = 0; i < 12; ++i)
    {
        auto editor = openEditor();
        const auto scale = i % 2 == 0 ? 1.0f : 2.0f;
        editor->setScaleFactor (scale);
        settledSnapshot (*editor, scale);
        EXPECT_GT (cache().bytesHeld(), 0u);
        EXPECT_EQ (cache().numClients(), 8) << "the background and the seven controls";
    }

    EXPECT_EQ (cache().numClients(), 0);
    EXPECT_TRUE (pumpUntil ([] { return cache().numHeld() == 0; }, 5000));
    EXPECT_EQ (cache().bytesHeld(), 0u);
    EXPECT_FALSE (cache().isWorking());
    cache().setReleaseDelay (5000);
}

// In a host, releasing the pictures leaves the allocator alone (a trim would run through
// every arena of the DAW while its threads allocate); the Standalone, a process of our
// own, hands the memory back.
TEST_F (Art, OnlyTheStandaloneTrimsTheAllocator)
{
    for (const auto standalone : { false, true })
    {
        SCOPED_TRACE (standalone ? "Standalone" : "plug-in");
        cache().setTrimsTheAllocator (standalone);
        {
            auto editor = openEditor();
            settledSnapshot (*editor, 1.0f);
        }
        mallocTrims = 0;
        emptyCache();
        EXPECT_EQ (cache().numHeld(), 0);
        EXPECT_EQ (mallocTrims.load() > 0, standalone) << mallocTrims.load() << " trims";
    }
    cache().setTrimsTheAllocator (false);
}

// Turning a control through all its frames keeps the cache within its budget, dropping
// what was drawn longest ago.
TEST_F (Art, TheCacheKeepsToItsBudget)
{
    cache().setBudget (3u << 20);
    auto editor = openEditor();
    auto& input = editor->fader (0);
    settledSnapshot (input, 2.0f, [&] { return input.isWaitingForArt(); });

    for (int k = 0; k < 128; k += 4)
    {
        input.setValue (input.proportionOfLengthToValue (k / 127.0));
        input.createComponentSnapshot (input.getLocalBounds(), true, 2.0f);
        EXPECT_FALSE (input.isWaitingForArt());
        EXPECT_LE (cache().bytesHeld(), (size_t) 3u << 20);
    }
    const auto last = Cache::keyFor (Picture::inputFader, input.getFrameIndex(), 226, 988);
    EXPECT_TRUE (cache().find (last).has_value()) << "the frame shown stays";
    EXPECT_FALSE (cache().find (Cache::keyFor (Picture::inputFader, 0, 226, 988)).has_value()) << "the first frame went";
    cache().setBudget (24u << 20);
}

// A picture that arrives just as only part of its component is being painted (a meter's
// repaint clips the editor's background to the meter) must still reach the rest: the
// component is painted whole once more.
TEST_F (Art, APictureArrivingDuringAPartialPaintIsPaintedWhole)
{
    struct Canvas : juce::Component
    {
        kestrel::art::View view { *this };
        int wholePaints = 0;

        void paint (juce::Graphics& g) override
        {
            const auto drawn = view.draw (g, Picture::background, 0, getLocalBounds().toFloat());
            if (drawn && g.getClipBounds() == getLocalBounds())
                ++wholePaints;
        }
    };

    juce::WaitableEvent release;
    std::atomic<bool> decoded { false };

    Canvas canvas;
    // Drawn once at another size: a picture at a new size does not hold up the paint.
    canvas.setSize (300, 196);
    canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);
    ASSERT_FALSE (canvas.view.isWaiting());
    canvas.wholePaints = 0;
    cache().onDecoded = [&] (const kestrel::art::Key&)
    {
        decoded = true;
        release.wait (10000);
    };
    canvas.setSize (400, 262);
    canvas.addToDesktop (0);
    canvas.setVisible (true);
    canvas.repaint();
    ASSERT_TRUE (pumpUntil ([&] { return decoded.load(); }));
    EXPECT_TRUE (canvas.view.isWaiting());

    // Published, its message not yet delivered; then a paint of a corner only.
    release.signal();
    const auto key = Cache::keyFor (Picture::background, 0, 400, 262);
    for (int i = 0; i < 2000 && ! cache().find (key).has_value(); ++i)
        juce::Thread::sleep (1);
    ASSERT_TRUE (cache().find (key).has_value());
    canvas.createComponentSnapshot ({ 0, 0, 20, 20 }, true, 1.0f);
    EXPECT_FALSE (canvas.view.isWaiting());
    EXPECT_EQ (canvas.wholePaints, 0);

    EXPECT_TRUE (pumpUntil ([&] { return canvas.wholePaints > 0; }, 5000)) << "the rest of the picture is painted";
    canvas.removeFromDesktop();
}
