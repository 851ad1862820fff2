/* An LV2 instrument (a generator with one audio output that plays silence): the program and the
   command-line measurer must refuse it, since they measure effects only. */
#include <lv2/core/lv2.h>
#include <stdlib.h>
#include <string.h>

typedef struct { float* out; } Instrument;

static LV2_Handle instantiate (const LV2_Descriptor* d, double rate, const char* path, const LV2_Feature* const* f)
{
    (void) d; (void) rate; (void) path; (void) f;
    return calloc (1, sizeof (Instrument));
}

static void connectPort (LV2_Handle h, uint32_t port, void* data)
{
    if (port == 0)
        ((Instrument*) h)->out = (float*) data;
}

static void run (LV2_Handle h, uint32_t n)
{
    Instrument* self = (Instrument*) h;
    if (self->out != NULL)
        memset (self->out, 0, n * sizeof (float));
}

static void cleanup (LV2_Handle h) { free (h); }

static const LV2_Descriptor descriptor = {
    "urn:klanquist:fixture:instrument", instantiate, connectPort, NULL, run, NULL, cleanup, NULL
};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}
