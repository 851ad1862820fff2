#pragma once

#include <juce_core/juce_core.h>

#include <vector>

#include <sys/types.h>

/**
    Starts a program as a child process the way a plug-in's process should start: with some of
    this process's file descriptors handed over under numbers of the child's own, and SIGPIPE
    at its default (this program may ignore it; the plug-in's host process must not inherit
    that). posix_spawn: no fork of a large process, safe from any thread. Used for the slots'
    plug-in host children and the measurer's isolated measurement.
*/
class ChildSpawn
{
public:
    /** A descriptor of this process given to the child as `childFd`. */
    struct Descriptor
    {
        int fd;
        int childFd;
    };

    /** Starts arguments[0] with these arguments and this process's environment. 0 with the
        child's id in `child`, or the error number. Descriptors of this process not listed
        are inherited as usual (open ones without close-on-exec). */
    static int start (const juce::StringArray& arguments, const std::vector<Descriptor>& descriptors, pid_t& child);

    /** Kills the child and waits for its end: its wait status. */
    static int killAndReap (pid_t child);
};
