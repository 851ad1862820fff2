/* The real-time fixtures' faults and their figures (plain C, includable from tests). */
#pragma once

/* KQ_REALTIME_FAULT: what each fixture does in its run calls. */
#define KQ_REALTIME_CLEAN       0   /* y = x / 2, nothing else */
#define KQ_REALTIME_MUTEX       1   /* pthread_mutex_lock (and unlock) in every call */
#define KQ_REALTIME_FILE_WRITE  2   /* write() of 4 bytes to a file in every call */
#define KQ_REALTIME_ALLOCATION  3   /* malloc (64) and free in every call */
#define KQ_REALTIME_DENORMALS   4   /* cascaded one-pole low-passes, decaying into denormals */
#define KQ_REALTIME_SLEEP       5   /* nanosleep of KQ_REALTIME_SLEEP_MS in one call of every KQ_REALTIME_SLEEP_EVERY */

/* Gain of every fixture but the filter cascade. */
#define KQ_REALTIME_GAIN 0.5f

/* The filter cascade: y = p·y + (1 − p)·x per stage, in float. From full scale a stage's state
   falls below the smallest normal float (1.2e-38) after about 8,700 samples of silence, and
   with round-to-nearest p times the smallest denormal rounds back to itself: the state stays
   denormal for good. */
#define KQ_REALTIME_DENORMAL_STAGES 8
#define KQ_REALTIME_DENORMAL_POLE 0.99f

/* The sleeping fixture: calls 100, 200, 300, … (counted from 1 after activation) sleep. */
#define KQ_REALTIME_SLEEP_MS 2
#define KQ_REALTIME_SLEEP_EVERY 100

/* LADSPA unique ids: the base plus the fault. */
#define KQ_REALTIME_ID_BASE 7950

#if KQ_REALTIME_FAULT == KQ_REALTIME_CLEAN
 #define KQ_REALTIME_LABEL "klanquist_rt_clean"
 #define KQ_REALTIME_NAME  "Klanquist Real-time Clean"
#elif KQ_REALTIME_FAULT == KQ_REALTIME_MUTEX
 #define KQ_REALTIME_LABEL "klanquist_rt_mutex"
 #define KQ_REALTIME_NAME  "Klanquist Real-time Mutex"
#elif KQ_REALTIME_FAULT == KQ_REALTIME_FILE_WRITE
 #define KQ_REALTIME_LABEL "klanquist_rt_file_write"
 #define KQ_REALTIME_NAME  "Klanquist Real-time File Write"
#elif KQ_REALTIME_FAULT == KQ_REALTIME_ALLOCATION
 #define KQ_REALTIME_LABEL "klanquist_rt_allocation"
 #define KQ_REALTIME_NAME  "Klanquist Real-time Allocation"
#elif KQ_REALTIME_FAULT == KQ_REALTIME_DENORMALS
 #define KQ_REALTIME_LABEL "klanquist_rt_denormals"
 #define KQ_REALTIME_NAME  "Klanquist Real-time Denormals"
#elif KQ_REALTIME_FAULT == KQ_REALTIME_SLEEP
 #define KQ_REALTIME_LABEL "klanquist_rt_sleep"
 #define KQ_REALTIME_NAME  "Klanquist Real-time Sleep"
#endif
