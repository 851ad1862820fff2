/* LADSPA entry points of the reference plug-ins (library klanquist-reference.so). */
#include "ReferenceDsp.h"

#include <ladspa.h>

#include <stddef.h>

/* One row per plug-in kind: the LADSPA unique id, the label a host matches on, and the display
   name. */
typedef struct
{
    unsigned long id;
    const char* label;
    const char* name;
} KqLadspaInfo;

/* Same order as KqKind: JUCE's LADSPA host identifies a plug-in by its index here. */
static const KqLadspaInfo infos[kqNumKinds] =
{
    { KQ_LADSPA_ID_THRU,             "klanquist_thru",             "Klanquist Reference Thru" },
    { KQ_LADSPA_ID_GAIN,             "klanquist_gain",             "Klanquist Reference Gain" },
    { KQ_LADSPA_ID_DELAY,            "klanquist_delay",            "Klanquist Reference Delay" },
    { KQ_LADSPA_ID_DELAY_UNREPORTED, "klanquist_delay_unreported", "Klanquist Reference Delay Unreported" },
    { KQ_LADSPA_ID_TANH,             "klanquist_tanh",             "Klanquist Reference Tanh Drive" },
    { KQ_LADSPA_ID_HAMMERSTEIN,      "klanquist_hammerstein",      "Klanquist Reference Hammerstein" },
    { KQ_LADSPA_ID_MONO_GAIN,        "klanquist_mono_gain",        "Klanquist Reference Mono Gain" },
    { KQ_LADSPA_ID_POLYNOMIAL,       "klanquist_polynomial",       "Klanquist Reference Polynomial" },
    { KQ_LADSPA_ID_ALLOCATING,       "klanquist_allocating",       "Klanquist Reference Allocating" },
    { KQ_LADSPA_ID_BLOCK_COST,       "klanquist_block_cost",       "Klanquist Reference Block Cost" }
};

/* Two audio inputs, two audio outputs and one input control port. The host reads only the first
   kqNumPorts (kind) entries of a descriptor's arrays, so each array must hold at least that many;
   thru, gain and every other kind built on this layout share it. */
static const LADSPA_PortDescriptor stereoDescriptors[5] =
{
    LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,  LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL
};

/* The same audio layout as stereoDescriptors, but the fifth port is an output control. Paired with
   the name "latency", it is the port through which the delay kind reports its delay to the host. */
static const LADSPA_PortDescriptor delayDescriptors[5] =
{
    LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,  LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_CONTROL
};

/* Audio ports, then the Drive and Oversampling inputs, then the latency output, in the same order
   as tanhNames and tanhHints. */
static const LADSPA_PortDescriptor tanhDescriptors[7] =
{
    LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,  LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL, LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_CONTROL
};

static const LADSPA_PortDescriptor polynomialDescriptors[6] =
{
    LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,  LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL, LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL
};

/* One audio input, one audio output and the gain control: three ports, indexed the same way in
   monoNames and monoHints. */
static const LADSPA_PortDescriptor monoDescriptors[3] =
{
    LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL
};

/* Names are matched to ports by index, so each names array must line up entry for entry with its
   descriptors array. */
static const char* const stereoNames[5] = { "In L", "In R", "Out L", "Out R", "" };
static const char* const gainNames[5]   = { "In L", "In R", "Out L", "Out R", "Gain (dB)" };
static const char* const tanhNames[7]   = { "In L", "In R", "Out L", "Out R", "Drive", "Oversampling", "latency" };
/* "latency" is the name by which LADSPA hosts recognise a reported delay. */
static const char* const delayNames[5]  = { "In L", "In R", "Out L", "Out R", "latency" };
static const char* const polynomialNames[6] = { "In L", "In R", "Out L", "Out R", "a2", "a3" };
static const char* const monoNames[3]   = { "In", "Out", "Gain (dB)" };

/* No hint flags and zero bounds, used for audio ports, which take no range. */
#define KQ_AUDIO_HINT { 0, 0.0f, 0.0f }
/* A control bounded on both sides whose default is the middle of the range: bounds of −60 and +60,
   for example, would give a default of 0. */
#define KQ_MIDDLE_HINT(lo, hi) \
    { LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_DEFAULT_MIDDLE, (float) (lo), (float) (hi) }

static const LADSPA_PortRangeHint stereoHints[5] = { KQ_AUDIO_HINT, KQ_AUDIO_HINT, KQ_AUDIO_HINT, KQ_AUDIO_HINT, KQ_AUDIO_HINT };
static const LADSPA_PortRangeHint gainHints[5]   = { KQ_AUDIO_HINT, KQ_AUDIO_HINT, KQ_AUDIO_HINT, KQ_AUDIO_HINT,
                                                     KQ_MIDDLE_HINT (KQ_GAIN_MIN_DB, KQ_GAIN_MAX_DB) };
/* Oversampling 0 … 3 (1x … 8x) defaults to its minimum, an end of the range, which JUCE's host
   keeps as it keeps the midpoint. */
static const LADSPA_PortRangeHint tanhHints[7]   = { KQ_AUDIO_HINT, KQ_AUDIO_HINT, KQ_AUDIO_HINT, KQ_AUDIO_HINT,
                                                     KQ_MIDDLE_HINT (KQ_DRIVE_MIN, KQ_DRIVE_MAX),
                                                     { LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_INTEGER
                                                        | LADSPA_HINT_DEFAULT_MINIMUM,
                                                       (float) KQ_OVERSAMPLING_MIN, (float) KQ_OVERSAMPLING_MAX },
                                                     { LADSPA_HINT_INTEGER, 0.0f, 0.0f } };
