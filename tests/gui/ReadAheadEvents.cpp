// SPDX-License-Identifier: GPL-3.0-or-later
// Kept apart from the tests: the X headers' macros clash with theirs.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ReadAheadEvents.h"

namespace torka::test
{
int sendClickReadAhead (juce::ComponentPeer& peer, juce::Point<int> at)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    const auto onScreen = peer.localToGlobal (at.toFloat()).roundToInt();

    // Held over both sends, the sync and the count, so that no other thread using this display
    // connection can take the click out of the queue in between.
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent e {};
        e.xbutton.type = type;
        e.xbutton.display = display;
        e.xbutton.window = window;
        e.xbutton.root = x->xRootWindow (display, x->xDefaultScreen (display));
        e.xbutton.x = at.x;
        e.xbutton.y = at.y;
        e.xbutton.x_root = onScreen.x;
        e.xbutton.y_root = onScreen.y;
        e.xbutton.button = Button1;
        // X reports the buttons as they were just before the event: none down at the press, the
        // left one down at the release.
        e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        e.xbutton.same_screen = True;
        x->xSendEvent (display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    // False keeps the events that the round trip reads; True would throw the queue away, and the
    // click with it.
    x->xSync (display, False);
    // QueuedAlready counts without reading from the connection, so the count itself changes
    // nothing.
    return x->xEventsQueued (display, QueuedAlready);
}
int eventsReadAhead()
{
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    return juce::X11Symbols::getInstance()->xEventsQueued (juce::XWindowSystem::getInstance()->getDisplay(), QueuedAlready);
}
} // namespace torka::test
