/* A LADSPA library with one stereo pass-through that puts NaN (KQ_NON_FINITE_INFINITY 0) or
   +infinity (1) into the first sample of every run call on each output channel: the fault a
   measurement must report instead of turning it into figures. */
#include "LadspaFixture.h"
#include "ReferencePluginBehaviour.h"

#include <math.h>
#include <stddef.h>

#ifndef KQ_NON_FINITE_INFINITY
 #error "define KQ_NON_FINITE_INFINITY as 0 (NaN) or 1 (infinity)"
#endif

static void run (LADSPA_Handle instance, unsigned long numSamples)
{
    KqAudioPorts* audio = (KqAudioPorts*) instance;
    unsigned long ch, n;

    for (ch = 0; ch < 2; ++ch)
    {
        /* In place or not: the input is read before the output sample is written. */
        for (n = 0; n < numSamples; ++n)
            audio->out[ch][n] = audio->in[ch][n];

        if (numSamples > 0)
           #if KQ_NON_FINITE_INFINITY
            audio->out[ch][0] = INFINITY;
           #else
            audio->out[ch][0] = NAN;
           #endif
    }
}

static const LADSPA_Descriptor descriptor =
{
   #if KQ_NON_FINITE_INFINITY
    KQ_LADSPA_ID_INFINITY_OUTPUT, "klanquist_infinity_output", LADSPA_PROPERTY_HARD_RT_CAPABLE, "Klanquist Fixture Infinity Output",
   #else
    KQ_LADSPA_ID_NAN_OUTPUT, "klanquist_nan_output", LADSPA_PROPERTY_HARD_RT_CAPABLE, "Klanquist Fixture NaN Output",
   #endif
    "Klanquist", "None", kqStereoPortCount, kqStereoPortDescriptors, kqStereoPortNames, kqStereoPortHints, NULL,
    kqInstantiateAudioOnly, kqConnectStereo, NULL, run, NULL, NULL, NULL, kqFreeInstance
};

__attribute__ ((visibility ("default")))
const LADSPA_Descriptor* ladspa_descriptor (unsigned long index)
{
    return index == 0 ? &descriptor : NULL;
}