/* The latency output is marked integer only: it is a count of samples, with no bounds. */
static const LADSPA_PortRangeHint delayHints[5]  = { KQ_AUDIO_HINT, KQ_AUDIO_HINT, KQ_AUDIO_HINT, KQ_AUDIO_HINT,
                                                     { LADSPA_HINT_INTEGER, 0.0f, 0.0f } };
static const LADSPA_PortRangeHint polynomialHints[6] = { KQ_AUDIO_HINT, KQ_AUDIO_HINT, KQ_AUDIO_HINT, KQ_AUDIO_HINT,
                                                         KQ_MIDDLE_HINT (KQ_POLY_COEFF_MIN, KQ_POLY_COEFF_MAX),
                                                         KQ_MIDDLE_HINT (KQ_POLY_COEFF_MIN, KQ_POLY_COEFF_MAX) };
static const LADSPA_PortRangeHint monoHints[3]   = { KQ_AUDIO_HINT, KQ_AUDIO_HINT,
                                                     KQ_MIDDLE_HINT (KQ_GAIN_MIN_DB, KQ_GAIN_MAX_DB) };

/* Declared ahead because the descriptor table built in buildDescriptors names instantiate, and
   instantiate in turn needs the descriptors array defined below. */
static LADSPA_Handle instantiate (const LADSPA_Descriptor* descriptor, unsigned long sampleRate);

/* The LADSPA port index is narrowed to unsigned and passed on with the host's buffer pointer. */
static void connectPort (LADSPA_Handle instance, unsigned long port, LADSPA_Data* data)
{
    kqConnect ((KqInstance*) instance, (unsigned) port, data);
}

/* Each host activation goes through kqReset, including a second activation of the same instance. */
static void activate (LADSPA_Handle instance)
{
    kqReset ((KqInstance*) instance);
}

static void run (LADSPA_Handle instance, unsigned long numSamples)
{
    kqRun ((KqInstance*) instance, numSamples);
}

static void cleanup (LADSPA_Handle instance)
{
    kqDestroy ((KqInstance*) instance);
}

/* Fields follow LADSPA_Descriptor order. ImplementationData, run_adding, set_run_adding_gain and
   deactivate are left NULL, so a host can only call run and has no deactivate hook. */
#define KQ_LADSPA_DESCRIPTOR(kind, descriptors, names, hints) \
    { infos[kind].id, infos[kind].label, LADSPA_PROPERTY_HARD_RT_CAPABLE, infos[kind].name, "Klanquist", "None", \
      kqNumPorts (kind), descriptors, names, hints, \
      NULL, instantiate, connectPort, activate, run, NULL, NULL, NULL, cleanup }

/* Zeroed until the constructor fills it. instantiate recovers the kind from a descriptor's
   position in this array, so a host must pass back a pointer that ladspa_descriptor returned. */
static LADSPA_Descriptor descriptors[kqNumKinds];

/* Filled when the library is loaded, before any host can ask for a descriptor: the port
   counts come from the shared layout, which is not a constant expression in C. */
__attribute__ ((constructor))
static void buildDescriptors (void)
{
    /* The rows must stay in KqKind order, because infos[kind] and descriptors[kind] are looked up
       by that same index. */
    const LADSPA_Descriptor table[kqNumKinds] =
    {
        KQ_LADSPA_DESCRIPTOR (kqThru,            stereoDescriptors, stereoNames, stereoHints),
        KQ_LADSPA_DESCRIPTOR (kqGain,            stereoDescriptors, gainNames,   gainHints),
        KQ_LADSPA_DESCRIPTOR (kqDelay,           delayDescriptors,  delayNames,  delayHints),
        KQ_LADSPA_DESCRIPTOR (kqDelayUnreported, stereoDescriptors, stereoNames, stereoHints),
        KQ_LADSPA_DESCRIPTOR (kqTanh,            tanhDescriptors,   tanhNames,   tanhHints),
        KQ_LADSPA_DESCRIPTOR (kqHammerstein,     stereoDescriptors, stereoNames, stereoHints),
        KQ_LADSPA_DESCRIPTOR (kqMonoGain,        monoDescriptors,   monoNames,   monoHints),
        KQ_LADSPA_DESCRIPTOR (kqPolynomial,      polynomialDescriptors, polynomialNames, polynomialHints),
        KQ_LADSPA_DESCRIPTOR (kqAllocating,      stereoDescriptors, stereoNames, stereoHints),
        KQ_LADSPA_DESCRIPTOR (kqBlockCost,       stereoDescriptors, stereoNames, stereoHints)
    };
    int i;

    /* C cannot assign one array to another, so the table is copied into the static array element
       by element. */
    for (i = 0; i < (int) kqNumKinds; ++i)
        descriptors[i] = table[i];
}

/* The kind is the descriptor's offset in descriptors: &descriptors[2], for example, yields 2, the
   third row of the table, which is kqDelay. The sample rate is not used. */
static LADSPA_Handle instantiate (const LADSPA_Descriptor* descriptor, unsigned long sampleRate)
{
    const ptrdiff_t index = descriptor - descriptors;
    (void) sampleRate;

    /* An offset outside 0 … kqNumKinds − 1 makes instantiation fail with NULL instead of reaching
       kqCreate. */
    if (index < 0 || index >= (ptrdiff_t) kqNumKinds)
        return NULL;

    return (LADSPA_Handle) kqCreate ((KqKind) index);
}

__attribute__ ((visibility ("default")))
const LADSPA_Descriptor* ladspa_descriptor (unsigned long index)
{
    /* Hosts ask for index 0, 1, 2, … until they get NULL, so index kqNumKinds ends the list after
       the last kind. */
    return index < (unsigned long) kqNumKinds ? &descriptors[index] : NULL;
}
