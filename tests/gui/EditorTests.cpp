// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginEditor.h"
#include "ReadAheadEvents.h"
#include "Signals.h"
#include "widgets/Fonts.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using torka::test::deliverPendingMessages;
using torka::test::pumpMessages;
using torka::test::pumpUntil;
using torka::test::ScopedTemporaryHome;

namespace
{
// Runs the plug-in's editor against a live processor and checks layout, parameter links, undo,
// meters, value readouts, tooltips and the late arrival of text. The Editor fixture builds the
// processor and its window in memory, and EditorOnScreen puts that window on the desktop, covers
// it with a probe that records repaints, and feeds mouse events to its peer. EditorOpening leaves
// out that setup so that a test decides when the first paint happens. Much of the work is finished
// by timers, posted messages or other threads, so tests change something, pump the message loop
// until it shows, and then compare.
class Editor : public ::testing::Test
{
protected:
    // Members are built from top to bottom and destroyed in reverse. The home is therefore in
    // place before the processor's constructor runs, and the window is gone before the processor
    // that created it.
    ScopedTemporaryHome home;
    PluginProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> window { processor.createEditor() };
    // Bound once to the object that window owns. The cast throws if createEditor() returns another
    // type, and the reference dangles as soon as a test resets window.
    PluginEditor& editor = dynamic_cast<PluginEditor&> (*window);

    // The id must exist: getParameter() returns null for an unknown one, and the result is
    // dereferenced without a check.
    juce::RangedAudioParameter& param (const char* id) { return *processor.treeState.getParameter (id); }

    // The value in the parameter's own units: bodyID at its maximum reads 100 here, while
    // getValue() on the parameter gives 1.
    float real (const char* id) { return torka::test::realValue (processor.treeState, id); }

    // The tree state copies parameter values into its tree, and so into the undo history,
    // on a timer of its own.
    bool treeHolds (const juce::String& id)
    {
        // An id without a node in the tree counts as not held. The tolerance is absolute: near
        // 100, neighbouring floats are about 7.6e-6 apart, so up there it amounts to equality.
        const auto node = processor.treeState.state.getChildWithProperty ("id", id);
        return node.isValid() && std::abs ((float) node.getProperty ("value") - real (id.toRawUTF8())) < 1.0e-6f;
    }

    // Tests wait for this before they clear the undo history. Otherwise a value still waiting for
    // the timer would be copied in after the clearing and add a step that no user action made.
    bool treeHoldsEveryValue()
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ! treeHolds (ranged->paramID))
                return false;
        return true;
    }

    // A real drag through the slider's own mouse handling, recorded in the undo history
    // before the button is let go.
    void drag (juce::Slider& slider, const char* id, float pixelsUp);

    // Normalised values in the processor's own parameter order, so two results can be compared
    // index by index.
    std::vector<float> allValues()
    {
        std::vector<float> v;
        for (auto* p : processor.getParameters())
            v.push_back (p->getValue());
        return v;
    }

    void saveSnapshot (juce::Component& c, const juce::String& name)
    {
        // Pictures are decoded off the message thread; a screenshot waits for them.
        EXPECT_TRUE (pumpUntil ([&]
        {
            // This picture is thrown away; the painting is what counts. The editor holds its text
            // back until it has been painted once, and a window that is not on the desktop is
            // painted only by snapshots like this one.
            c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
            return ! editor.isWaitingForArt();
        }));
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        const auto file = torka::test::testOutputFolder().getChildFile (name);
        // A FileOutputStream opens an existing file at its end, so a picture left by an earlier
        // run would stay in front of the new one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out)) << name;
    }
};

// The getter takes the editor as an argument, so the table can be built outside the fixture and
// used at more than one window size.
struct ChildBounds { const char* name; std::function<juce::Component& (PluginEditor&)> get; juce::Rectangle<int> bounds; };

// Expected places in the 793 x 520 window, in whole pixels. The lambdas spell out their return
// type because a deduced one would drop the reference and try to copy a component, which cannot be
// copied.
std::vector<ChildBounds> childTable()
{
    return {
        { "Weight knob", [] (PluginEditor& e) -> juce::Component& { return e.knob (0); }, { 140, 339, 95, 96 } },
        { "Air knob", [] (PluginEditor& e) -> juce::Component& { return e.knob (1); }, { 558, 340, 94, 94 } },
        { "Heat knob", [] (PluginEditor& e) -> juce::Component& { return e.knob (2); }, { 163, 125, 77, 78 } },
        { "Punch knob", [] (PluginEditor& e) -> juce::Component& { return e.knob (3); }, { 552, 125, 78, 78 } },
        { "Ignite knob", [] (PluginEditor& e) -> juce::Component& { return e.knob (4); }, { 297, 188, 197, 199 } },
        { "input fader", [] (PluginEditor& e) -> juce::Component& { return e.fader (0); }, { 0, 26, 113, 494 } },
        { "output fader", [] (PluginEditor& e) -> juce::Component& { return e.fader (1); }, { 676, 33, 117, 487 } },
        { "input meter", [] (PluginEditor& e) -> juce::Component& { return e.meter (false); }, { 35, 108, 8, 375 } },
        { "output meter", [] (PluginEditor& e) -> juce::Component& { return e.meter (true); }, { 750, 108, 8, 375 } },
        { "Back button", [] (PluginEditor& e) -> juce::Component& { return e.button (0); }, { 197, 12, 33, 33 } },
        { "Delete button", [] (PluginEditor& e) -> juce::Component& { return e.button (1); }, { 563, 12, 33, 33 } },
        { "Load button", [] (PluginEditor& e) -> juce::Component& { return e.button (2); }, { 523, 12, 33, 33 } },
        { "Save button", [] (PluginEditor& e) -> juce::Component& { return e.button (3); }, { 238, 12, 33, 33 } },
        { "Bypass button", [] (PluginEditor& e) -> juce::Component& { return e.button (4); }, { 739, 14, 28, 28 } },
        { "preset bar", [] (PluginEditor& e) -> juce::Component& { return e.presetBar(); }, { 279, 12, 235, 32 } },
    };
}
} // namespace

