#pragma once

#include <juce_core/juce_core.h>

/**
    A command run to its end, with what it wrote and how it ended. It runs through the shell,
    which turns a death by signal n into the exit code 128 + n: juce::ChildProcess reads such a
    death as 0, and a crash would pass for success. ("exit" after the command keeps the shell
    from replacing itself with it.)
*/
struct CommandRun
{
    bool started = false;
    int exitCode = -1;      ///< 128 + n after a death by signal n; −1 when it did not start or end in time
    juce::String output;    ///< the streams asked for, together

    static CommandRun run (const juce::StringArray& command,
                           int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr,
                           int timeoutMs = -1)
    {
        juce::StringArray throughShell { "/bin/sh", "-c", "\"$0\" \"$@\"; exit $?" };
        throughShell.addArray (command);

        CommandRun result;
        juce::ChildProcess process;

        if (! process.start (throughShell, streams))
        {
            result.output = "could not start " + command.joinIntoString (" ");
            return result;
        }

        result.started = true;
        result.output = process.readAllProcessOutput();

        if (process.waitForProcessToFinish (timeoutMs))
            result.exitCode = (int) process.getExitCode();
        else
            process.kill();

        return result;
    }
};
