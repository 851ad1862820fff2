/* An LV2 stereo pass-through that counts the promises its host breaks (HostContractFixture.h):
   a block longer than the announced maxBlockLength or shorter than minBlockLength, a run call
   outside activate ... deactivate, an audio port left unconnected. It processes on regardless
   and reports when it is cleaned up. */
#include "HostContractFixture.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Port indices in the order the host numbers them; connectPort subtracts portInL or portOutL to
   turn a port into channel 0 or 1. */
enum { portInL, portInR, portOutL, portOutR, numPorts };

/* Zeroed by calloc, so a new instance starts inactive with no ports connected and all counters at
   0; a run before activate therefore counts as a violation. */
typedef struct
{
    const float* in[2];
    float* out[2];
    int32_t maxBlockLength, minBlockLength;
    int active;
    /* runs counts finished run calls. violations counts every broken promise, so one call can add
       several (for example two unconnected channels add 2). */
    long runs, violations;
    uint32_t largest, smallest;
    /* Holds the text of the first violation only; snprintf cuts it to fit. */
    char firstViolation[160];
} Fixture;

/* The int32 value of one of the options the host passed, or fallback. */
static int32_t findIntOption (const LV2_Options_Option* options, LV2_URID_Map* map, const char* key, int32_t fallback)
{
    /* Both URIs are mapped on each call. An option is used only if its key, Int type and 4-byte
       size all match; otherwise the scan goes on to the terminating entry whose key is 0. */
    const LV2_URID keyUrid = map->map (map->handle, key);
    const LV2_URID intUrid = map->map (map->handle, LV2_ATOM__Int);

    for (; options != NULL && options->key != 0; ++options)
        if (options->key == keyUrid && options->type == intUrid && options->size == sizeof (int32_t) && options->value != NULL)
            return *(const int32_t*) options->value;

    return fallback;
}

static LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate,
                               const char* bundlePath, const LV2_Feature* const* features)
{
    LV2_URID_Map* map = NULL;
    const LV2_Options_Option* options = NULL;
    Fixture* self;
    (void) descriptor;
    (void) sampleRate;
    (void) bundlePath;

    for (; features != NULL && *features != NULL; ++features)
    {
        if (strcmp ((*features)->URI, LV2_URID__map) == 0)
            map = (LV2_URID_Map*) (*features)->data;
        else if (strcmp ((*features)->URI, LV2_OPTIONS__options) == 0)
            options = (const LV2_Options_Option*) (*features)->data;
    }

    /* Without a map and an announced maximum there is no promise to check. */
    if (map == NULL || options == NULL)
        return NULL;

    self = (Fixture*) calloc (1, sizeof (Fixture));

    if (self == NULL)
        return NULL;

    /* A default of -1 marks a missing maximum, which fails instantiation below. A missing minimum
       becomes 0, which every block length satisfies. */
    self->maxBlockLength = findIntOption (options, map, LV2_BUF_SIZE__maxBlockLength, -1);
    self->minBlockLength = findIntOption (options, map, LV2_BUF_SIZE__minBlockLength, 0);

    if (self->maxBlockLength < 0)
    {
        free (self);
        return NULL;
    }

    return self;
}

static void connectPort (LV2_Handle instance, uint32_t port, void* data)
{
    Fixture* self = (Fixture*) instance;

    if (port == portInL || port == portInR)
        self->in[port - portInL] = (const float*) data;
    else if (port == portOutL || port == portOutR)
        self->out[port - portOutL] = (float*) data;
}

static void activate (LV2_Handle instance)     { ((Fixture*) instance)->active = 1; }
static void deactivate (LV2_Handle instance)   { ((Fixture*) instance)->active = 0; }

/* The run number in the message is the count before the current call, so a fault in the first call
   reads "run 0". */
static void breakPromise (Fixture* self, const char* what, uint32_t numSamples)
{
    if (self->violations++ == 0)
        snprintf (self->firstViolation, sizeof (self->firstViolation), "%s (run %ld, %u frames)",
                  what, self->runs, (unsigned) numSamples);
}

static void run (LV2_Handle instance, uint32_t numSamples)
{
    Fixture* self = (Fixture*) instance;
    int ch;

    /* On the first call runs is still 0, so largest and smallest both take its length, and from
       then on they track the extremes. This is why runs is incremented only after these checks. */
    if (self->runs == 0 || numSamples > self->largest)
        self->largest = numSamples;

    if (self->runs == 0 || numSamples < self->smallest)
        self->smallest = numSamples;

    /* instantiate rejected negative maxima, so the cast keeps the value. Example: with
       maxBlockLength 512, a 1024-frame call is counted. */
    if (numSamples > (uint32_t) self->maxBlockLength)
        breakPromise (self, "more frames than maxBlockLength", numSamples);

    if (numSamples < (uint32_t) self->minBlockLength)
        breakPromise (self, "fewer frames than minBlockLength", numSamples);

    if (! self->active)
        breakPromise (self, "run outside activate ... deactivate", numSamples);

    ++self->runs;

    for (ch = 0; ch < 2; ++ch)
    {
        /* Only the unconnected channel is skipped; the other one is still copied. */
        if (self->in[ch] == NULL || self->out[ch] == NULL)
        {
            breakPromise (self, "an audio port not connected", numSamples);
            continue;
        }

        /* Inputs and outputs may share their buffers. */
        if (self->out[ch] != self->in[ch])
            memmove (self->out[ch], self->in[ch], numSamples * sizeof (float));
    }
}

static void cleanup (LV2_Handle instance)
{
    Fixture* self = (Fixture*) instance;
    const char* path = getenv (KQ_CONTRACT_REPORT_VARIABLE);
    /* The file is opened for appending, so each cleaned-up instance adds its own line. If the
       variable is unset or empty, or opening fails, nothing is written, but the instance is still
       freed. */
    FILE* report = path != NULL && *path != '\0' ? fopen (path, "a") : NULL;

    if (report != NULL)
    {
        fprintf (report, "maxBlockLength=%d minBlockLength=%d runs=%ld largest=%u smallest=%u violations=%ld",
                 (int) self->maxBlockLength, (int) self->minBlockLength, self->runs,
                 (unsigned) self->largest, (unsigned) self->smallest, self->violations);

        if (self->violations > 0)
            fprintf (report, " first=%s", self->firstViolation);

        fputc ('\n', report);
        fclose (report);
    }

    free (self);
}

static const LV2_Descriptor descriptor =
{
    KQ_CONTRACT_URI, instantiate, connectPort, activate, run, deactivate, cleanup, NULL
};

/* The bundle holds a single plug-in, so every index other than 0 ends the host's enumeration. */
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}