TEST_F (Editor, OpensAtAFixedSizeThatTheHostCannotChange)
{
    EXPECT_EQ (editor.getWidth(), 793);
    EXPECT_EQ (editor.getHeight(), 520);
    EXPECT_FALSE (editor.isResizable());
    ASSERT_NE (editor.getConstrainer(), nullptr);
    // 793 / 520 is exactly 1.525, so the constrainer has to agree with the size checked above.
    EXPECT_DOUBLE_EQ (editor.getConstrainer()->getFixedAspectRatio(), 1.525);

    // In a real window too.
    editor.addToDesktop (0);
    editor.setVisible (true);
    ASSERT_NE (editor.getPeer(), nullptr);
    // The windowing system may apply the size late. The result of the wait is ignored because the
    // two checks after it fail with the actual size in their message.
    pumpUntil ([this] { return editor.getPeer()->getBounds().getWidth() == 793 && editor.getPeer()->getBounds().getHeight() == 520; });
    EXPECT_EQ (editor.getPeer()->getBounds().getWidth(), 793);
    EXPECT_EQ (editor.getPeer()->getBounds().getHeight(), 520);
    editor.removeFromDesktop();
}

TEST_F (Editor, ChildrenSitOnTheDesignGrid)
{
    for (const auto& c : childTable())
        EXPECT_EQ (c.get (editor).getBounds(), c.bounds) << c.name;

    EXPECT_EQ (editor.meter (false).getBarWidth(), 7.5f);
    EXPECT_EQ (editor.meter (true).getBarWidth(), 7.75f);

    // Exactly twice the opening size in both directions, so each expected rectangle is the table's
    // entry times two.
    editor.setSize (1586, 1040);
    for (const auto& c : childTable())
    {
        // Position and size are both doubled: { 35, 108, 8, 375 } becomes { 70, 216, 16, 750 }.
        // One pixel of slack is needed because the table is rounded: an exact width of 94.6 would
        // stand there as 95, but doubled it is 189.2, which rounds to 189 and not 190.
        const auto doubled = c.bounds * 2;
        const auto actual = c.get (editor).getBounds();
        EXPECT_LE (std::abs (actual.getX() - doubled.getX()), 1) << c.name;
        EXPECT_LE (std::abs (actual.getY() - doubled.getY()), 1) << c.name;
        EXPECT_LE (std::abs (actual.getWidth() - doubled.getWidth()), 1) << c.name;
        EXPECT_LE (std::abs (actual.getHeight() - doubled.getHeight()), 1) << c.name;
    }
    EXPECT_EQ (editor.meter (false).getBarWidth(), 7.5f) << "bar widths are pixels, not grid units";
    EXPECT_EQ (editor.meter (true).getBarWidth(), 7.75f);
}

TEST_F (Editor, StacksTheControlsInOrder)
{
    // Children are listed from back to front, and the front one gets the mouse where two overlap.
    // The output fader starts at y = 33 and the Bypass button reaches down to y = 42 within the
    // fader's width, so the button has to come after the fader. The readout and the tooltip come
    // last, to lie over everything else.
    std::vector<juce::Component*> expected;
    for (int i = 0; i < 5; ++i)
        expected.push_back (&editor.knob (i));
    for (int i = 0; i < 4; ++i)
        expected.push_back (&editor.button (i));
    expected.push_back (&editor.meter (false));
    expected.push_back (&editor.meter (true));
    expected.push_back (&editor.fader (0));
    expected.push_back (&editor.fader (1));
    expected.push_back (&editor.button (4));
    expected.push_back (&editor.presetBar());
    expected.push_back (&editor.valueReadout());
    expected.push_back (&editor.tooltipWindow());

    std::vector<juce::Component*> actual;
    // The whole list is compared, so an extra child fails the test as surely as a wrong order.
    // Adding a component to the editor means adding it to the expected list too.
    for (int i = 0; i < editor.getNumChildComponents(); ++i)
        actual.push_back (editor.getChildComponent (i));
    EXPECT_EQ (actual, expected);
}

TEST_F (Editor, EveryControlFollowsItsParameterBothWays)
{
    struct Case { const char* id; juce::Slider* control; };
    const Case cases[] = {
        { "bodyID", &editor.knob (0) }, { "air1ID", &editor.knob (1) }, { "clipDrive1ID", &editor.knob (2) },
        { "punchID", &editor.knob (3) }, { "mainID", &editor.knob (4) }, { "inputID", &editor.fader (0) },
        { "outputID", &editor.fader (1) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Set on the message thread, the parameter must reach its control at once, so no messages
        // are pumped before the check. The change from another thread further down is given time
        // to arrive.
        param (c.id).setValueNotifyingHost (0.3f);
        EXPECT_NEAR (c.control->getValue(), real (c.id), 1.0e-4);

        // A slider works in real units, so the normalised 0.8 goes through the parameter's range
        // first. The slider tells its listeners by a posted message, which is why the parameter is
        // waited for.
        c.control->setValue (param (c.id).convertFrom0to1 (0.8f));
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (param (c.id).getValue() - 0.8f) < 1.0e-4f; }));

        // Host automation arrives on another thread.
        std::thread host ([&] { param (c.id).setValueNotifyingHost (0.1f); });
        // Joined before any message is pumped: the parameter has then surely changed, and only the
        // delivery to the control is left to wait for.
        host.join();
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (c.control->getValue() - real (c.id)) < 1.0e-4; }));
    }

    auto& bypass = editor.button (4);
    std::thread host ([&] { param ("bypassID").setValueNotifyingHost (1.0f); });
    host.join();
    EXPECT_TRUE (pumpUntil ([&] { return bypass.getToggleState(); })) << "automation toggles the button";

    // triggerClick() only posts the click, so nothing has happened until the messages are
    // delivered. Automation has just switched the button on, so this click switches it off.
    bypass.triggerClick();
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_FALSE (bypass.getToggleState());
    EXPECT_EQ (param ("bypassID").getValue(), 0.0f) << "a click sets the parameter";
}

