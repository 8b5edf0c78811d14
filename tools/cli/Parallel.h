// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace torka::cli
{
// Runs work (i) for every i in 0...count-1 on up to `threads` threads, each taking the
// next index as it comes free. Meanwhile the calling thread runs whileWaiting about every
// pollMs, and once more when all is done, so it alone can talk to the terminal.
void runInParallel (int count, int threads, const std::function<void (int)>& work,
                    const std::function<void()>& whileWaiting = {}, int pollMs = 100);

// The threads to use when none are asked for: one per core.
int defaultThreads();
} // namespace torka::cli
