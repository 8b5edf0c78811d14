// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torka::test
{
// Has the X server send a left click at `at` (window pixels) to JUCE's window, then makes
// a round trip on JUCE's own connection, as a mouse position asked would, which reads the
// click into Xlib's queue: nothing more arrives on the connection for a loop to wake on.
// Returns how many events wait in that queue afterwards.
int sendClickReadAhead (juce::ComponentPeer&, juce::Point<int> at);
// How many events wait in Xlib's queue of JUCE's connection.
int eventsReadAhead();
} // namespace torka::test
