#include "Interruption.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace torka::cli::interruption
{
namespace
{
    std::atomic<int> caughtSignal { 0 };
    static_assert (std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

    void onSignal (int number)
    {
        caughtSignal.store (number, std::memory_order_relaxed);
    }
} // namespace

void install()
{
    for (const auto number : { SIGINT, SIGTERM })
    {
        struct sigaction previous {};
        if (sigaction (number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;

        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = (int) SA_RESETHAND; // the second signal gets the default: the process ends
        sigaction (number, &action, nullptr);
    }
}

bool requested() noexcept
{
    return caughtSignal.load (std::memory_order_relaxed) != 0;
}

int exitStatus() noexcept
{
    const auto number = caughtSignal.load (std::memory_order_relaxed);
    return number != 0 ? 128 + number : 0;
}
} // namespace torka::cli::interruption
