/*
 * Runs a plug-in's instantiation in a second copy of the test program and reports how that copy
 * ended. The parent spawns itself with childArgument and a pipe on the child's standard output,
 * reads until the ready line arrives or a minute passes, then polls waitpid until the child ends
 * or the wait runs out, and kills it then. The child side dies with its parent, writes no core
 * file, prints the ready line just before the risky call and returns 0 or 1. A crash or hang
 * therefore shows in the parent's Outcome as a signal or as stillRunningAfterWait.
 */
#include "tests/testplugins/ChildInstantiation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ChildInstantiation
{

int runChild (int argc, char** argv)
{
    // Too few arguments (program, childArgument, format, identifier, folder) or an unknown format
    // end with 2, apart from the 0 and 1 of a clean result.
    if (argc < 5)
        return 2;

    // A hanging child must not outlive a test run that died, and a crashing one must not
    // leave a core file behind.
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    // A soft and hard limit of zero forbids core files for this process.
    const rlimit noCore { 0, 0 };
    setrlimit (RLIMIT_CORE, &noCore);

    const juce::String formatName (argv[2]), identifier (argv[3]), searchFolder (argv[4]);
    juce::ScopedJuceInitialiser_GUI juce;
    juce::OwnedArray<juce::PluginDescription> types;
    juce::String error;

    if (formatName == "LADSPA")
    {
        // A scan of a LADSPA file instantiates its first plug-in.
        juce::LADSPAPluginFormat format;
        // Flushed before the scan: stdout into a pipe is buffered, and a line still in the buffer
        // is lost when the process dies by a signal.
        std::printf ("%s\n", readyLine);
        std::fflush (stdout);
        format.findAllTypesForFile (types, identifier);
        return types.isEmpty() ? 1 : 0;
    }

    if (formatName == "LV2")
    {
        // LV2 is described from its Turtle files alone; only creating an instance runs code.
        juce::LV2PluginFormat format;
        // Bundles under the search folder are loaded first, and the identifier is then looked up
        // among them.
        format.searchPathsForPlugins (juce::FileSearchPath (searchFolder), true, false);
        format.findAllTypesForFile (types, identifier);

        if (types.isEmpty())
            return 1;

        // Here the line comes after the description is found and before the instance is created,
        // since only creation runs plug-in code.
        std::printf ("%s\n", readyLine);
        std::fflush (stdout);
        auto instance = format.createInstanceFromDescription (*types[0], 44100.0, 16384, error);
        return instance != nullptr ? 0 : 1;
    }

    return 2;
}

Outcome instantiateInChild (const juce::String& formatName, const juce::String& fileOrIdentifier,
                            const juce::String& lv2SearchFolder, double waitSeconds)
{
    Outcome outcome;
    int pipeFds[2];

    // Without a pipe, the default Outcome is returned: nothing reached and nothing exited.
    if (pipe (pipeFds) != 0)
        return outcome;

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // The strings in args must outlive argv, which points into their UTF-8 buffers.
    juce::StringArray args { self, childArgument, formatName, fileOrIdentifier, lv2SearchFolder };
    std::vector<char*> argv;

    for (auto& a : args)
        argv.push_back (const_cast<char*> (a.toRawUTF8()));

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child's stdout becomes the write end; closing the read end in the child leaves it to the
    // parent alone.
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, pipeFds[0]);

    pid_t pid = 0;
    const auto spawned = posix_spawn (&pid, self.toRawUTF8(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    // The parent drops its write end, so a read returns 0 once the child's stdout closes instead
    // of waiting for the full minute.
    close (pipeFds[1]);

    if (spawned != 0)
    {
        close (pipeFds[0]);
        return outcome;
    }

    // The child's start-up (JUCE, lilv loading every installed bundle) may be slow on a busy
    // machine; only the time after the ready line counts.
    juce::String received;
    const auto startDeadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;

    // Polls in 100 ms slices for at most 60 s in all.
    while (! received.contains (readyLine) && juce::Time::getMillisecondCounterHiRes() < startDeadline)
    {
        pollfd p { pipeFds[0], POLLIN, 0 };

        if (poll (&p, 1, 100) > 0)
        {
            char chunk[256];
            const auto n = read (pipeFds[0], chunk, sizeof (chunk));

            // Zero means the child closed its output (for example by exiting) and −1 an error;
            // either ends the reading.
            if (n <= 0)
                break;

            received += juce::String (chunk, (size_t) n);
        }
    }

    close (pipeFds[0]);
    // The line may arrive in pieces, so it is looked for in the joined text.
    outcome.reachedInstantiation = received.contains (readyLine);

    // The wait counts from the ready line or the end of reading, not from the spawn.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + waitSeconds * 1000.0;
    int status = 0;

    for (;;)
    {
        // WNOHANG lets the deadline be checked every 20 ms.
        const auto result = waitpid (pid, &status, WNOHANG);

        if (result == pid)
        {
            outcome.exited = true;
            break;
        }

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            outcome.stillRunningAfterWait = true;
            // SIGKILL cannot be caught; the blocking waitpid reaps the child, so status then
            // reports SIGKILL.
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            break;
        }

        juce::Thread::sleep (20);
    }

    // Both branches above fill status. A crash gives signal SIGSEGV and leaves exitCode at −1; a
    // clean end gives exitCode 0 or 1 and signal 0.
    if (WIFEXITED (status))
        outcome.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        outcome.signal = WTERMSIG (status);

    return outcome;
}

}
