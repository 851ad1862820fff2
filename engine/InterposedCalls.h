#pragma once

#if defined (KLANQUIST_NO_ALLOCATION_HOOK) || defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define KLANQUIST_INTERPOSED_CALLS 0
#else
 #define KLANQUIST_INTERPOSED_CALLS 1
#endif

/**
    The C library functions this program defines itself, all in InterposedCalls.cpp: the
    heap allocators (AllocationCounter), the locks, blocking and file system calls, sleeps,
    memory mapping and thread creation a real-time thread must not use (RealtimeCallCounter),
    and the nanosleep through which HostThreadNames slows the polling of a plug-in format's
    host threads.

    Each definition notes the call and forwards to the C library's own function. The
    executable exports them (engine/InterposedCalls.list), so that the plug-ins it loads call
    them too. Sanitizer builds interpose the same functions themselves: there none of these
    is defined.
*/
namespace InterposedCalls
{
    /** True where the definitions are compiled in. */
    bool areInstalled() noexcept;
}