void Editor::drag (juce::Slider& slider, const char* id, float pixelsUp)
{
    // The events are made by hand and passed straight to the slider, so this also works for an
    // editor that is not on the desktop. Positions are relative to the slider, and each event
    // carries the same starting point, from which the slider can measure the drag.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto start = slider.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const auto event = [&] (juce::Point<float> at, bool dragged)
    {
        return juce::MouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &slider, &slider, now, start, now, 1, dragged);
    };

    slider.mouseDown (event (start, false));
    // Ten equal steps, upwards because y grows downwards: with pixelsUp = 400 the first event lies
    // 40 pixels above the start and the last one 400. Messages run between the steps, as they
    // would under a real hand.
    for (int i = 1; i <= 10; ++i)
    {
        slider.mouseDrag (event (start.translated (0.0f, -pixelsUp * (float) i / 10.0f), true));
        pumpMessages (5);
    }
    // The tree has to take the value while the button is still down, or it could be recorded
    // together with whatever the test does next. A failed wait does not stop the function, so
    // mouseUp() still ends the gesture.
    EXPECT_TRUE (pumpUntil ([&] { return treeHolds (id); })) << id;
    slider.mouseUp (event (start.translated (0.0f, -pixelsUp), true));
}

TEST_F (Editor, BackUndoesExactlyTheLastDrag)
{
    // Starting values that have not yet reached the tree would otherwise enter the history after
    // it is cleared, and Back would undo those instead of a drag.
    ASSERT_TRUE (pumpUntil ([this] { return treeHoldsEveryValue(); }));
    processor.undoManager.clearUndoHistory();

    drag (editor.knob (0), "bodyID", 400.0f);
    ASSERT_EQ (real ("bodyID"), 100.0f) << "dragged to the maximum";
    drag (editor.knob (4), "mainID", 150.0f);
    const auto ignite = real ("mainID");
    ASSERT_GT (ignite, 10.0f);

    // Two drags of different knobs make the steps distinguishable. The first Back must take mainID
    // to 0 and leave bodyID at 100; only the second may touch bodyID.
    editor.button (0).triggerClick();
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (real ("mainID"), 0.0f) << "the last drag is undone";
    EXPECT_EQ (real ("bodyID"), 100.0f) << "the drag before it is not";

    editor.button (0).triggerClick();
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (real ("bodyID"), 0.0f);
    EXPECT_EQ (editor.knob (0).getValue(), 0.0);
}

TEST_F (Editor, MetersFollowTheProcessorWithinATick)
{
    // What the processor publishes and what the input meter must show, limited to 0..1. The output
    // gets half: 1.3 shows as 1.0 on the input and 0.65 on the output, and -0.2 shows as 0 on
    // both.
    struct Case { float published, shown; };
    for (const auto& c : { Case { 0.7f, 0.7f }, Case { 1.3f, 1.0f }, Case { -0.2f, 0.0f }, Case { 0.25f, 0.25f } })
    {
        processor.inputMeterLevel = c.published;
        processor.outputMeterLevel = c.published / 2.0f;
        const auto shownOut = juce::jlimit (0.0f, 1.0f, c.published / 2.0f);
        // A tick is 33 ms; a loaded machine may be late, but not by a second.
        EXPECT_TRUE (pumpUntil ([&] { return editor.meter (false).getLevel() == c.shown && editor.meter (true).getLevel() == shownOut; }, 1000));
        // Checked again after the wait so that a failure prints the level that was found. The
        // comparison is exact because a level inside the range has to be shown as published,
        // without smoothing.
        EXPECT_EQ (editor.meter (false).getLevel(), c.shown) << c.published;
        EXPECT_EQ (editor.meter (true).getLevel(), shownOut);
    }
}

TEST_F (Editor, OpeningAndClosingLeavesTheParametersAlone)
{
    param ("bodyID").setValueNotifyingHost (0.42f);
    param ("bypassID").setValueNotifyingHost (1.0f);
    // The parameters set above are not taken from this preset, so an editor that loaded the named
    // preset on opening would change them and be noticed.
    processor.variableTree.setProperty (hoa::TreeItems::currentPreset, "TAPE SMILE", nullptr);
    // Closes the fixture's own window. From here on the reference called editor is dead, so the
    // rest of the test works on the processor alone.
    window.reset();
    const auto before = allValues();

    // Rounds 0, 10, 20 and so on up to 90 live for 40 ms, a little more than one 33 ms tick, so
    // their timers get to run. The other ninety editors are destroyed before they have seen a
    // single message.
    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> e (processor.createEditor());
        if (i % 10 == 0)
            pumpMessages (40);
    }
    // Lets anything the closed editors left in the message queue run before the values are
    // compared.
    pumpMessages (100);

    EXPECT_EQ (allValues(), before);
    EXPECT_EQ (processor.variableTree[hoa::TreeItems::currentPreset].toString(), "TAPE SMILE");
}

