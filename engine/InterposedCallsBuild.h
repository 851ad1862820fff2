#pragma once

/**
    Whether this build defines the C library functions of InterposedCalls.cpp: not in
    sanitizer builds, which interpose the same functions themselves.
*/
#if defined (KLANQUIST_NO_ALLOCATION_HOOK) || defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define KLANQUIST_INTERPOSED_CALLS 0
#else
 #define KLANQUIST_INTERPOSED_CALLS 1
#endif
