#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/**
    Runs a program as a child process with a deadline: its standard output goes to a file,
    its standard error to ours or nowhere. A child still running at the deadline is killed.
*/
namespace ChildRun
{
    enum class End { exited, signalled, timedOut, notStarted };

    struct Result
    {
        End end = End::notStarted;
        int code = 0;               ///< the exit code, or the signal
    };

    Result run (const std::vector<std::string>& arguments, const juce::File& standardOutput, bool keepStandardError,
                double timeoutSeconds);

    /** This program's own file (from the kernel's link, since argv[0] may name no file). */
    juce::String ownExecutable();
}
