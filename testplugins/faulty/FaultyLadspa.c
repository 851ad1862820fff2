/* A LADSPA library with one plug-in that crashes (KQ_FAULTY_HANG 0) or hangs (1) in
   instantiate. JUCE's LADSPA host instantiates the first plug-in of a file while scanning
   it, so each fault gets a file of its own. */
#include "FaultyInstantiation.h"
#include "ReferencePluginBehaviour.h"

#include <ladspa.h>

#include <stddef.h>

#ifndef KQ_FAULTY_HANG
 #error "define KQ_FAULTY_HANG as 0 (crash) or 1 (hang)"
#endif

static const LADSPA_PortDescriptor portDescriptors[2] = { LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
                                                          LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO };
static const char* const portNames[2] = { "In", "Out" };
static const LADSPA_PortRangeHint portHints[2] = { { 0, 0.0f, 0.0f }, { 0, 0.0f, 0.0f } };

static LADSPA_Handle instantiate (const LADSPA_Descriptor* descriptor, unsigned long sampleRate)
{
    (void) descriptor;
    (void) sampleRate;

   #if KQ_FAULTY_HANG
    kqHangForever();
   #else
    kqCrashNow();
   #endif

    return NULL;
}

static void connectPort (LADSPA_Handle instance, unsigned long port, LADSPA_Data* data)  { (void) instance; (void) port; (void) data; }
static void run (LADSPA_Handle instance, unsigned long numSamples)                       { (void) instance; (void) numSamples; }
static void cleanup (LADSPA_Handle instance)                                             { (void) instance; }

static const LADSPA_Descriptor descriptor =
{
   #if KQ_FAULTY_HANG
    KQ_LADSPA_ID_FAULTY_HANG, "klanquist_faulty_hang", 0, "Klanquist Faulty Hang",
   #else
    KQ_LADSPA_ID_FAULTY_CRASH, "klanquist_faulty_crash", 0, "Klanquist Faulty Crash",
   #endif
    "Klanquist", "None", 2, portDescriptors, portNames, portHints, NULL,
    instantiate, connectPort, NULL, run, NULL, NULL, NULL, cleanup
};

__attribute__ ((visibility ("default")))
const LADSPA_Descriptor* ladspa_descriptor (unsigned long index)
{
    return index == 0 ? &descriptor : NULL;
}
