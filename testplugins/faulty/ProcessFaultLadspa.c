/* A LADSPA library with one stereo pass-through plug-in that loads, prepares and activates
   like any other and then crashes (KQ_PROCESS_FAULT_HANG 0) or hangs (1) in its first run
   call: the fault of a plug-in under development that breaks only while it processes. */
#include "FaultyInstantiation.h"

#include <ladspa.h>

#include <stdlib.h>

#ifndef KQ_PROCESS_FAULT_HANG
 #error "define KQ_PROCESS_FAULT_HANG as 0 (crash) or 1 (hang)"
#endif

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

static void cleanup (LADSPA_Handle instance)
{
    free (instance);
}

static const LADSPA_Descriptor descriptor =
{
   #if KQ_PROCESS_FAULT_HANG
    7996, "klanquist_process_hang", 0, "Klanquist Faulty Process Hang",
   #else
    7995, "klanquist_process_crash", 0, "Klanquist Faulty Process Crash",
   #endif
    "Klanquist", "None", numPorts, portDescriptors, portNames, portHints, NULL,
    instantiate, connectPort, NULL, run, NULL, NULL, NULL, cleanup
};

__attribute__ ((visibility ("default")))
const LADSPA_Descriptor* ladspa_descriptor (unsigned long index)
{
    return index == 0 ? &descriptor : NULL;
}
