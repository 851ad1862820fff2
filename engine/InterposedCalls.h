#pragma once

#include "engine/InterposedCallsBuild.h"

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

    Nothing needs to refer to this file for it to be linked: every program calls some of
    these functions (operator new at least), and the engine's library comes before the C
    library on the link line, so the linker takes the definitions from here.
*/
namespace InterposedCalls
{
    /** True where the definitions are compiled in. */
    bool areInstalled() noexcept;
}
