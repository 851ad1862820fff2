/*
 * Starts and ends the child processes that host plug-ins. `start` turns the argument list into a
 * null-terminated argv, tells posix_spawn to copy each listed descriptor onto the child's number,
 * and resets SIGPIPE to its default disposition in the child. `killAndReap` sends SIGKILL and
 * waits until the child is gone.
 */
#include "plugins/ChildSpawn.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int ChildSpawn::start (const juce::StringArray& arguments, const std::vector<Descriptor>& descriptors, pid_t& child)
{
    // argv points into these strings, so they must outlive the posix_spawn call.
    std::vector<std::string> storage;
    std::vector<char*> argv;

    for (const auto& argument : arguments)
        storage.push_back (argument.toStdString());

    for (auto& argument : storage)
        argv.push_back (argument.data());

    // posix_spawn needs argv to end with a null pointer.
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);

    for (const auto& d : descriptors)
        ::posix_spawn_file_actions_adddup2 (&actions, d.fd, d.childFd);

    posix_spawnattr_t attributes;
    ::posix_spawnattr_init (&attributes);
    // Ignored signals stay ignored across exec, so SIGPIPE is reset here to its default action.
    sigset_t defaults;
    ::sigemptyset (&defaults);
    ::sigaddset (&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault (&attributes, &defaults);
    ::posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

    // posix_spawn does not search PATH, so argv[0] must be a path. It returns an error number
    // instead of setting errno.
    const int result = ::posix_spawn (&child, argv[0], &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy (&actions);
    ::posix_spawnattr_destroy (&attributes);
    return result;
}

int ChildSpawn::killAndReap (pid_t child)
{
    ::kill (child, SIGKILL);
    int status = 0;

    // Retrying after EINTR makes sure the child is reaped.
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    return status;
}
