/* A LADSPA library with one stereo pass-through that puts NaN (KQ_NON_FINITE_INFINITY 0) or
   +infinity (1) into the first sample of every run call on each output channel: the fault a
   measurement must report instead of turning it into figures. */
#include "ReferencePluginBehaviour.h"

#include <ladspa.h>

#include <math.h>
#include <stddef.h>
#include <stdlib.h>

#ifndef KQ_NON_FINITE_INFINITY
 #error "define KQ_NON_FINITE_INFINITY as 0 (NaN) or 1 (infinity)"
#endif

typedef struct
{
    const LADSPA_Data* in[2];
    LADSPA_Data* out[2];
} NonFinite;

static const LADSPA_PortDescriptor portDescriptors[4] =
{
    LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,  LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO
};
static const char* const portNames[4] = { "In L", "In R", "Out L", "Out R" };
static const LADSPA_PortRangeHint portHints[4] = { { 0, 0.0f, 0.0f }, { 0, 0.0f, 0.0f }, { 0, 0.0f, 0.0f }, { 0, 0.0f, 0.0f } };

static LADSPA_Handle instantiate (const LADSPA_Descriptor* descriptor, unsigned long sampleRate)
{
    (void) descriptor;
    (void) sampleRate;
    return calloc (1, sizeof (NonFinite));
}

static void connectPort (LADSPA_Handle instance, unsigned long port, LADSPA_Data* data)
{
    NonFinite* self = (NonFinite*) instance;

    if (port < 2)
        self->in[port] = data;
    else if (port < 4)
        self->out[port - 2] = data;
}

static void run (LADSPA_Handle instance, unsigned long numSamples)
{
    NonFinite* self = (NonFinite*) instance;
    unsigned long ch, n;

    for (ch = 0; ch < 2; ++ch)
    {
        /* In place or not: the input is read before the output sample is written. */
        for (n = 0; n < numSamples; ++n)
            self->out[ch][n] = self->in[ch][n];

        if (numSamples > 0)
           #if KQ_NON_FINITE_INFINITY
            self->out[ch][0] = INFINITY;
           #else
            self->out[ch][0] = NAN;
           #endif
    }
}

static void cleanup (LADSPA_Handle instance)
{
    free (instance);
}

static const LADSPA_Descriptor descriptor =
{
   #if KQ_NON_FINITE_INFINITY
    KQ_LADSPA_ID_INFINITY_OUTPUT, "klanquist_infinity_output", LADSPA_PROPERTY_HARD_RT_CAPABLE, "Klanquist Fixture Infinity Output",
   #else
    KQ_LADSPA_ID_NAN_OUTPUT, "klanquist_nan_output", LADSPA_PROPERTY_HARD_RT_CAPABLE, "Klanquist Fixture NaN Output",
   #endif
    "Klanquist", "None", 4, portDescriptors, portNames, portHints, NULL,
    instantiate, connectPort, NULL, run, NULL, NULL, NULL, cleanup
};

__attribute__ ((visibility ("default")))
const LADSPA_Descriptor* ladspa_descriptor (unsigned long index)
{
    return index == 0 ? &descriptor : NULL;
}
