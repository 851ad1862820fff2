/* A LADSPA library with one stereo pass-through plug-in that loads like any other and then
   hangs in activate when a host prepares it: the fault of a plug-in under development that
   breaks only while it is prepared. A host may activate and deactivate an instance once
   while making it (JUCE's does): that first activation returns; any later one hangs. */
#include "FaultyInstantiation.h"
#include "LadspaFixture.h"

#include <stdlib.h>
#include <string.h>

typedef struct
{
    KqAudioPorts audio;
    int activations;
} Instance;

static LADSPA_Handle instantiate (const LADSPA_Descriptor* descriptor, unsigned long sampleRate)
{
    (void) descriptor;
    (void) sampleRate;
    return calloc (1, sizeof (Instance));
}

static void activate (LADSPA_Handle instance)
{
    if (((Instance*) instance)->activations++ > 0)
        kqHangForever();
}

static void run (LADSPA_Handle instance, unsigned long numSamples)
{
    Instance* self = (Instance*) instance;
    memmove (self->audio.out[0], self->audio.in[0], numSamples * sizeof (LADSPA_Data));
    memmove (self->audio.out[1], self->audio.in[1], numSamples * sizeof (LADSPA_Data));
}

static const LADSPA_Descriptor descriptor =
{
    7988, "klanquist_prepare_hang", 0, "Klanquist Faulty Prepare Hang",
    "Klanquist", "None", kqStereoPortCount, kqStereoPortDescriptors, kqStereoPortNames, kqStereoPortHints, NULL,
    instantiate, kqConnectStereo, activate, run, NULL, NULL, NULL, kqFreeInstance
};

__attribute__ ((visibility ("default")))
const LADSPA_Descriptor* ladspa_descriptor (unsigned long index)
{
    return index == 0 ? &descriptor : NULL;
}
