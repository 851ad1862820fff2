#pragma once

#include <juce_core/juce_core.h>

/** Instantiation of a plug-in in a child process (this test program started again with
    childArgument), so that a plug-in that crashes or hangs cannot take the tests down. */
namespace ChildInstantiation
{
    /** First argument that makes the test program act as the child. */
    constexpr const char* childArgument = "--instantiate-plugin";

    /** The line the child writes just before it instantiates. */
    constexpr const char* readyLine = "instantiating";

    /** Child side: argv = program, childArgument, format name ("LADSPA" or "LV2"), file or
        URI, LV2 search folder. Instantiates the plug-in the way a scan does (LADSPA) or the
        way loading does (LV2) and returns 0 when that worked, 1 when it failed cleanly. */
    int runChild (int argc, char** argv);

    struct Outcome
    {
        bool reachedInstantiation = false;  ///< the child wrote readyLine
        bool exited = false;                ///< the child ended by itself
        int exitCode = -1;                  ///< when it exited normally
        int signal = 0;                     ///< when a signal ended it
        bool stillRunningAfterWait = false; ///< the child was alive at the end of the wait and was killed
    };

    /** Starts the child, waits until it reports that it instantiates, then up to waitSeconds for
        it to end; a child still running then is killed with SIGKILL. */
    Outcome instantiateInChild (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                const juce::String& lv2SearchFolder, double waitSeconds);
}
