/* A LADSPA library with one stereo pass-through plug-in that loads, prepares and activates
   like any other and then crashes (KQ_PROCESS_FAULT_HANG 0) or hangs (1) in its first run
   call: the fault of a plug-in under development that breaks only while it processes. */
#include "FaultyInstantiation.h"
#include "LadspaFixture.h"

#ifndef KQ_PROCESS_FAULT_HANG
 #error "define KQ_PROCESS_FAULT_HANG as 0 (crash) or 1 (hang)"
#endif

static void run (LADSPA_Handle instance, unsigned long numSamples)
{
    (void) instance;
    (void) numSamples;

   #if KQ_PROCESS_FAULT_HANG
    kqHangForever();
   #else
    kqCrashNow();
   #endif
}

static const LADSPA_Descriptor descriptor =
{
   #if KQ_PROCESS_FAULT_HANG
    7996, "klanquist_process_hang", 0, "Klanquist Faulty Process Hang",
   #else
    7995, "klanquist_process_crash", 0, "Klanquist Faulty Process Crash",
   #endif
    "Klanquist", "None", kqStereoPortCount, kqStereoPortDescriptors, kqStereoPortNames, kqStereoPortHints, NULL,
    kqInstantiateAudioOnly, kqConnectStereo, NULL, run, NULL, NULL, NULL, kqFreeInstance
};

__attribute__ ((visibility ("default")))
const LADSPA_Descriptor* ladspa_descriptor (unsigned long index)
{
    return index == 0 ? &descriptor : NULL;
}
