/* A LADSPA library with one stereo pass-through plug-in that loads like any other and then
   hangs in activate when a host prepares it: the fault of a plug-in under development that
   breaks only while it is prepared. A host may activate and deactivate an instance once
   while making it (JUCE's does): that first activation returns; any later one hangs. */
#include "FaultyInstantiation.h"

#include <ladspa.h>

#include <stdlib.h>
#include <string.h>

enum { inLeft, inRight, outLeft, outRight, numPorts };

typedef struct
{
    LADSPA_Data* ports[numPorts];
    int activations;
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

static void activate (LADSPA_Handle instance)
{
    if (((Instance*) instance)->activations++ > 0)
        kqHangForever();
}

static void run (LADSPA_Handle instance, unsigned long numSamples)
{
    Instance* self = (Instance*) instance;
    memmove (self->ports[outLeft], self->ports[inLeft], numSamples * sizeof (LADSPA_Data));
    memmove (self->ports[outRight], self->ports[inRight], numSamples * sizeof (LADSPA_Data));
}

static void cleanup (LADSPA_Handle instance)
{
    free (instance);
}

static const LADSPA_Descriptor descriptor =
{
    7988, "klanquist_prepare_hang", 0, "Klanquist Faulty Prepare Hang",
    "Klanquist", "None", numPorts, portDescriptors, portNames, portHints, NULL,
    instantiate, connectPort, activate, run, NULL, NULL, NULL, cleanup
};

__attribute__ ((visibility ("default")))
const LADSPA_Descriptor* ladspa_descriptor (unsigned long index)
{
    return index == 0 ? &descriptor : NULL;
}
