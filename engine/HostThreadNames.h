#pragma once

#include <juce_core/juce_core.h>

/**
    Names at OS level the threads a plug-in format's host code starts without naming them (JUCE's
    LV2 host starts a shared worker thread with the first LV2 plug-in, for one), so that a look
    at the process's threads tells them from the program itself, which they would otherwise be
    listed as.

    Take a Snapshot before instantiating; name() afterwards gives every thread that appeared
    meanwhile and still carries the process's own name the given name (at most 15 characters,
    the limit of Linux). Linux only; elsewhere both do nothing. Not for the audio thread: both
    read /proc.

    JUCE's LV2 worker thread looks for work every millisecond as long as any LV2 plug-in is
    loaded, a thousand wake-ups a second (a fiftieth of a core here, more than all the drawing
    of a still graph). The threads named for the LV2 format sleep 10 ms where they ask for one
    (nanosleep of this process, interposed in InterposedCalls.cpp; sanitizer builds, which
    interpose it themselves, keep the millisecond): work a plug-in hands to its worker waits
    10 ms at most.
*/
class HostThreadNames
{
public:
    /** The nap a thread asking nanosleep for `request` takes: `longer` (filled in) for a
        slowed polling thread asking for a millisecond or less, else the request itself. */
    static const struct timespec* lengthenNap (const struct timespec* request, struct timespec& longer) noexcept;

    /** The threads of the process that carry its own name now. */
    class Snapshot
    {
    public:
        Snapshot();

        /** Names the unnamed threads that appeared since the snapshot. */
        void name (const juce::String& threadName) const;

    private:
        juce::Array<int> unnamed;
    };

private:
    static juce::Array<int> findUnnamedThreads();
};
