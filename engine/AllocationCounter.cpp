/*
 * The replaced allocators call noteAllocation, which adds to the calling thread's open plug-in
 * window and, when that thread counts, to one shared total. The flags and the window count are per
 * thread, so windows on different threads never mix; only the total is shared.
 */
#include "engine/AllocationCounter.h"
#include "engine/InterposedCallsBuild.h"

#include <atomic>

namespace
{
    // Initial-exec TLS of the executable: reading it inside malloc never allocates and never
    // recurses into the allocator, whatever thread asks first.
    __attribute__ ((tls_model ("initial-exec"))) thread_local bool countingThread = false;
    __attribute__ ((tls_model ("initial-exec"))) thread_local bool inPluginCall = false;
    __attribute__ ((tls_model ("initial-exec"))) thread_local long pluginCallAllocations = 0;
    // The shared total of every counting thread; relaxed adds suffice because only the sum is
    // read.
    std::atomic<long> threadAllocations { 0 };
}

bool AllocationCounter::isAvailable() noexcept                                { return KLANQUIST_INTERPOSED_CALLS != 0; }
void AllocationCounter::setCountingOnThisThread (bool shouldCount) noexcept   { countingThread = shouldCount; }
long AllocationCounter::getCount() noexcept                                   { return threadAllocations.load(); }
void AllocationCounter::reset() noexcept                                      { threadAllocations = 0; }

void AllocationCounter::beginPluginCall() noexcept
{
    // Windows do not nest: beginning one sets the count back to 0, losing any open window's count.
    pluginCallAllocations = 0;
    inPluginCall = true;
}

void AllocationCounter::addToPluginCall (long count) noexcept
{
    // Without an open window the count is dropped.
    if (inPluginCall)
        pluginCallAllocations += count;
}

long AllocationCounter::endPluginCall() noexcept
{
    inPluginCall = false;
    return pluginCallAllocations;
}

void AllocationCounter::noteAllocation() noexcept
{
    if (inPluginCall)
        ++pluginCallAllocations;

    // A thread counts into both the window and the total when both switches are on.
    if (countingThread)
        threadAllocations.fetch_add (1, std::memory_order_relaxed);
}