TEST_F (Editor, WritesScreenshotsOfTheWindow)
{
    pumpMessages (100);
    saveSnapshot (editor, "editor-default.png");

    auto& box = editor.presetBar().getPresetBox();
    // Item ids are taken to run from 1 to the number of items. If the preset is not in the list
    // nothing is selected, and the wait for mainID after the loop fails.
    for (int id = 1; id <= box.getNumItems(); ++id)
        if (box.getItemText (box.indexOfItemId (id)) == "MIX FINISHER")
            box.setSelectedId (id);
    ASSERT_TRUE (pumpUntil ([this] { return real ("mainID") > 60.0f; }));
    // The parameter can change before its knob does. Without this wait the picture could show the
    // knob in its old place.
    ASSERT_TRUE (pumpUntil ([this] { return std::abs (editor.knob (4).getValue() - real ("mainID")) < 1.0e-4; })) << "the knob follows";
    saveSnapshot (editor, "editor-mix-finisher.png");

    // Audio through the processor moves the meters.
    processor.prepareToPlay (48000.0, 512);
    auto audio = torka::test::sine (48000.0, 220.0, 0.3f, 48000);
    juce::MidiBuffer midi;
    // Whole blocks only: 48000 samples make 93 blocks, or 47616 samples, and the last 384 are left
    // out.
    for (int start = 0; start + 512 <= audio.getNumSamples(); start += 512)
    {
        // This buffer refers to a stretch of the sine's own memory and copies nothing, so the
        // processor works in place. The sine must have at least two channels.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, 512);
        processor.processBlock (block, midi);
    }
    pumpUntil ([this] { return editor.meter (false).getLevel() > 0.8f && editor.meter (true).getLevel() > 0.8f; });
    EXPECT_GT (editor.meter (false).getLevel(), 0.8f);
    EXPECT_GT (editor.meter (true).getLevel(), 0.8f);
    saveSnapshot (editor, "editor-meters.png");

    const auto shot = torka::test::testOutputFolder().getChildFile ("editor-meters.png");
    // Reading the file back shows that it was written completely and at one pixel per window unit.
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 793);
    EXPECT_EQ (image.getHeight(), 520);
    // Both points lie in the input meter, which spans x 35 to 43 and y 108 to 483 and is lit from
    // the bottom. Row 470 is lit at any level above 0.8, while row 120 stays dark as long as the
    // level is below about 0.97.
    EXPECT_NE (image.getPixelAt (38, 470), image.getPixelAt (38, 120)) << "the lit meter differs from the dark slot";
}

namespace
{
// Counts the paints that reach a window's area: it lies over the whole editor, so any part
// of the window that is redrawn paints it too, clipped to that part.
struct PaintProbe : public juce::Component
{
    // The probe is the front child and covers the window, so it must let the mouse through to the
    // controls beneath it.
    PaintProbe() { setInterceptsMouseClicks (false, false); }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        // One rectangle around all clips since the last reset, so two small redraws far apart give
        // one large area. The probe sits at the editor's origin, which makes these window
        // coordinates.
        painted = painted.isEmpty() ? g.getClipBounds() : painted.getUnion (g.getClipBounds());
    }

    void reset()
    {
        paints = 0;
        painted = {};
    }

    int paints = 0;
    juce::Rectangle<int> painted;
};

// The editor in a real window on the test's display, the mouse driven through the window
// the way the windowing system drives it.
class EditorOnScreen : public Editor
{
protected:
    void SetUp() override
    {
        show();
        // The user comes with the mouse once the window is up, its pictures and text drawn.
        ASSERT_TRUE (pumpUntil ([this] { return ! editor.isWaitingForArt(); }));
    }

    void show()
    {
        // Added last and therefore in front. It must be there before the window appears, because
        // the wait at the end of show() counts its paints.
        editor.addChildComponent (probe);
        probe.setBounds (editor.getLocalBounds());
        probe.setVisible (true);
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_NE (editor.getPeer(), nullptr);
        ASSERT_TRUE (pumpUntil ([this] { return probe.paints > 0; })) << "the window is drawn";
    }

    void TearDown() override
    {
        editor.removeFromDesktop();
    }

    // Where a child's centre is in the window.
    static juce::Point<float> centreOf (juce::Component& c)
    {
        // The result is relative to the parent, so it is a window position only for direct
        // children of the editor, which is what the tests pass.
        return c.getParentComponent()->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
    }

    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        // Events carry a clock of their own, 30 ms apart, however slowly the test runs. The two
        // presses of doubleClick() are thus 60 ms apart, close enough to count as a double click
        // even on a loaded machine.
        time += 30;
        editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    // The peer is told where the mouse is and which buttons are down, and works out from the
    // previous event what happened. That is why dragTo() is the same as press(), and release() the
    // same as moveTo(): a held button that moves is a drag, and one no longer held is a release.
    void moveTo (juce::Point<float> at) { send (at, {}); }
    void press (juce::Point<float> at) { send (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)); }
    void dragTo (juce::Point<float> at) { press (at); }
    void release (juce::Point<float> at) { send (at, {}); }

    void doubleClick (juce::Point<float> at)
    {
        press (at);
        release (at);
        press (at);
        release (at);
    }

    // A hidden readout gives an empty string, so one comparison checks both that the readout shows
    // and what it says.
    std::string readoutText() { return editor.valueReadout().isVisible() ? editor.valueReadout().getText().toStdString() : std::string(); }

    // Destroyed before the window in the base class. A component's destructor takes it out of its
    // parent, so the editor is not left with a dead child.
    PaintProbe probe;
    juce::int64 time = juce::Time::currentTimeMillis();
    const juce::Point<float> outside { -20.0f, -20.0f };
};

// The value is in real units, and the text is what the readout must then say, with name, sign,
// decimals and unit.
struct ReadoutCase
{
    const char* id;
    std::function<juce::Component& (PluginEditor&)> control;
    float value;
    const char* text;
};

// The order matters: labelsInReadoutOrder() is matched with this table by index.
std::vector<ReadoutCase> readoutTable()
{
    return {
        { "bodyID", [] (PluginEditor& e) -> juce::Component& { return e.knob (0); }, 42.0f, "Weight 42.0" },
        { "air1ID", [] (PluginEditor& e) -> juce::Component& { return e.knob (1); }, 5.5f, "Air 5.5" },
        { "clipDrive1ID", [] (PluginEditor& e) -> juce::Component& { return e.knob (2); }, 12.0f, "Heat 12.0 dB" },
        { "punchID", [] (PluginEditor& e) -> juce::Component& { return e.knob (3); }, 0.35f, "Punch 0.35" },
        { "mainID", [] (PluginEditor& e) -> juce::Component& { return e.knob (4); }, 100.0f, "Ignite 100.0" },
        { "inputID", [] (PluginEditor& e) -> juce::Component& { return e.fader (0); }, -12.5f, "Input -12.5 dB" },
        { "outputID", [] (PluginEditor& e) -> juce::Component& { return e.fader (1); }, 3.0f, "Output +3.0 dB" },
        { "bypassID", [] (PluginEditor& e) -> juce::Component& { return e.button (4); }, 1.0f, "Bypass on" },
    };
}
} // namespace

