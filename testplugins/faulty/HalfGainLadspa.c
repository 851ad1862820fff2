/* A LADSPA library whose first plug-in is a stereo gain of exactly one half (y = 0.5 x): the
   "rebuilt" version of a plug-in in the tests that replace a loaded plug-in's file, whose
   output then changes by a known factor. */
#include "LadspaFixture.h"

static void run (LADSPA_Handle handle, unsigned long numSamples)
{
    KqAudioPorts* audio = (KqAudioPorts*) handle;

    for (int c = 0; c < 2; ++c)
    {
        const LADSPA_Data* in = audio->in[c];
        LADSPA_Data* out = audio->out[c];

        for (unsigned long i = 0; i < numSamples; ++i)
            out[i] = 0.5f * in[i];
    }
}

static const LADSPA_Descriptor descriptor =
{
    7997, "klanquist_half_gain", 0, "Klanquist Fixture Half Gain",
    "Klanquist", "None", kqStereoPortCount, kqStereoPortDescriptors, kqStereoPortNames, kqStereoPortHints, NULL,
    kqInstantiateAudioOnly, kqConnectStereo, NULL, run, NULL, NULL, NULL, kqFreeInstance
};

__attribute__ ((visibility ("default")))
const LADSPA_Descriptor* ladspa_descriptor (unsigned long index)
{
    return index == 0 ? &descriptor : NULL;
}
