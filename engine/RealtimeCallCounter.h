#pragma once

#include "engine/RealtimeCallCounts.h"

/**
    Counts, per thread, the calls a real-time thread must not make (locks, blocking and file
    system calls, sleeps, memory mapping, thread creation, heap allocations) while that thread
    is inside a plug-in call window, and reads the thread's kernel counters around the window.

    The program defines the watched C library functions itself (InterposedCalls.cpp); a
    plug-in's calls resolve to those definitions first, which note the call and forward to the
    C library. Each call is attributed by its return address: inside this program's own
    executable (our code and JUCE's hosting wrappers) it is the host's, anywhere else (the
    plug-in's binaries and the libraries they call) the plug-in's. Calls the C library makes
    inside itself (fwrite ending in write) are not seen; the kernel counters catch what they
    cost.

    Nothing here allocates or locks: the window, the counts and the callers are thread-local
    fixed-size tables of the executable. Sanitizer builds, which interpose these functions
    themselves, leave the definitions out: isAvailable() is false there and nothing is counted.
*/
namespace RealtimeCallCounter
{
    /** False where the interposed definitions are compiled out (sanitizer builds). */
    bool isAvailable() noexcept;

    /** Opens the calling thread's plug-in call window: counts from 0, kernel counters read. */
    void beginPluginCall() noexcept;

    /** True while the calling thread's window is open. */
    bool isCounting() noexcept;

    /** Closes the window and writes what was counted in it. */
    void endPluginCall (RealtimeCallCounts& counts) noexcept;

    /** For a call whose plug-in runs elsewhere (a child process counts its own calls): adds
        those calls to the open window, and the window's kernel counters become the other
        side's (this thread's waits for it are the host's, not the plug-in's). */
    void addToPluginCall (const RealtimeCallCounts& counts) noexcept;

    /** Notes one call of a watched function made from `caller` (a return address), if the
        calling thread's window is open. Called by the interposed functions. */
    void note (int function, const void* caller) noexcept;

    /** True when an address lies in this program's executable. */
    bool isHostAddress (const void* address) noexcept;

    /** The return address of the first call of `function` the plug-in made on the calling
        thread since forgetCallers(), or null. */
    const void* getPluginCaller (int function) noexcept;

    /** Forgets the calling thread's first callers. */
    void forgetCallers() noexcept;

    /** The file name of the binary an address lies in (dladdr), empty when unknown. Not for
        the audio thread: the dynamic linker takes a lock. */
    const char* describeBinary (const void* address) noexcept;
}