TEST_F (EditorOnScreen, AtRestNothingIsRepainted)
{
    // The pictures arrive from their decoder and are drawn; after that, rest.
    ASSERT_TRUE (pumpUntil ([this] { return ! editor.isWaitingForArt(); }));
    pumpMessages (300);
    // Everything drawn while the window settled is forgotten, so the count covers only the 600 ms
    // that follow.
    probe.reset();
    pumpMessages (600);
    EXPECT_EQ (probe.paints, 0) << "no audio, no mouse: " << probe.painted.toString() << " was redrawn";

    // A level that uncovers more rows redraws those rows of the meter, and nothing else.
    processor.inputMeterLevel = 0.5f;
    ASSERT_TRUE (pumpUntil ([this] { return probe.paints > 0; }, 1000));
    // The first paint ends the wait above. These extra ticks let any further redraw join the
    // recorded area, where the checks can see it.
    pumpMessages (100);
    const auto meter = editor.meter (false).getBounds();
    EXPECT_TRUE (meter.contains (probe.painted)) << probe.painted.toString() << " outside the meter " << meter.toString();
    EXPECT_EQ (probe.painted.getBottom(), meter.getBottom());
    // 375 x 0.5 is 187.5, which rounds to 188. The meter's bottom is at 483, so the redrawn area
    // has to begin at y = 295.
    EXPECT_EQ (probe.painted.getY(), meter.getBottom() - 188) << "375 x 0.5 rows, halves to even";

    // A level that shows the same rows draws nothing, tick after tick.
    probe.reset();
    // 0.5004 x 375 is 187.65, still 188 rows, and 0.0005 x 375 is about 0.19, still none. Both
    // levels change and neither meter has anything new to draw.
    processor.inputMeterLevel = 0.5004f;
    processor.outputMeterLevel = 0.0005f;
    pumpMessages (400);
    EXPECT_EQ (editor.meter (false).getLevel(), 0.5004f) << "the tick ran";
    EXPECT_EQ (probe.paints, 0) << probe.painted.toString();

    // Falling back to silence clears the rows it had.
    processor.inputMeterLevel = 0.0f;
    ASSERT_TRUE (pumpUntil ([this] { return probe.paints > 0; }, 1000));
    pumpMessages (100);
    EXPECT_TRUE (meter.contains (probe.painted)) << probe.painted.toString();
}

TEST_F (EditorOnScreen, HoveringAControlShowsItsValueInRealUnits)
{
    EXPECT_FALSE (editor.valueReadout().isVisible()) << "nothing before the mouse comes";

    for (const auto& c : readoutTable())
    {
        SCOPED_TRACE (c.text);
        // Set before the mouse arrives, so the text has to be right from the moment the readout
        // appears.
        torka::test::setRealValue (processor.treeState, c.id, c.value);
        ASSERT_TRUE (deliverPendingMessages());

        auto& control = c.control (editor);
        moveTo (centreOf (control));
        EXPECT_EQ (readoutText(), c.text);

        const auto box = editor.valueReadout().getBounds();
        EXPECT_TRUE (editor.getLocalBounds().contains (box)) << box.toString() << " lies inside the window";
        // A quarter is taken off each side, which leaves the middle half. For the 95 x 96 knob
        // that is an area of 49 x 48 that the readout may not touch.
        EXPECT_FALSE (box.intersects (control.getBounds().reduced (control.getWidth() / 4, control.getHeight() / 4)))
            << "the readout leaves the middle of the control in sight";

        moveTo (outside);
        EXPECT_FALSE (editor.valueReadout().isVisible()) << "gone when the mouse leaves";
    }

    // Drawn in the plug-in's own font, over the dark of its menus.
    auto& readout = editor.valueReadout();
    moveTo (centreOf (editor.knob (2)));
    EXPECT_EQ (readout.getFont().getTypefaceName(), kestrel::gui_utils::Fonts::fonts().lightFont.getTypefaceName());
    const auto shot = readout.createComponentSnapshot (readout.getLocalBounds(), true, 1.0f);
    const auto corner = shot.getPixelAt (3, shot.getHeight() - 3);
    EXPECT_LT (corner.getBrightness(), 0.15f) << corner.toDisplayString (true);
    int bright = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            bright += shot.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (bright, 10) << "light text";

    // Automation under the mouse is read out too.
    torka::test::setRealValue (processor.treeState, "clipDrive1ID", 30.0f);
    // No mouse event is sent here: the readout has to notice the new value by itself while the
    // mouse stays still.
    EXPECT_TRUE (pumpUntil ([this] { return readoutText() == "Heat 30.0 dB"; }, 1000)) << readoutText();

    // From one control straight onto another.
    moveTo (centreOf (editor.knob (4)));
    // The 100 was set by the table loop above, which leaves each parameter at its last value.
    EXPECT_EQ (readoutText(), "Ignite 100.0");
    moveTo (outside);
    EXPECT_EQ (readoutText(), "");
}

