// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Counts allocations and pthread locks on the thread that holds a Counting scope. The
// allocation functions and the locking calls are replaced in the executable that links
// Counting.cpp, for its own code and for every library and plug-in it loads.

#include <atomic>

namespace torka::test
{
extern std::atomic<int> allocations;
extern std::atomic<int> locks;

// Zeroes the counters and counts, on this thread, until it ends.
struct Counting
{
    Counting();
    ~Counting();
    Counting (const Counting&) = delete;
    Counting& operator= (const Counting&) = delete;
};
} // namespace torka::test
