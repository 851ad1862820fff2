/*
    What the faulty fixtures do when a host instantiates them. They exist only for the
    scanner's tests: they are built apart from the reference plug-ins and never installed.
*/
#ifndef KLANQUIST_FAULTY_INSTANTIATION_H
#define KLANQUIST_FAULTY_INSTANTIATION_H

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

/** Dies from a segmentation fault, like a plug-in that dereferences garbage; a host that
    catches or ignores the signal still loses the process through abort(). */
static inline void kqCrashNow (void)
{
    raise (SIGSEGV);
    abort();
}

/** Never returns and uses no processor time: only killing the process ends it. */
static inline void kqHangForever (void)
{
    for (;;)
        pause();
}

#endif