TEST_F (EditorOnScreen, DraggingShowsTheValueUntilTheButtonIsLetGo)
{
    auto& heat = editor.knob (2);
    const auto start = centreOf (heat);
    moveTo (start);
    press (start);
    EXPECT_EQ (readoutText(), "Heat 0.0 dB");

    for (int i = 1; i <= 8; ++i)
    {
        dragTo (start.translated (0.0f, -10.0f * (float) i));
        // The expected text is made from the knob's present value, so the test does not depend on
        // how far ten pixels turn it. The two checks after the loop make sure that the value moved
        // at all.
        EXPECT_EQ (readoutText(), kestrel::gui::widgets::ValueReadout::textFor (*hoa::parameters::find ("clipDrive1ID"), (float) heat.getValue()).toStdString());
    }
    EXPECT_GT (heat.getValue(), 1.0) << "the drag turned the knob";
    EXPECT_NE (readoutText(), "Heat 0.0 dB");

    // The drag goes on outside the knob, and the readout with it, until the button is let go.
    const auto away = centreOf (editor.knob (4)).translated (0.0f, -150.0f);
    // About (395, 137): above Ignite, between Heat and Punch, and over none of the controls. A
    // readout that still shows here can only belong to the drag, and after the release nothing
    // under the mouse brings it back.
    dragTo (away);
    EXPECT_TRUE (editor.valueReadout().isVisible());
    release (away);
    EXPECT_FALSE (editor.valueReadout().isVisible());

    // The bypass toggle reads out its new state when clicked.
    auto& bypass = editor.button (4);
    moveTo (centreOf (bypass));
    EXPECT_EQ (readoutText(), "Bypass off");
    press (centreOf (bypass));
    release (centreOf (bypass));
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (real ("bypassID"), 1.0f);
    EXPECT_EQ (readoutText(), "Bypass on");
}

TEST_F (EditorOnScreen, DoubleClickReturnsAControlToItsDefaultAsOneUndoStep)
{
    ASSERT_TRUE (pumpUntil ([this] { return treeHoldsEveryValue(); }));
    processor.undoManager.clearUndoHistory();

    struct Case { const char* id; std::function<juce::Slider& (PluginEditor&)> control; float value; };
    const Case cases[] = {
        { "bodyID", [] (PluginEditor& e) -> juce::Slider& { return e.knob (0); }, 55.0f },
        { "air1ID", [] (PluginEditor& e) -> juce::Slider& { return e.knob (1); }, 7.0f },
        { "clipDrive1ID", [] (PluginEditor& e) -> juce::Slider& { return e.knob (2); }, 12.0f },
        { "punchID", [] (PluginEditor& e) -> juce::Slider& { return e.knob (3); }, 0.6f },
        { "mainID", [] (PluginEditor& e) -> juce::Slider& { return e.knob (4); }, 80.0f },
        { "inputID", [] (PluginEditor& e) -> juce::Slider& { return e.fader (0); }, -6.0f },
        { "outputID", [] (PluginEditor& e) -> juce::Slider& { return e.fader (1); }, 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& control = c.control (editor);
        // Parameters store their default normalised, so it is converted into the units that the
        // slider and the readout use.
        const auto defaultValue = param (c.id).convertFrom0to1 (param (c.id).getDefaultValue());
        torka::test::setRealValue (processor.treeState, c.id, c.value);
        ASSERT_TRUE (pumpUntil ([&] { return std::abs (control.getValue() - c.value) < 1.0e-4; }));
        // Taken after the test value is set and before the reset, so it holds the exact state that
        // one Back has to restore, this parameter included.
        const auto others = allValues();

        doubleClick (centreOf (control));
        EXPECT_EQ (real (c.id), defaultValue);
        EXPECT_EQ (control.getValue(), (double) defaultValue);
        EXPECT_EQ (readoutText(), kestrel::gui::widgets::ValueReadout::textFor (*hoa::parameters::find (c.id), defaultValue).toStdString());

        // Back undoes the reset, and only the reset.
        moveTo (outside);
        // One click has to bring back c.value. A reset recorded in several steps would stop short
        // of it, and one recorded together with the earlier change would go past it.
        editor.button (0).triggerClick();
        ASSERT_TRUE (deliverPendingMessages());
        EXPECT_NEAR (real (c.id), c.value, 1.0e-4f);
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (control.getValue() - c.value) < 1.0e-4; })) << "the control follows";
        const auto after = allValues();
        ASSERT_EQ (after.size(), others.size());
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_NEAR (after[i], others[i], 1.0e-6f) << "parameter " << i;
    }
}

namespace
{
// Where a name painted on the background lies in the 793 x 520 window.
juce::Rectangle<int> onWindow (const hoa::layout::GridRect& r)
{
    using namespace hoa::layout;
    // Each number is scaled by window size over grid size, with a cast that keeps the division
    // from being done in whole numbers. Position and size are rounded separately, so a right or
    // bottom edge can be a pixel off.
    return { juce::roundToInt (windowWidth * (r.x / (double) gridWidth)), juce::roundToInt (windowHeight * (r.y / (double) gridHeight)),
             juce::roundToInt (windowWidth * (r.w / (double) gridWidth)), juce::roundToInt (windowHeight * (r.h / (double) gridHeight)) };
}

std::vector<hoa::layout::GridRect> labelsInReadoutOrder()
{
    using namespace hoa::layout;
    // Must stay in the order of readoutTable(): five knobs, two faders, bypass. The test compares
    // only the lengths, so swapped entries would pair a control with another one's name.
    return { knobLabels[0], knobLabels[1], knobLabels[2], knobLabels[3], knobLabels[4], faderLabels[0], faderLabels[1], bypassLabel };
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Pictures of different size are never the same, and the loops below rely on both having the
    // same range of pixels.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}
} // namespace

TEST_F (EditorOnScreen, TheReadoutCoversTheControlsNameWholeAtEveryScale)
{
    const auto labels = labelsInReadoutOrder();
    const auto cases = readoutTable();
    ASSERT_EQ (labels.size(), cases.size());

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.text);
        torka::test::setRealValue (processor.treeState, c.id, c.value);
        ASSERT_TRUE (deliverPendingMessages());
        moveTo (centreOf (c.control (editor)));
        ASSERT_EQ (readoutText(), c.text);

        auto& readout = editor.valueReadout();
        const auto label = onWindow (labels[i]);
        // Two pixels to spare on each side, so that rounding and the soft edges of the painted
        // letters are covered too.
        EXPECT_TRUE (readout.getBounds().contains (label.expanded (2))) << readout.getBounds().toString() << " over the name at " << label.toString();

