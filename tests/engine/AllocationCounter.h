#pragma once

#include <atomic>

/** Counts heap allocations made by the thread that switched counting on, and only while it
    is on. The hooks (malloc family and global operator new) live in AllocationCounter.cpp
    and are linked only into the allocation test binary. */
namespace AllocationCounter
{
    /** Switches counting on or off for the calling thread. */
    void setCountingOnThisThread (bool shouldCount) noexcept;

    /** Allocations counted so far, on all threads that counted. */
    long getCount() noexcept;

    void reset() noexcept;
}
