/* LV2 plug-ins that crash or hang in instantiate (bundle klanquist-faulty.lv2). */
#include "FaultyInstantiation.h"
#include "ReferencePluginBehaviour.h"

#include <lv2/core/lv2.h>

#include <stddef.h>

/* Declared ahead because the descriptor table names instantiate, and instantiate in turn compares
   against that table. */
static LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate,
                               const char* bundlePath, const LV2_Feature* const* features);

static void connectPort (LV2_Handle instance, uint32_t port, void* data)  { (void) instance; (void) port; (void) data; }
static void run (LV2_Handle instance, uint32_t numSamples)                { (void) instance; (void) numSamples; }
static void cleanup (LV2_Handle instance)                                 { (void) instance; }

/* Entry 0 crashes and entry 1 hangs; both share one instantiate, which tells them apart by
   address. */
static const LV2_Descriptor descriptors[2] =
{
    { KQ_URI_FAULTY_CRASH, instantiate, connectPort, NULL, run, NULL, cleanup, NULL },
    { KQ_URI_FAULTY_HANG,  instantiate, connectPort, NULL, run, NULL, cleanup, NULL }
};

static LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate,
                               const char* bundlePath, const LV2_Feature* const* features)
{
    (void) sampleRate;
    (void) bundlePath;
    (void) features;

    /* Only the exact address of descriptors[0] crashes; any other descriptor hangs. */
    if (descriptor == &descriptors[0])
        kqCrashNow();
    else
        kqHangForever();

    /* Never reached, since both calls above end the process or never return. */
    return NULL;
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index < 2 ? &descriptors[index] : NULL;
}
