/* LV2 entry points of the reference plug-ins (bundle klanquist-reference.lv2). */
#include "ReferenceDsp.h"

#include <lv2/core/lv2.h>

#include <stddef.h>

/* Declared ahead because the descriptor table names instantiate before its body, and that body
   needs the table. */
static LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate,
                               const char* bundlePath, const LV2_Feature* const* features);

static void connectPort (LV2_Handle instance, uint32_t port, void* data)
{
    kqConnect ((KqInstance*) instance, port, data);
}

static void activate (LV2_Handle instance)
{
    kqReset ((KqInstance*) instance);
}

static void run (LV2_Handle instance, uint32_t numSamples)
{
    kqRun ((KqInstance*) instance, numSamples);
}

static void cleanup (LV2_Handle instance)
{
    kqDestroy ((KqInstance*) instance);
}

/* Every URI gets NULL: the plug-ins offer no LV2 extension interface. */
static const void* extensionData (const char* uri)
{
    (void) uri;
    return NULL;
}

/* Fields in LV2_Descriptor order. deactivate is NULL, so activation is the only lifecycle hook
   that reaches the shared code. */
#define KQ_LV2_DESCRIPTOR(uri) { uri, instantiate, connectPort, activate, run, NULL, cleanup, extensionData }

/* Same order as KqKind. */
static const LV2_Descriptor descriptors[kqNumKinds] =
{
    KQ_LV2_DESCRIPTOR (KQ_URI_THRU),
    KQ_LV2_DESCRIPTOR (KQ_URI_GAIN),
    KQ_LV2_DESCRIPTOR (KQ_URI_DELAY),
    KQ_LV2_DESCRIPTOR (KQ_URI_DELAY_UNREPORTED),
    KQ_LV2_DESCRIPTOR (KQ_URI_TANH),
    KQ_LV2_DESCRIPTOR (KQ_URI_HAMMERSTEIN),
    KQ_LV2_DESCRIPTOR (KQ_URI_MONO_GAIN),
    KQ_LV2_DESCRIPTOR (KQ_URI_POLYNOMIAL),
    KQ_LV2_DESCRIPTOR (KQ_URI_ALLOCATING),
    KQ_LV2_DESCRIPTOR (KQ_URI_BLOCK_COST)
};

/* The kind is the descriptor's offset in descriptors, in the same order as KqKind; a pointer
   outside that range yields NULL. The rate, bundle path and features are ignored. */
static LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate,
                               const char* bundlePath, const LV2_Feature* const* features)
{
    const ptrdiff_t index = descriptor - descriptors;
    (void) sampleRate;
    (void) bundlePath;
    (void) features;

    if (index < 0 || index >= (ptrdiff_t) kqNumKinds)
        return NULL;

    return (LV2_Handle) kqCreate ((KqKind) index);
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    /* Returns NULL past the last kind, which ends the host's enumeration. */
    return index < (uint32_t) kqNumKinds ? &descriptors[index] : NULL;
}
