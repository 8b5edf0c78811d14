// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Signals that ask torka to stop: Ctrl-C (SIGINT), SIGTERM, SIGHUP (the terminal closed,
// an ssh session dropped), SIGQUIT (Ctrl-\) and SIGPIPE (a reader such as `head` went
// away). The handler only records the first signal to arrive, in a lock-free atomic (the
// one thing a handler may safely do, on whichever thread it runs); every later signal,
// however soon, finds it recorded and changes nothing. The work checks the flag between
// blocks, stops, and removes its temporary files on the way out; only then does the
// command exit, with 128 + the first signal's number, as a shell expects. The handler
// also says at once, with write(), that it is stopping.
//
// Two different signals that both arrive before the process gets a core are seen at
// once, and the kernel hands over the lower-numbered first: "first" is the first torka
// sees.
namespace torka::cli::interruption
{
// Catches those signals. SIGHUP and SIGPIPE ignored when torka started (nohup, a parent
// that wants write errors) stay ignored; SIGINT and SIGQUIT are caught even then (a
// script's background job starts with them ignored, and is still stopped by kill -INT).
// Call it first in main, before any thread exists.
void install();

// Says that every file is written or removed: a signal from now on ends the process at
// once with 128 + its number (main checks requested() after calling this, so a signal
// that came just before is not missed either).
void workIsDone() noexcept;

// Says that the command's output is written whole and in place. A signal from now on
// changes nothing: torka says the output stays and exits with 0, the truth about it.
void outputIsWritten() noexcept;

// True once outputIsWritten() was called.
bool outputWritten() noexcept;

// True once a caught signal has arrived; safe from any thread.
bool requested() noexcept;

// The first signal that arrived; 0 when none did.
int signalNumber() noexcept;

// 128 + the number of the first signal that arrived; 0 when none did, or when the output
// was written whole before it came.
int exitStatus() noexcept;

// The signal's name ("SIGINT"), for messages.
const char* signalName (int number) noexcept;
} // namespace torka::cli::interruption
