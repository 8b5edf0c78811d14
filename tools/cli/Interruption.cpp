// SPDX-License-Identifier: GPL-3.0-or-later
#include "Interruption.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <unistd.h>

namespace torka::cli::interruption
{
namespace
{
    constexpr int stopping[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE };

    std::atomic<int> firstSignal { 0 };
    std::atomic<bool> workDone { false };
    std::atomic<bool> outputDone { false };
    static_assert (std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");
    static_assert (std::atomic<bool>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

    // Said at once, from the handler itself: write() is safe there, and the texts exist
    // before any signal can come.
    struct Message
    {
        const char* text;
        size_t length;
    };

    template <size_t n>
    constexpr Message message (const char (&text)[n]) { return { text, n - 1 }; }

    Message stoppingMessage (int number)
    {
        switch (number)
        {
            case SIGINT:  return message ("torka: SIGINT: stopping, removing what is half-written\n");
            case SIGTERM: return message ("torka: SIGTERM: stopping, removing what is half-written\n");
            case SIGHUP:  return message ("torka: SIGHUP: stopping, removing what is half-written\n");
            case SIGQUIT: return message ("torka: SIGQUIT: stopping, removing what is half-written\n");
            default:      return message ("torka: SIGPIPE: stopping, removing what is half-written\n");
        }
    }

    Message stoppedMessage (int number)
    {
        switch (number)
        {
            case SIGINT:  return message ("torka: stopped; nothing half-written is left (SIGINT)\n");
            case SIGTERM: return message ("torka: stopped; nothing half-written is left (SIGTERM)\n");
            case SIGHUP:  return message ("torka: stopped; nothing half-written is left (SIGHUP)\n");
            case SIGQUIT: return message ("torka: stopped; nothing half-written is left (SIGQUIT)\n");
            default:      return message ("torka: stopped; nothing half-written is left (SIGPIPE)\n");
        }
    }

    Message afterOutputMessage (int number)
    {
        switch (number)
        {
            case SIGINT:  return message ("torka: SIGINT came after the output was written whole; it stays\n");
            case SIGTERM: return message ("torka: SIGTERM came after the output was written whole; it stays\n");
            case SIGHUP:  return message ("torka: SIGHUP came after the output was written whole; it stays\n");
            case SIGQUIT: return message ("torka: SIGQUIT came after the output was written whole; it stays\n");
            default:      return message ("torka: SIGPIPE came after the output was written whole; it stays\n");
        }
    }

    void onSignal (int number)
    {
        // Only the first counts: a second Ctrl-C while the first is being handled must not
        // change the exit status, nor end the process before its temporary files are gone.
        auto none = 0;
        if (! firstSignal.compare_exchange_strong (none, number, std::memory_order_relaxed))
            return;
        const auto savedErrno = errno;

        // Nothing is left to stop: the output is in place, and the command succeeded. Before
        // the end, main says so.
        if (outputDone.load (std::memory_order_seq_cst))
        {
            if (workDone.load (std::memory_order_seq_cst))
            {
                const auto said = afterOutputMessage (number);
                [[maybe_unused]] const auto written = write (STDERR_FILENO, said.text, said.length);
                _exit (0);
            }
            errno = savedErrno;
            return;
        }

        const auto said = stoppingMessage (number);
        [[maybe_unused]] const auto written = write (STDERR_FILENO, said.text, said.length);

        // Once the work is done and its files are in place, nothing is left to clean up,
        // but the exit (destructors, the C library) still takes a moment: the signal ends
        // the process here, with its own status, rather than letting it exit with 0.
        if (workDone.load (std::memory_order_seq_cst))
        {
            const auto stopped = stoppedMessage (number);
            [[maybe_unused]] const auto also = write (STDERR_FILENO, stopped.text, stopped.length);
            _exit (128 + number);
        }
        errno = savedErrno;
    }
} // namespace

void install()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    for (const auto number : stopping)
        sigaddset (&action.sa_mask, number);
    // Writes and waits interrupted by a signal carry on: the work itself looks at the flag.
    action.sa_flags = SA_RESTART;

    for (const auto number : stopping)
    {
        // SIGHUP ignored is nohup's request to outlive the terminal, SIGPIPE ignored a
        // parent's choice to see write errors instead: both are kept. A shell script's
        // `torka ... &` starts with SIGINT and SIGQUIT ignored, yet `kill -INT` must stop
        // it, as it stops sox or ffmpeg: those are always caught.
        struct sigaction previous {};
        const auto keepIgnored = number == SIGHUP || number == SIGPIPE;
        if (keepIgnored && sigaction (number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction (number, &action, nullptr);
    }

    // Whatever mask torka was started with, these reach it.
    sigset_t set;
    sigemptyset (&set);
    for (const auto number : stopping)
        sigaddset (&set, number);
    pthread_sigmask (SIG_UNBLOCK, &set, nullptr);
}

void workIsDone() noexcept
{
    workDone.store (true, std::memory_order_seq_cst);
}

void outputIsWritten() noexcept
{
    outputDone.store (true, std::memory_order_seq_cst);
}

bool outputWritten() noexcept
{
    return outputDone.load (std::memory_order_seq_cst);
}

bool requested() noexcept
{
    return firstSignal.load (std::memory_order_relaxed) != 0;
}

int signalNumber() noexcept
{
    return firstSignal.load (std::memory_order_relaxed);
}

int exitStatus() noexcept
{
    const auto number = signalNumber();
    return number != 0 && ! outputWritten() ? 128 + number : 0;
}

const char* signalName (int number) noexcept
{
    switch (number)
    {
        case SIGINT:  return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP:  return "SIGHUP";
        case SIGQUIT: return "SIGQUIT";
        case SIGPIPE: return "SIGPIPE";
        default:      return "a signal";
    }
}
} // namespace torka::cli::interruption
