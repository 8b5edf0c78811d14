// SPDX-License-Identifier: GPL-3.0-or-later
#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace torka::cli
{
// Spreads numbered jobs over a pool of threads and works out a default thread count. Workers draw
// indices from the atomic next and, once it reaches count, lower running under the mutex. The
// caller polls whileWaiting until running is zero, then joins the pool.
void runInParallel (int count, int threads, const std::function<void (int)>& work,
                    const std::function<void()>& whileWaiting, int pollMs)
{
    std::atomic<int> next { 0 };
    std::mutex mutex;
    std::condition_variable finished;
    int running = std::clamp (threads, 1, std::max (1, count));

    std::vector<std::thread> pool;
    // Counts with its own t, because workers already started may be lowering running.
    for (int t = running; --t >= 0;)
        pool.emplace_back ([&]
        {
            for (int i; (i = next.fetch_add (1)) < count;)
                work (i);

            const std::lock_guard<std::mutex> lock (mutex);
            --running;
            finished.notify_one();
        });

    {
        std::unique_lock<std::mutex> lock (mutex);
        while (running > 0)
        {
            finished.wait_for (lock, std::chrono::milliseconds (pollMs));
            if (whileWaiting != nullptr && running > 0)
            {
                // Unlocked during the callback, so a finishing worker need not wait for it to end.
                lock.unlock();
                whileWaiting();
                lock.lock();
            }
        }
    }

    for (auto& thread : pool)
        thread.join();
    if (whileWaiting != nullptr)
        whileWaiting();
}

int defaultThreads()
{
    // The cores this process may run on (taskset, a cluster's CPU set), not all the machine's.
    cpu_set_t cores;
    // A cluster's share of 4 cores gives 4 here, whatever the machine has.
    if (sched_getaffinity (0, sizeof (cores), &cores) == 0)
        return std::max (1, CPU_COUNT (&cores));
    return (int) std::max (1u, std::thread::hardware_concurrency());
}
} // namespace torka::cli
