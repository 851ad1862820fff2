/*
 * Starts a program with posix_spawn and waits for it up to a deadline. The child's stdout is
 * opened on the given file, its stderr optionally on /dev/null, and SIGPIPE is set back to its
 * default in it. The parent polls waitpid, sleeping on a pidfd where the kernel gives one, and
 * kills the child at the deadline. The result tells exited, signalled, timed out or not started.
 */
#include "cli/ChildRun.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

juce::String ChildRun::ownExecutable()
{
    char path[4096];
    // readlink writes no terminating zero, hence the spare byte and the explicit length.
    const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);

    if (length > 0)
        return juce::String::fromUTF8 (path, (int) length);

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
}

ChildRun::Result ChildRun::run (const std::vector<std::string>& arguments, const juce::File& standardOutput, bool keepStandardError,
                                double timeoutSeconds)
{
    // posix_spawn takes non-const char pointers, so the arguments are copied into strings it can
    // point into; argv[0] is also the file that is run.
    std::vector<std::string> storage (arguments);
    std::vector<char*> argv;

    for (auto& argument : storage)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    const auto outputPath = standardOutput.getFullPathName().toStdString();
    ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    if (! keepStandardError)
        ::posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attributes;
    ::posix_spawnattr_init (&attributes);
    // An ignored signal stays ignored in the spawned program; SIGPIPE is set back to its default
    // there.
    sigset_t defaults;
    ::sigemptyset (&defaults);
    ::sigaddset (&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault (&attributes, &defaults);
    ::posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    const int spawned = ::posix_spawn (&child, argv[0], &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy (&actions);
    ::posix_spawnattr_destroy (&attributes);

    Result result;

    // A spawn that fails gives notStarted.
    if (spawned != 0)
        return result;

    const double deadline = juce::Time::getMillisecondCounterHiRes() + timeoutSeconds * 1000.0;

    // Woken when the child ends (a pidfd becomes readable), else by a short poll.
    const int pidfd = (int) ::syscall (SYS_pidfd_open, child, 0);
    int status = 0;

    for (;;)
    {
        // WNOHANG checks without blocking, so the deadline is looked at each round.
        const auto reaped = ::waitpid (child, &status, WNOHANG);

        if (reaped == child)
            break;

        const double remaining = deadline - juce::Time::getMillisecondCounterHiRes();

        if (remaining <= 0.0)
        {
            ::kill (child, SIGKILL);

            // Reaps the killed child, retrying when a signal interrupts the wait, so no zombie
            // remains.
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

            if (pidfd >= 0)
                ::close (pidfd);

            result.end = End::timedOut;
            return result;
        }

        // The pidfd wakes the poll when the child ends, and the wait is capped at a second;
        // without a pidfd the loop checks every 1 to 5 ms.
        if (pidfd >= 0)
        {
            pollfd entry { pidfd, POLLIN, 0 };
            ::poll (&entry, 1, (int) juce::jlimit (1.0, 1000.0, remaining));
        }
        else
        {
            pollfd none {};
            ::poll (&none, 0, (int) juce::jlimit (1.0, 5.0, remaining));
        }
    }

    if (pidfd >= 0)
        ::close (pidfd);

    if (WIFSIGNALED (status))
    {
        result.end = End::signalled;
        result.code = WTERMSIG (status);
    }
    else
    {
        result.end = End::exited;
        result.code = WEXITSTATUS (status);
    }

    return result;
}
