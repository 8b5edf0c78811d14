#pragma once

// Ctrl-C and SIGTERM during long work. The handler only sets a flag (the one thing a
// signal handler may safely do); the work checks it between blocks, stops, lets its
// temporary files be removed on the way out, and the command exits with 128 + the
// signal's number, as a shell expects. A second signal ends the process at once.
namespace torka::cli::interruption
{
// Catches SIGINT and SIGTERM, unless they were ignored when torka started (a job started
// in the background of a shell ignores Ctrl-C, and keeps doing so).
void install();

// True once a caught signal has arrived; safe from any thread.
bool requested() noexcept;

// 128 + the number of the signal that arrived; 0 when none did.
int exitStatus() noexcept;
} // namespace torka::cli::interruption
