#pragma once

/**
    Counts heap allocations (malloc, calloc, realloc, the aligned allocators and the global
    operator new) by thread, through replacements of those functions that forward to the C
    library (InterposedCalls.cpp). Linking any object that calls this namespace puts the
    replacements into the program, so every executable that runs an engine counts.

    Two independent switches, both per thread:
    - the plug-in call window (beginPluginCall / endPluginCall) that the engine opens around
      each processBlock call: what the plug-in allocates there is its own doing;
    - the whole-thread count (setCountingOnThisThread) of the engine's allocation tests.

    Sanitizer builds replace malloc themselves; there the hooks are left out, nothing is
    counted and isAvailable() is false.
*/
namespace AllocationCounter
{
    /** False where the hooks are compiled out (sanitizer builds). */
    bool isAvailable() noexcept;

    /** Opens the calling thread's plug-in call window. */
    void beginPluginCall() noexcept;

    /** Closes the window and returns the allocations the calling thread made in it. */
    long endPluginCall() noexcept;

    /** Adds allocations made for the current plug-in call elsewhere (a plug-in hosted in a
        child process counts its own there) to the calling thread's open window. */
    void addToPluginCall (long count) noexcept;

    /** Switches the whole-thread count on or off for the calling thread. */
    void setCountingOnThisThread (bool shouldCount) noexcept;

    /** Allocations of the whole-thread count so far, on all threads that counted. */
    long getCount() noexcept;

    /** Sets the whole-thread count back to 0. */
    void reset() noexcept;

    /** Counts one allocation on the calling thread (the replaced allocators call it). */
    void noteAllocation() noexcept;
}
