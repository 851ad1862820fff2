#pragma once

#include <juce_core/juce_core.h>
#include "tests/app/X11TestClient.h"
#include <sys/types.h>

/**
    A program of ours started as a user would start it, with a home folder of its own (HOME
    set, XDG_CONFIG_HOME unset, the rest of the test's environment kept) and from whatever the
    working folder is, so nothing may be found relative to it. Killed if still running when
    this goes.
*/
class RunningProgram
{
public:
    RunningProgram (const juce::File& program, const juce::File& home);
    ~RunningProgram();

    /** Waits for the program to end: its exit status (128 + signal when killed), or −1 when it
        is still running after timeoutMs. */
    int waitForExit (int timeoutMs);

    /** Closes the program's window as a window manager's close button does and waits for
        the program to end: its exit status as waitForExit gives it. */
    int closeAndWaitForExit (X11TestClient& x11, const X11TestClient::Window& window, int timeoutMs);

    /** A settings file (as text) that brings the reference gain-and-delay VST3 back into slot 1,
        or into slots 1 and 2, with OpenGL rendering on or off. Empty when the plug-in is not
        found. */
    static juce::String settingsRestoringReferencePlugin (int numSlots, bool useOpenGL);

    /** The process id, −1 when it could not be started or has been reaped. */
    pid_t pid = -1;

    JUCE_DECLARE_NON_COPYABLE (RunningProgram)
};