        // Opaque over the whole name: the window there is the plate's own drawing, with
        // nothing of the painted name showing through, crisp at twice the size too. (Whole
        // plates are drawn: a snapshot's own edge would cut its shapes.)
        for (const auto scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (scale);
            // The name's rectangle is moved into the readout's own coordinates and then scaled: a
            // name that begins 10 pixels into the plate begins at 20 in the double-size picture.
            // Both pictures start at the readout's corner, so one rectangle cuts the same part
            // from each.
            const auto inPlate = ((label - readout.getPosition()).toFloat() * scale).toNearestInt();
            const auto shown = editor.createComponentSnapshot (readout.getBounds(), true, scale).getClippedImage (inPlate);
            const auto plate = readout.createComponentSnapshot (readout.getLocalBounds(), true, scale).getClippedImage (inPlate);
            EXPECT_TRUE (samePixels (shown, plate));
            int textPixels = 0;
            for (int y = 0; y < plate.getHeight(); ++y)
                for (int x = 0; x < plate.getWidth(); ++x)
                    textPixels += plate.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
            // The number of pixels grows with the square of the scale, so at least 10 are asked
            // for at normal size and 40 at double size.
            EXPECT_GT (textPixels, 10 * scale * scale) << "the value is written there";
        }
        moveTo (outside);
    }
}

TEST_F (EditorOnScreen, FaderReadoutsStayOverTheirNamesAtOneHeightWhileDragged)
{
    std::vector<juce::Rectangle<int>> boxes;
    for (int f = 0; f < 2; ++f)
    {
        auto& fader = editor.fader (f);
        const auto start = centreOf (fader);
        moveTo (start);
        press (start);
        const auto first = editor.valueReadout().getBounds();
        for (const auto dy : { -120.0f, -60.0f, 40.0f, 150.0f })
        {
            dragTo (start.translated (0.0f, dy));
            // Only the vertical centre is compared, which leaves the plate free to change its
            // width with the text.
            EXPECT_EQ (editor.valueReadout().getBounds().getCentreY(), first.getCentreY()) << "dragged by " << dy;
            EXPECT_TRUE (editor.valueReadout().getBounds().contains (onWindow (hoa::layout::faderLabels[(size_t) f])));
        }
        EXPECT_NE (fader.getValue(), 0.0) << "the drag moved the fader";
        release (start.translated (0.0f, 150.0f));
        boxes.push_back (first);
        moveTo (outside);
    }
    // The faders themselves start at different heights, 26 and 33, yet their readouts have to line
    // up.
    EXPECT_EQ (boxes[0].getY(), boxes[1].getY());
    EXPECT_EQ (boxes[0].getHeight(), boxes[1].getHeight());
}

TEST_F (EditorOnScreen, BypassOnShowsThePowerSignUnlitAndGrey)
{
    // How much of the button is coloured, and how bright its brightest pixel is.
    const auto look = [this]
    {
        // With the mouse away from the button, no readout or hover state can change the picture.
        moveTo (outside);
        const auto shot = editor.createComponentSnapshot (editor.button (4).getBounds(), true, 1.0f);
        int coloured = 0;
        float brightest = 0.0f;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const auto p = shot.getPixelAt (x, y);
                // The brightness limit keeps out near-black pixels, whose saturation says little:
                // (10, 2, 2) has a saturation of 0.8 but a brightness of only 0.04.
                coloured += p.getSaturation() > 0.5f && p.getBrightness() > 0.3f ? 1 : 0;
                brightest = std::max (brightest, p.getBrightness());
            }
        return std::pair { coloured, brightest };
    };

    const auto [offColoured, offBrightest] = look();
    torka::test::setRealValue (processor.treeState, "bypassID", 1.0f);
    ASSERT_TRUE (pumpUntil ([this] { return editor.button (4).getToggleState(); }));
    const auto [onColoured, onBrightest] = look();

    EXPECT_GT (offColoured, 40) << "processing: the power sign is lit orange";
    EXPECT_EQ (onColoured, 0) << "bypassed: no colour left";
    EXPECT_LT (onBrightest, 0.6f * offBrightest) << "and clearly darker";
}

// A round trip to the X server (JUCE asks where the mouse is several times a second)
// can read a click into Xlib's queue, where a loop waiting on the connection never sees
// it: the click still works, with no mouse move after it to wake the loop.
TEST_F (EditorOnScreen, AClickReadAheadFromTheServerStillWorks)
{
    auto& bypass = editor.button (4);
    ASSERT_FALSE (bypass.getToggleState());
    // At rest: no drawing whose replies would wake the loop anyway.
    pumpMessages (1000);
    // If no event had been read ahead, the click would arrive in the ordinary way and the test
    // would prove nothing, so it stops here.
    ASSERT_GT (torka::test::sendClickReadAhead (*editor.getPeer(), centreOf (bypass).roundToInt()), 0) << "the click waits in the queue";
    EXPECT_TRUE (pumpUntil ([&] { return bypass.getToggleState(); }, 1000)) << "the click was not handled";
    EXPECT_EQ (real ("bypassID"), 1.0f);
    EXPECT_EQ (torka::test::eventsReadAhead(), 0);
}

