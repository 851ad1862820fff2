#pragma once

#include <cstdint>

/**
    What one processBlock call did that a real-time thread must not do: the calls of the
    interposed C library functions, each attributed to the plug-in (its own binaries and the
    libraries they call) or to the host (this program's code, JUCE's hosting wrappers
    included), and the thread's kernel counters over the call.

    A plain fixed-size record: it is copied on the audio thread and through the memory a
    plug-in child process shares with its host, so it holds no pointer and never allocates.
*/
struct RealtimeCallCounts
{
    /** The watched functions. The order is that of getName(); keep both together. */
    enum Function : int
    {
        // heap allocations
        mallocCall, callocCall, reallocCall, memalignCall, alignedAllocCall, posixMemalignCall, operatorNewCall,
        // locks
        mutexLock, mutexTrylock, mutexTimedlock, rwlockRdlock, rwlockWrlock, rwlockTryrdlock, rwlockTrywrlock,
        condWait, condTimedwait, semWait, semTimedwait, futexCall,
        // blocking calls and the file system
        openCall, open64Call, openatCall, openat64Call, readCall, writeCall, fopenCall, fopen64Call, fwriteCall,
        fflushCall, closeCall, socketCall, connectCall, sendCall, recvCall, sendtoCall, recvfromCall, pollCall,
        selectCall, nanosleepCall, usleepCall, sleepCall, clockNanosleepCall, mmapCall, mmap64Call, munmapCall,
        otherSyscall,
        // threads
        threadCreate,

        numFunctions
    };

    enum class Kind { allocation, lock, systemCall, threadCreation };

    /** The C name of a function ("pthread_mutex_lock"). */
    static const char* getName (int function) noexcept;

    /** What sort of call a function is. */
    static Kind getKind (int function) noexcept;

    //==============================================================================
    /** Calls made from the plug-in's code and from the host's, per function. */
    std::int32_t plugin[numFunctions] {};
    std::int32_t host[numFunctions] {};

    /** The thread's kernel counters over the call (getrusage (RUSAGE_THREAD)): voluntary
        context switches (the thread waited), involuntary ones (the system took the core
        away: not the plug-in's doing) and page faults. */
    std::int64_t voluntarySwitches = 0;
    std::int64_t involuntarySwitches = 0;
    std::int64_t minorFaults = 0;
    std::int64_t majorFaults = 0;

    //==============================================================================
    /** Calls of one kind, by the plug-in (or by the host). */
    int count (Kind kind, bool byPlugin = true) const noexcept;

    /** Minor and major page faults. */
    std::int64_t pageFaults() const noexcept     { return minorFaults + majorFaults; }

    /** Sets every count to 0. */
    void clear() noexcept;

    /** Adds another call's counts. */
    void add (const RealtimeCallCounts& other) noexcept;

    /** Keeps, count by count, the larger of this and other. */
    void keepMost (const RealtimeCallCounts& other) noexcept;
};
