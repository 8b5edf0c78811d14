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
// A program a test starts (a JACK server, a host, a recorder), in a process group of its
// own, so that the test stops exactly what it started, by its ID, and all of it: a
// program started through strace ends together with strace.
class ChildProcess
{
public:
    using Environment = std::vector<std::pair<juce::String, juce::String>>; // an empty value unsets

    struct Result
    {
        bool succeeded = false;
        juce::String output;
    };

    static bool isOnPath (const juce::String& program)
    {
        for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            if (juce::File (dir).getChildFile (program).existsAsFile())
                return true;
        return false;
    }

    // Starts the program with its output (and errors) appended to log; with input, its
    // standard input is a pipe that write() feeds. Null if it could not be started.
    static std::unique_ptr<ChildProcess> start (const juce::StringArray& command, const Environment& environment,
                                                const juce::File& log, bool withInput = false)
    {
        std::unique_ptr<ChildProcess> child (new ChildProcess());
        int input[2] = { -1, -1 };
        if (withInput && pipe2 (input, O_CLOEXEC) != 0)
            return {};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        if (withInput)
        {
            posix_spawn_file_actions_adddup2 (&actions, input[0], STDIN_FILENO);
            posix_spawn_file_actions_addclose (&actions, input[1]);
        }
        else
        {
            posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        const auto logPath = log.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);

        std::vector<std::string> args, env;
        for (const auto& a : command)
            args.push_back (a.toStdString());
        for (auto** e = environ; *e != nullptr; ++e)
        {
            const juce::String entry (*e);
            const auto overridden = std::any_of (environment.begin(), environment.end(),
                                                 [&] (const auto& kv) { return entry.startsWith (kv.first + "="); });
            if (! overridden)
                env.push_back (*e);
        }
        for (const auto& [key, value] : environment)
            if (value.isNotEmpty())
                env.push_back ((key + "=" + value).toStdString());

        const auto argv = pointersTo (args);
        const auto envp = pointersTo (env);
        const auto spawned = posix_spawnp (&child->pid, args[0].c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);

        if (withInput)
        {
            close (input[0]);
            child->input = input[1];
        }
        if (spawned != 0)
            return {};
        return child;
    }

    // Runs the program to its end (at most timeoutMs), with what it printed.
    static Result run (const juce::StringArray& command, const Environment& environment, const juce::File& log, int timeoutMs = 30000)
    {
        const juce::TemporaryFile output;
        auto child = start (command, environment, output.getFile());
        Result result;
        if (child != nullptr)
            result.succeeded = child->waitForExit (timeoutMs) && child->exitCode == 0;
        result.output = output.getFile().loadFileAsString();
        log.appendText ("$ " + command.joinIntoString (" ") + "\n" + result.output);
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

    int exitCode = -1;

private:
    ChildProcess() = default;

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