TEST_F (EditorOnScreen, EachButtonSaysWhatItDoesWhenTheMouseRestsOnIt)
{
    struct Case { int button; const char* tip; };
    const Case cases[] = { { 0, "Undo" }, { 3, "Save preset as\xe2\x80\xa6" }, { 2, "Load preset\xe2\x80\xa6" }, { 1, "Delete preset" }, { 4, "Bypass" } };
    auto& tips = editor.tooltipWindow();

    for (const auto& c : cases)
    {
        // The ellipsis is written as its three UTF-8 bytes, so the text has to be decoded as UTF-8
        // to match what the window shows.
        const auto tip = juce::String::fromUTF8 (c.tip);
        SCOPED_TRACE (c.tip);
        moveTo (outside);
        ASSERT_TRUE (pumpUntil ([&] { return ! tips.isVisible(); }));
        // A tip that has just gone would be followed by the next at once: wait as a user would.
        pumpMessages (600);

        moveTo (centreOf (editor.button (c.button)).translated (2.0f, 1.0f));
        EXPECT_FALSE (tips.isVisible()) << "not at once";
        ASSERT_TRUE (pumpUntil ([&] { return tips.isVisible(); }, 3000));

        // In the window, and showing that text on the readout's plate.
        EXPECT_TRUE (editor.getLocalBounds().contains (tips.getBounds())) << tips.getBounds().toString();
        juce::Image expected (juce::Image::ARGB, tips.getWidth(), tips.getHeight(), true);
        {
            juce::Graphics g (expected);
            // The expected picture is drawn with the readout's own plate function at the tip's
            // actual size. Every pixel has to match, so text, font and background are checked
            // together.
            kestrel::gui::widgets::ValueReadout::drawPlate (g, tips.getLocalBounds(), tip, kestrel::gui::widgets::ValueReadout::plateFont());
        }
        EXPECT_TRUE (samePixels (tips.createComponentSnapshot (tips.getLocalBounds(), true, 1.0f), expected));
    }

    // The knobs and faders read out their values instead.
    moveTo (outside);
    ASSERT_TRUE (pumpUntil ([&] { return ! tips.isVisible(); }));
    pumpMessages (600);
    for (auto* control : std::initializer_list<juce::Component*> { &editor.knob (4), &editor.fader (1) })
    {
        moveTo (centreOf (*control));
        // Long enough for a tip to have appeared if the control had one.
        pumpMessages (1000);
        EXPECT_FALSE (tips.isVisible());
        EXPECT_TRUE (editor.valueReadout().isVisible());
    }
}

// The first font made in a process has JUCE read every installed font file, which the
// host's UI thread should not wait for while the window opens: text comes after the
// window's first paint, which holds every picture.
class EditorOpening : public EditorOnScreen
{
protected:
    // Replaces the setup that shows the window, so each test starts with an editor that was never
    // painted and has no probe in it. The inherited TearDown() still runs, and does nothing for a
    // window that was not put on the desktop.
    void SetUp() override {}

    // Light pixels in a component's own drawing: its text, here.
    static int lightPixels (juce::Component& c)
    {
        const auto shot = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        int light = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                if (const auto p = shot.getPixelAt (x, y); p.getAlpha() > 128 && p.getBrightness() > 0.8f)
                    ++light;
        return light;
    }
};

TEST_F (EditorOpening, TextWaitsUntilTheWindowHasBeenPainted)
{
    // Fonts are made once and kept for the whole process, so this can be tested only if nothing
    // before it has drawn text. The same holds for the next test.
    if (kestrel::gui_utils::Fonts::isLoaded() || hoa::gui::MenuBox::MenuLAF::isComboTypefaceFound())
        GTEST_SKIP() << "an earlier test in this process made the fonts";

    // Built and not yet painted, while its pictures arrive and its timer runs: making the
    // fonts now would stall a host that is about to paint the window.
    auto& cache = *kestrel::art::Cache::getInstance();
    // The background and a frame of each strip.
    ASSERT_TRUE (pumpUntil ([&] { return cache.numHeld() >= kestrel::art::numStrips + 1; })) << "the pictures arrive";
    // Time for the timer to tick with the pictures already there, which is when fonts made too
    // early would show up.
    pumpMessages (200);
    EXPECT_FALSE (kestrel::gui_utils::Fonts::isLoaded());
    EXPECT_FALSE (editor.presetBar().isShowingText());

    // Stands in for the window's first paint. Only after it may the fonts be made, which the wait
    // that follows leaves time for.
    editor.createComponentSnapshot (editor.getLocalBounds());
    ASSERT_TRUE (pumpUntil ([this] { return ! editor.isWaitingForArt(); }));
    EXPECT_TRUE (kestrel::gui_utils::Fonts::isLoaded());
    EXPECT_TRUE (editor.presetBar().isShowingText());
}

TEST_F (EditorOpening, TextComesAfterTheFirstPaint)
{
    if (kestrel::gui_utils::Fonts::isLoaded() || hoa::gui::MenuBox::MenuLAF::isComboTypefaceFound())
        GTEST_SKIP() << "an earlier test in this process made the fonts";

    auto& box = editor.presetBar().getPresetBox();
    // Puts a name in the box without telling its listeners, so no preset is loaded and there is
    // still some text whose absence can be seen.
    box.setText ("Heat Wave", juce::dontSendNotification);
    auto& heat = editor.knob (2);

    // The window is up and painted whole, before any message has run: no text yet, and a
    // hover waits for it.
    editor.addToDesktop (0);
    editor.setVisible (true);
    // A snapshot paints at once, inside this call. No message is delivered between showing the
    // window and the checks below, so they see the state straight after the first paint.
    editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_FALSE (heat.isWaitingForArt());
    EXPECT_FALSE (editor.presetBar().isShowingText());
    EXPECT_EQ (lightPixels (box), 0) << "the preset's name is not drawn in a fallback font";
    // This is the only mouse event of the test. The readout expected at the end must come from the
    // editor finding the mouse still over the knob once the font is there.
    moveTo (centreOf (heat));
    EXPECT_FALSE (editor.valueReadout().isVisible());
    EXPECT_FALSE (kestrel::gui_utils::Fonts::isLoaded());

    ASSERT_TRUE (pumpUntil ([this] { return ! editor.isWaitingForArt(); }));
    EXPECT_TRUE (kestrel::gui_utils::Fonts::isLoaded());
    EXPECT_TRUE (editor.presetBar().isShowingText());
    EXPECT_GT (lightPixels (box), 50) << "the preset's name";
    const auto expected = kestrel::gui::widgets::ValueReadout::textFor (*hoa::parameters::find ("clipDrive1ID"), real ("clipDrive1ID")).toStdString();
    EXPECT_TRUE (pumpUntil ([&] { return readoutText() == expected; }, 1000)) << "the hover's readout, once the font is there: " << readoutText();
}
