/* A LADSPA library whose first plug-in is a stereo gain of exactly one half (y = 0.5 x): the
   "rebuilt" version of a plug-in in the tests that replace a loaded plug-in's file, whose
   output then changes by a known factor. */
#include <ladspa.h>

#include <stdlib.h>

enum { inLeft, inRight, outLeft, outRight, numPorts };

typedef struct
{
    LADSPA_Data* ports[numPorts];
} Instance;

static const LADSPA_PortDescriptor portDescriptors[numPorts] = {
    LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO };
static const char* const portNames[numPorts] = { "In L", "In R", "Out L", "Out R" };
static const LADSPA_PortRangeHint portHints[numPorts] = { { 0, 0.0f, 0.0f }, { 0, 0.0f, 0.0f },
                                                          { 0, 0.0f, 0.0f }, { 0, 0.0f, 0.0f } };

static LADSPA_Handle instantiate (const LADSPA_Descriptor* descriptor, unsigned long sampleRate)
{
    (void) descriptor;
    (void) sampleRate;
    return calloc (1, sizeof (Instance));
}

static void connectPort (LADSPA_Handle instance, unsigned long port, LADSPA_Data* data)
{
    if (port < numPorts)
        ((Instance*) instance)->ports[port] = data;
}

static void run (LADSPA_Handle handle, unsigned long numSamples)
{
    Instance* instance = (Instance*) handle;

    for (int c = 0; c < 2; ++c)
    {
        const LADSPA_Data* in = instance->ports[inLeft + c];
        LADSPA_Data* out = instance->ports[outLeft + c];

        for (unsigned long i = 0; i < numSamples; ++i)
            out[i] = 0.5f * in[i];
    }
}

static void cleanup (LADSPA_Handle instance)
{
    free (instance);
}

static const LADSPA_Descriptor descriptor =
{
    7997, "klanquist_half_gain", 0, "Klanquist Fixture Half Gain",
    "Klanquist", "None", numPorts, portDescriptors, portNames, portHints, NULL,
    instantiate, connectPort, NULL, run, NULL, NULL, NULL, cleanup
};

__attribute__ ((visibility ("default")))
const LADSPA_Descriptor* ladspa_descriptor (unsigned long index)
{
    return index == 0 ? &descriptor : NULL;
}
