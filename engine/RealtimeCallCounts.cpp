/*
 * Gives each watched function index its printed name and its kind, and combines per-call records:
 * add sums two records field by field, keepMost keeps each field's larger value, and count sums
 * one kind over either the plug-in or the host table.
 */
#include "engine/RealtimeCallCounts.h"

#include <algorithm>

namespace
{
    // The order must match the function indices, and getKind relies on the grouping: allocation
    // functions first, then locks and waits, then system calls, then thread creation.
    constexpr const char* names[RealtimeCallCounts::numFunctions] =
    {
        "malloc", "calloc", "realloc", "memalign", "aligned_alloc", "posix_memalign", "operator new",
        "pthread_mutex_lock", "pthread_mutex_trylock", "pthread_mutex_timedlock", "pthread_rwlock_rdlock",
        "pthread_rwlock_wrlock", "pthread_rwlock_tryrdlock", "pthread_rwlock_trywrlock",
        "pthread_cond_wait", "pthread_cond_timedwait", "sem_wait", "sem_timedwait", "futex",
        "open", "open64", "openat", "openat64", "read", "write", "fopen", "fopen64", "fwrite",
        "fflush", "close", "socket", "connect", "send", "recv", "sendto", "recvfrom", "poll",
        "select", "nanosleep", "usleep", "sleep", "clock_nanosleep", "mmap", "mmap64", "munmap",
        "syscall",
        "pthread_create"
    };
}

const char* RealtimeCallCounts::getName (int function) noexcept
{
    return function >= 0 && function < numFunctions ? names[function] : "";
}

RealtimeCallCounts::Kind RealtimeCallCounts::getKind (int function) noexcept
{
    // Kinds follow from the boundary constants in order; any index past otherSyscall falls to
    // threadCreation, out-of-range ones included.
    if (function <= operatorNewCall)   return Kind::allocation;
    if (function <= futexCall)         return Kind::lock;
    if (function <= otherSyscall)      return Kind::systemCall;
    return Kind::threadCreation;
}

int RealtimeCallCounts::count (Kind kind, bool byPlugin) const noexcept
{
    const auto* counts = byPlugin ? plugin : host;
    int total = 0;

    for (int f = 0; f < numFunctions; ++f)
        if (getKind (f) == kind)
            total += counts[f];

    return total;
}

void RealtimeCallCounts::clear() noexcept
{
    *this = RealtimeCallCounts();
}

void RealtimeCallCounts::add (const RealtimeCallCounts& other) noexcept
{
    for (int f = 0; f < numFunctions; ++f)
    {
        plugin[f] += other.plugin[f];
        host[f] += other.host[f];
    }

    voluntarySwitches += other.voluntarySwitches;
    involuntarySwitches += other.involuntarySwitches;
    minorFaults += other.minorFaults;
    majorFaults += other.majorFaults;
}

void RealtimeCallCounts::keepMost (const RealtimeCallCounts& other) noexcept
{
    for (int f = 0; f < numFunctions; ++f)
    {
        // Each field is kept on its own, so the result can combine different calls: one call with
        // 3 malloc and no faults and another with none and 5 faults give 3 and 5.
        plugin[f] = std::max (plugin[f], other.plugin[f]);
        host[f] = std::max (host[f], other.host[f]);
    }

    voluntarySwitches = std::max (voluntarySwitches, other.voluntarySwitches);
    involuntarySwitches = std::max (involuntarySwitches, other.involuntarySwitches);
    minorFaults = std::max (minorFaults, other.minorFaults);
    majorFaults = std::max (majorFaults, other.majorFaults);
}
