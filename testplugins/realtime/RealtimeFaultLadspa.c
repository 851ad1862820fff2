/* A LADSPA library with one stereo plug-in that does, in every run call, one thing a real-time
   audio thread must not do, chosen when it is built (KQ_REALTIME_FAULT, see RealtimeFixture.h):
   nothing (a clean gain of one half), lock a mutex, write to a file, allocate, sleep 2 ms in one
   call of every 100, or run eight cascaded one-pole low-pass filters whose state decays into
   denormal numbers once the input has stopped. Fixtures of the real-time audit; never
   installed. */
#define _GNU_SOURCE
#include "LadspaFixture.h"
#include "RealtimeFixture.h"

#include <fcntl.h>
#include <pthread.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#ifndef KQ_REALTIME_FAULT
 #error "KQ_REALTIME_FAULT must name the fault"
#endif

typedef struct
{
    KqAudioPorts audio;
    float state[2][KQ_REALTIME_DENORMAL_STAGES];
    long calls;
    int file;
} Fixture;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static LADSPA_Handle instantiate (const LADSPA_Descriptor* descriptor, unsigned long sampleRate)
{
    Fixture* self = (Fixture*) calloc (1, sizeof (Fixture));
    (void) descriptor;
    (void) sampleRate;

    if (self == NULL)
        return NULL;

    /* An unnamed file in the temporary folder: gone with the last descriptor. */
    self->file = KQ_REALTIME_FAULT == KQ_REALTIME_FILE_WRITE ? open ("/tmp", O_TMPFILE | O_WRONLY, 0600) : -1;
    return self;
}

static void activate (LADSPA_Handle instance)
{
    Fixture* self = (Fixture*) instance;
    memset (self->state, 0, sizeof (self->state));
    self->calls = 0;
}

static void process (Fixture* self, unsigned long numSamples)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        const LADSPA_Data* in = self->audio.in[ch];
        LADSPA_Data* out = self->audio.out[ch];

        if (KQ_REALTIME_FAULT == KQ_REALTIME_DENORMALS)
        {
            float* state = self->state[ch];

            for (unsigned long n = 0; n < numSamples; ++n)
            {
                float x = in[n];

                for (int s = 0; s < KQ_REALTIME_DENORMAL_STAGES; ++s)
                {
                    state[s] = KQ_REALTIME_DENORMAL_POLE * state[s] + (1.0f - KQ_REALTIME_DENORMAL_POLE) * x;
                    x = state[s];
                }

                out[n] = x;
            }
        }
        else
        {
            for (unsigned long n = 0; n < numSamples; ++n)
                out[n] = KQ_REALTIME_GAIN * in[n];
        }
    }
}

static void run (LADSPA_Handle instance, unsigned long numSamples)
{
    Fixture* self = (Fixture*) instance;
    ++self->calls;

    if (KQ_REALTIME_FAULT == KQ_REALTIME_MUTEX)
    {
        pthread_mutex_lock (&lock);
        process (self, numSamples);
        pthread_mutex_unlock (&lock);
        return;
    }

    if (KQ_REALTIME_FAULT == KQ_REALTIME_ALLOCATION)
    {
        /* Freed at once: the allocator's own cache serves it, no memory is mapped. */
        volatile char* scratch = (volatile char*) malloc (64);

        if (scratch != NULL)
            scratch[0] = 1;

        free ((void*) scratch);
    }

    if (KQ_REALTIME_FAULT == KQ_REALTIME_FILE_WRITE && self->file >= 0)
    {
        /* The first sample of the block, appended to the file. */
        if (write (self->file, self->audio.in[0], sizeof (LADSPA_Data)) < 0)
            self->file = -1;
    }

    if (KQ_REALTIME_FAULT == KQ_REALTIME_SLEEP && self->calls % KQ_REALTIME_SLEEP_EVERY == 0)
    {
        const struct timespec nap = { 0, KQ_REALTIME_SLEEP_MS * 1000000L };
        nanosleep (&nap, NULL);
    }

    process (self, numSamples);
}

static void cleanup (LADSPA_Handle instance)
{
    Fixture* self = (Fixture*) instance;

    if (self->file >= 0)
        close (self->file);

    free (self);
}

static const LADSPA_Descriptor descriptor =
{
    KQ_REALTIME_ID_BASE + KQ_REALTIME_FAULT, KQ_REALTIME_LABEL, LADSPA_PROPERTY_HARD_RT_CAPABLE, KQ_REALTIME_NAME,
    "Klanquist", "None", kqStereoPortCount, kqStereoPortDescriptors, kqStereoPortNames, kqStereoPortHints, NULL,
    instantiate, kqConnectStereo, activate, run, NULL, NULL, NULL, cleanup
};

__attribute__ ((visibility ("default"))) const LADSPA_Descriptor* ladspa_descriptor (unsigned long index)
{
    return index == 0 ? &descriptor : NULL;
}
