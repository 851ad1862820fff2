/*
 * Keeps, in thread-local storage, whether a call window is open, the counts gathered in it, the
 * kernel usage at its opening and the first plug-in return address per function. beginPluginCall
 * resets and opens the window. note, called by the interposed functions, attributes each watched
 * call to host or plug-in by whether its return address lies in the executable's load range, found
 * by a constructor before main. endPluginCall closes the window and fills in context-switch and
 * fault deltas from getrusage, unless addToPluginCall has supplied another process's counts
 * instead.
 */
#include "engine/RealtimeCallCounter.h"
#include "engine/InterposedCallsBuild.h"

#include <atomic>
#include <cstdint>

#include <dlfcn.h>
#include <link.h>
#include <sys/resource.h>

namespace
{
    // Initial-exec TLS of the executable: read inside the interposed functions without
    // allocating or recursing, whatever thread asks first.
    __attribute__ ((tls_model ("initial-exec"))) thread_local bool inPluginCall = false;
    // Set once addToPluginCall has replaced this thread's kernel counters with the other side's,
    // so endPluginCall must not overwrite them.
    __attribute__ ((tls_model ("initial-exec"))) thread_local bool countsFromElsewhere = false;
    __attribute__ ((tls_model ("initial-exec"))) thread_local RealtimeCallCounts windowCounts;
    __attribute__ ((tls_model ("initial-exec"))) thread_local struct rusage usageAtBegin;
    __attribute__ ((tls_model ("initial-exec"))) thread_local const void* pluginCallers[RealtimeCallCounts::numFunctions];

    // The executable's address range, found once before main() runs.
    std::atomic<std::uintptr_t> executableStart { 0 }, executableEnd { 0 };

    // Callback for dl_iterate_phdr; returning 1 stops the walk after the first object.
    int findExecutable (struct dl_phdr_info* info, size_t, void*)
    {
        // The first object listed is the executable itself.
        std::uintptr_t low = UINTPTR_MAX, high = 0;

        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const auto& header = info->dlpi_phdr[i];

            if (header.p_type != PT_LOAD)
                continue;

            // dlpi_addr is the load offset, so this is the segment's address in memory; the range
            // spans from the lowest segment start to the highest segment end.
            const auto start = (std::uintptr_t) info->dlpi_addr + header.p_vaddr;
            low = start < low ? start : low;
            high = start + header.p_memsz > high ? start + header.p_memsz : high;
        }

        executableStart = low;
        executableEnd = high;
        return 1;
    }

    // A numbered priority makes this run ahead of constructors with a higher priority number or
    // none, so the range is set before other startup code can make watched calls.
    __attribute__ ((constructor (101))) void locateExecutable()
    {
        dl_iterate_phdr (findExecutable, nullptr);
    }

    struct rusage readUsage() noexcept
    {
        struct rusage usage {};
        // RUSAGE_THREAD reads the calling thread's counters only, not the whole process's.
        getrusage (RUSAGE_THREAD, &usage);
        return usage;
    }
}

bool RealtimeCallCounter::isAvailable() noexcept
{
    return KLANQUIST_INTERPOSED_CALLS != 0;
}

bool RealtimeCallCounter::isHostAddress (const void* address) noexcept
{
    const auto a = (std::uintptr_t) address;
    // Relaxed loads are enough because both values are stored once, before main.
    return a >= executableStart.load (std::memory_order_relaxed) && a < executableEnd.load (std::memory_order_relaxed);
}

void RealtimeCallCounter::beginPluginCall() noexcept
{
    windowCounts.clear();
    countsFromElsewhere = false;
    usageAtBegin = readUsage();
    // The window opens last, so the reset and the usage read are not counted in it.
    inPluginCall = true;
}

bool RealtimeCallCounter::isCounting() noexcept
{
    return inPluginCall;
}

void RealtimeCallCounter::endPluginCall (RealtimeCallCounts& counts) noexcept
{
    inPluginCall = false;

    if (! countsFromElsewhere)
    {
        const auto usage = readUsage();
        windowCounts.voluntarySwitches = usage.ru_nvcsw - usageAtBegin.ru_nvcsw;
        windowCounts.involuntarySwitches = usage.ru_nivcsw - usageAtBegin.ru_nivcsw;
        windowCounts.minorFaults = usage.ru_minflt - usageAtBegin.ru_minflt;
        windowCounts.majorFaults = usage.ru_majflt - usageAtBegin.ru_majflt;
    }

    counts = windowCounts;
}

void RealtimeCallCounter::addToPluginCall (const RealtimeCallCounts& counts) noexcept
{
    if (! inPluginCall)
        return;

    if (! countsFromElsewhere)
    {
        countsFromElsewhere = true;
        // The kernel counters are zeroed only on the first addition; later additions sum onto them
        // through add.
        windowCounts.voluntarySwitches = windowCounts.involuntarySwitches = 0;
        windowCounts.minorFaults = windowCounts.majorFaults = 0;
    }

    // The other side's calls were all made inside its plug-in call window: its host calls
    // stay the host's.
    windowCounts.add (counts);
}

void RealtimeCallCounter::note (int function, const void* caller) noexcept
{
    if (! inPluginCall || function < 0 || function >= RealtimeCallCounts::numFunctions)
        return;

    if (isHostAddress (caller))
    {
        ++windowCounts.host[function];
    }
    else
    {
        ++windowCounts.plugin[function];

        // Only the first plug-in caller per function is kept, until forgetCallers.
        if (pluginCallers[function] == nullptr)
            pluginCallers[function] = caller;
    }
}

const void* RealtimeCallCounter::getPluginCaller (int function) noexcept
{
    return function >= 0 && function < RealtimeCallCounts::numFunctions ? pluginCallers[function] : nullptr;
}

void RealtimeCallCounter::forgetCallers() noexcept
{
    for (auto& caller : pluginCallers)
        caller = nullptr;
}

const char* RealtimeCallCounter::describeBinary (const void* address) noexcept
{
    Dl_info info {};

    // dladdr returns 0 when the address lies in no loaded object.
    if (address == nullptr || dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        return "";

    return info.dli_fname;
}
