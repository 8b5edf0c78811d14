// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace torka::test
{
// A program a test starts (torka, a JACK server, a host, a recorder), in a process group
// of its own, so that the test stops exactly what it started, by its ID, and all of it:
// a program started through strace ends together with strace. Ctrl-C, SIGTERM, SIGHUP,
// SIGQUIT and SIGPIPE are at their defaults in it, whatever the test's own shell ignores.
class ChildProcess
{
public:
    using Environment = std::vector<std::pair<juce::String, juce::String>>; // an empty value unsets

    // What a host that is not built with a sanitizer needs to load a plug-in that is (the
    // sanitizer's runtime first, and no LeakSanitizer, which the host's own leaks would
    // stop): TORKA_SANITIZER_PRELOAD, where the build defines it, else nothing.
    static Environment forUninstrumentedHost()
    {
        Environment env;
#ifdef TORKA_SANITIZER_PRELOAD
        const auto asan = juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
        env.push_back ({ "LD_PRELOAD", TORKA_SANITIZER_PRELOAD });
        env.push_back ({ "ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "detect_leaks=0" });
#endif
        return env;
    }

    struct Options
    {
        Environment environment;
        juce::File output;           // standard output, appended; standard error too, unless:
        juce::File errors;           // standard error, appended, when given
        juce::File workingDirectory; // when given
        bool withInput = false;      // standard input a pipe that write() feeds
    };

    struct Result
    {
        int exitCode = -1; // -1: it could not start, did not end in time, or a signal ended it
        juce::String output, errors;
        bool succeeded() const { return exitCode == 0; }
    };

    static bool isOnPath (const juce::String& program)
    {
        for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            if (juce::File (dir).getChildFile (program).existsAsFile())
                return true;
        return false;
    }

    // Null if the program could not be started.
    static std::unique_ptr<ChildProcess> start (const juce::StringArray& command, const Options& options)
    {
        std::unique_ptr<ChildProcess> child (new ChildProcess());
        int input[2] = { -1, -1 };
        if (options.withInput && pipe2 (input, O_CLOEXEC) != 0)
            return {};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        if (options.withInput)
            posix_spawn_file_actions_adddup2 (&actions, input[0], STDIN_FILENO);
        else
            posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        const auto output = pathOf (options.output), errors = pathOf (options.errors), cwd = pathOf (options.workingDirectory);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (errors != "/dev/null")
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        else
            posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        if (options.workingDirectory != juce::File())
            posix_spawn_file_actions_addchdir_np (&actions, cwd.c_str());

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t defaults, none;
        sigemptyset (&defaults);
        sigaddset (&defaults, SIGINT);
        sigaddset (&defaults, SIGTERM);
        sigaddset (&defaults, SIGHUP);
        sigaddset (&defaults, SIGQUIT);
        sigaddset (&defaults, SIGPIPE);
        sigemptyset (&none);
        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setpgroup (&attributes, 0);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        std::vector<std::string> args, env;
        for (const auto& a : command)
            args.push_back (a.toStdString());
        for (auto** e = environ; *e != nullptr; ++e)
        {
            const juce::String entry (*e);
            const auto overridden = std::any_of (options.environment.begin(), options.environment.end(),
                                                 [&] (const auto& kv) { return entry.startsWith (kv.first + "="); });
            if (! overridden)
                env.push_back (*e);
        }
        for (const auto& [key, value] : options.environment)
            if (value.isNotEmpty())
                env.push_back ((key + "=" + value).toStdString());

        const auto argv = pointersTo (args);
        const auto envp = pointersTo (env);
        const auto spawned = posix_spawnp (&child->pid, args[0].c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);

        if (options.withInput)
        {
            close (input[0]);
            child->input = input[1];
        }
        if (spawned != 0)
            return {};
        return child;
    }

    // Runs the program to its end (at most timeoutMs), with what it printed.
    static Result run (const juce::StringArray& command, Options options, int timeoutMs = 30000)
    {
        const juce::TemporaryFile output, errors;
        options.output = output.getFile();
        options.errors = errors.getFile();
        options.withInput = false;

        Result result;
        if (auto child = start (command, options); child != nullptr && child->waitForExit (timeoutMs))
            result.exitCode = child->exitCode;
        result.output = output.getFile().loadFileAsString();
        result.errors = errors.getFile().loadFileAsString();
        return result;
    }

    ~ChildProcess()
    {
        // Asked nicely first (end of input, then SIGTERM), then told.
        closeInput();
        if (waitForExit (3000))
            return;
        kill (-pid, SIGTERM);
        if (! waitForExit (3000))
        {
            kill (-pid, SIGKILL);
            waitForExit (3000);
        }
    }

    // Sends a signal to the program itself (not the rest of its group).
    void signal (int number) { kill (pid, number); }

    void write (const juce::String& text)
    {
        if (input >= 0)
            [[maybe_unused]] const auto written = ::write (input, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void closeInput()
    {
        if (input >= 0)
            close (input);
        input = -1;
    }

    bool waitForExit (int timeoutMs)
    {
        for (int waited = 0; ! exited; waited += 10)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
                break;
            }
            if (waited >= timeoutMs)
                return false;
            juce::Thread::sleep (10);
        }
        return true;
    }

    int exitCode = -1; // once ended: -1 when a signal ended it

private:
    ChildProcess() = default;

    static std::string pathOf (const juce::File& file)
    {
        return file == juce::File() ? std::string ("/dev/null") : file.getFullPathName().toStdString();
    }

    static std::vector<char*> pointersTo (std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;
        for (auto& s : strings)
            pointers.push_back (s.data());
        pointers.push_back (nullptr);
        return pointers;
    }

    pid_t pid = -1;
    int input = -1;
    bool exited = false;
};
} // namespace torka::test
