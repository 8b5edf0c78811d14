// SPDX-License-Identifier: GPL-3.0-or-later
// TORKA.clap's editor in a window of the test's own on a real X server (Xvfb), as a CLAP
// host embeds it: created, scaled, shown, hidden and destroyed again and again, driven
// by the host's timer on the host's thread. A drag and a click through the X server's
// test input reach the host as parameter events inside gestures.

#include "ClapHost.h"
#include "TestSupport.h"

#include <clap/ext/gui.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

// Last: Xlib's macros (None, True, Bool) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
using torka::test::ClapHost;

constexpr int editorWidth = 793, editorHeight = 520;

class ClapEditor : public ::testing::Test
{
protected:
    // The editor reaches the preset folder in the user's documents.
    torka::test::ScopedTemporaryHome home;

    void SetUp() override
    {
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "no X display (run under tests/support/with-xvfb.sh)";
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1800, 1200, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);
        host = std::make_unique<ClapHost> (TORKA_CLAP);
        ASSERT_TRUE (host->loaded()) << host->error;
        gui = static_cast<const clap_plugin_gui_t*> (host->plugin->get_extension (host->plugin, CLAP_EXT_GUI));
        ASSERT_NE (gui, nullptr);
    }

    void TearDown() override
    {
        host.reset();
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
    }

    // The host's main loop for a while: its timers fire every 16 ms.
    void runFor (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            host->idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (16));
        }
    }

    // The windows inside the host's window, with their sizes and whether they show.
    struct Child
    {
        Window window;
        int width, height;
        bool mapped;
    };
    std::vector<Child> children()
    {
        XSync (display, False);
        Window root = 0, parentOfParent = 0, *list = nullptr;
        unsigned int n = 0;
        std::vector<Child> result;
        if (XQueryTree (display, parent, &root, &parentOfParent, &list, &n) == 0)
            return result;
        for (unsigned int i = 0; i < n; ++i)
        {
            XWindowAttributes a {};
            XGetWindowAttributes (display, list[i], &a);
            result.push_back ({ list[i], a.width, a.height, a.map_state == IsViewable });
        }
        if (list != nullptr)
            XFree (list);
        return result;
    }

    void open (double scale)
    {
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        ASSERT_TRUE (gui->create (host->plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE (gui->set_scale (host->plugin, scale));
        EXPECT_FALSE (gui->can_resize (host->plugin));
        clap_gui_resize_hints_t hints { true, true, true, 1, 1 };
        EXPECT_TRUE (gui->get_resize_hints (host->plugin, &hints));
        EXPECT_FALSE (hints.can_resize_horizontally || hints.can_resize_vertically || hints.preserve_aspect_ratio);
        EXPECT_FALSE (gui->get_resize_hints (host->plugin, nullptr));
        ASSERT_TRUE (gui->set_parent (host->plugin, &window));
        ASSERT_TRUE (gui->show (host->plugin));
        runFor (300);
    }

    // Through the X server's test input, as a user's mouse: press at (x, y) in the
    // host's window, move by (dx, dy) in steps, release.
    void drag (int x, int y, int dx, int dy)
    {
        int rootX = 0, rootY = 0;
        Window unused = 0;
        XTranslateCoordinates (display, parent, DefaultRootWindow (display), x, y, &rootX, &rootY, &unused);
        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
        XFlush (display);
        runFor (100);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        runFor (100);
        for (int step = 1; step <= 10; ++step)
        {
            XTestFakeMotionEvent (display, -1, rootX + dx * step / 10, rootY + dy * step / 10, CurrentTime);
            XFlush (display);
            runFor (30);
        }
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        runFor (200);
    }

    Display* display = nullptr;
    Window parent = 0;
    std::unique_ptr<ClapHost> host;
    const clap_plugin_gui_t* gui = nullptr;
};

TEST_F (ClapEditor, EmbedsInTheHostsX11WindowOnly)
{
    EXPECT_TRUE (gui->is_api_supported (host->plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (host->plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (host->plugin, CLAP_WINDOW_API_WAYLAND, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (host->plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);
    EXPECT_FALSE (gui->create (host->plugin, CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE (gui->create (host->plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_TRUE (children().empty());
}

// At each scale, the editor fills a window of that size inside the host's, shows and
// hides with it, and leaves nothing behind when destroyed; the host's timer stops too.
TEST_F (ClapEditor, OpensAtTheHostsScaleAgainAndAgain)
{
    for (const double scale : { 1.0, 1.5, 2.0, 1.0 })
    {
        SCOPED_TRACE (scale);
        open (scale);
        uint32_t w = 0, h = 0;
        ASSERT_TRUE (gui->get_size (host->plugin, &w, &h));
        EXPECT_EQ (w, (uint32_t) std::lround (editorWidth * scale));
        EXPECT_EQ (h, (uint32_t) std::lround (editorHeight * scale));
        EXPECT_TRUE (gui->set_size (host->plugin, w, h));
        EXPECT_FALSE (gui->set_size (host->plugin, w + 10, h)) << "one size only";
        EXPECT_EQ (host->timers.size(), 1u);

        auto inside = children();
        ASSERT_EQ (inside.size(), 1u);
        EXPECT_EQ (inside[0].width, (int) w);
        EXPECT_EQ (inside[0].height, (int) h);
        EXPECT_TRUE (inside[0].mapped);

        ASSERT_TRUE (gui->hide (host->plugin));
        runFor (100);
        inside = children();
        ASSERT_EQ (inside.size(), 1u);
        EXPECT_FALSE (inside[0].mapped);
        ASSERT_TRUE (gui->show (host->plugin));
        runFor (100);
        EXPECT_TRUE (children().at (0).mapped);

        gui->destroy (host->plugin);
        runFor (50);
        EXPECT_TRUE (children().empty());
        EXPECT_TRUE (host->timers.empty());
    }
}

// A host that never gives a scale gets the editor at the desktop's (here GTK's GDK_SCALE,
// as a user sets it for a scaled session); a scale the host gives later replaces it.
TEST_F (ClapEditor, WithoutTheHostsScaleTakesTheDesktops)
{
    struct Case { const char* gdkScale; double scale; };
    for (const auto& c : { Case { nullptr, 1.0 }, Case { "2", 2.0 }, Case { "3", 3.0 } })
    {
        SCOPED_TRACE (c.gdkScale != nullptr ? c.gdkScale : "GDK_SCALE unset");
        torka::test::ScopedEnvironment gdkScale ("GDK_SCALE", c.gdkScale);
        ASSERT_TRUE (gui->create (host->plugin, CLAP_WINDOW_API_X11, false));
        uint32_t w = 0, h = 0;
        ASSERT_TRUE (gui->get_size (host->plugin, &w, &h));
        EXPECT_EQ (w, (uint32_t) std::lround (editorWidth * c.scale));
        EXPECT_EQ (h, (uint32_t) std::lround (editorHeight * c.scale));

        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        ASSERT_TRUE (gui->set_parent (host->plugin, &window));
        ASSERT_TRUE (gui->show (host->plugin));
        runFor (200);
        auto inside = children();
        ASSERT_EQ (inside.size(), 1u);
        EXPECT_EQ (inside[0].width, (int) w);
        EXPECT_EQ (inside[0].height, (int) h);

        EXPECT_TRUE (gui->set_scale (host->plugin, 1.5));
        runFor (100);
        ASSERT_TRUE (gui->get_size (host->plugin, &w, &h));
        EXPECT_EQ (w, (uint32_t) std::lround (editorWidth * 1.5));
        inside = children();
        ASSERT_EQ (inside.size(), 1u);
        EXPECT_EQ (inside[0].width, (int) w);
        gui->destroy (host->plugin);
        runFor (50);
    }
}

// A host that destroys the plug-in with its editor open: the editor goes with it, and
// the display stays usable for the host.
TEST_F (ClapEditor, GoesWithAPluginDestroyedWhileItIsOpen)
{
    open (1.0);
    ASSERT_EQ (children().size(), 1u);
    host.reset();
    EXPECT_TRUE (children().empty());

    auto* another = XOpenDisplay (nullptr);
    EXPECT_NE (another, nullptr) << "the X server is still there";
    if (another != nullptr)
        XCloseDisplay (another);

    host = std::make_unique<ClapHost> (TORKA_CLAP);
    gui = static_cast<const clap_plugin_gui_t*> (host->plugin->get_extension (host->plugin, CLAP_EXT_GUI));
    open (1.0);
    EXPECT_EQ (children().size(), 1u);
    gui->destroy (host->plugin);
}

// A knob dragged and the bypass button clicked in the editor reach the host as values
// between a gesture's begin and end, and the plug-in's values follow.
TEST_F (ClapEditor, ChangesInTheEditorReachTheHostInsideGestures)
{
    open (1.0);
    host->outEvents.clear();

    // The Heat knob's middle, then the bypass button's, in window pixels (the design
    // grid is 2048 x 1343).
    drag (520 * editorWidth / 2048, 424 * editorHeight / 1343, 0, -60);
    drag (1944 * editorWidth / 2048, 73 * editorHeight / 1343, 0, 0);
    host->flush (nullptr, 0);

    constexpr clap_id heat = 7, bypass = 8;
    for (const clap_id id : { heat, bypass })
    {
        SCOPED_TRACE (id);
        std::vector<uint16_t> types;
        for (const auto& e : host->outEvents)
            if (e.id == id)
                types.push_back (e.type);
        ASSERT_GE (types.size(), 3u);
        EXPECT_EQ (types.front(), CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ (types.back(), CLAP_EVENT_PARAM_GESTURE_END);
        EXPECT_NE (std::find (types.begin(), types.end(), CLAP_EVENT_PARAM_VALUE), types.end());
    }
    EXPECT_GT (host->value (heat), 0.0);
    EXPECT_EQ (host->value (bypass), 1.0);
    EXPECT_GE (host->flushRequests.load(), 1) << "no audio runs: the plug-in asked for a flush";

    // The last value sent is the plug-in's own.
    double lastHeat = -1.0;
    for (const auto& e : host->outEvents)
        if (e.id == heat && e.type == CLAP_EVENT_PARAM_VALUE)
            lastHeat = e.value;
    EXPECT_EQ (lastHeat, host->value (heat));
    gui->destroy (host->plugin);
}

// A state the host loads while the editor is open: the preset bar names the preset its
// values came from, and the plug-in's state keeps that name for the host's next save.
TEST_F (ClapEditor, ARestoredStateIsNamedByThePresetBar)
{
    const auto nameIn = [] (const std::vector<char>& state)
    {
        return juce::ValueTree::readFromData (state.data(), state.size()).getChildWithName ("Variables")["currentPreset"].toString();
    };
    // HOT TAPE's values, set by the host, then the same with Ignite turned.
    constexpr clap_id weight = 2, ignite = 3, air = 6, heat = 7;
    const auto event = [] (clap_id id, double value) { return torka::test::clapParamEvent (0, id, value); };
    const clap_event_param_value_t hotTape[] = { event (weight, 49.45), event (air, 3.35), event (heat, 24.77) };
    host->flush (hotTape, 3);
    const auto hotTapeState = host->save();
    ASSERT_EQ (nameIn (hotTapeState), "");

    open (1.0);
    const auto restore = [&] (const std::vector<char>& state)
    {
        EXPECT_TRUE (host->load (state));
        runFor (200);
        return nameIn (host->save());
    };
    EXPECT_EQ (restore (hotTapeState), "HOT TAPE");

    // Saved with Ignite turned since: the state still names HOT TAPE, its values no longer.
    const auto turnedEvent = event (ignite, 50.0);
    host->flush (&turnedEvent, 1);
    const auto turned = host->save();
    ASSERT_EQ (nameIn (turned), "HOT TAPE");
    EXPECT_EQ (restore (hotTapeState), "HOT TAPE");
    EXPECT_EQ (restore (turned), "");
    gui->destroy (host->plugin);
}

// Without the host's timer the editor could not run on the host's thread: it says no.
TEST (ClapEditorWithoutTimers, IsRefusedAndLogged)
{
    ClapHost host (TORKA_CLAP, false);
    ASSERT_TRUE (host.loaded()) << host.error;
    const auto* gui = static_cast<const clap_plugin_gui_t*> (host.plugin->get_extension (host.plugin, CLAP_EXT_GUI));
    ASSERT_NE (gui, nullptr);
    EXPECT_FALSE (gui->create (host.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE (host.loggedSomethingWith ("timer-support"));
}
} // namespace
