/*
    Processing of the reference plug-ins, independent of the plug-in format. The LV2 and
    LADSPA wrappers only map their entry points onto these functions, so both formats behave
    identically. Plain C: these plug-ins must load into any host without a C++ runtime.
*/
#ifndef KLANQUIST_REFERENCE_DSP_H
#define KLANQUIST_REFERENCE_DSP_H

#include "ReferencePluginBehaviour.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The reference plug-ins, in the order both formats list them. */
typedef enum
{
    kqThru = 0,
    kqGain,
    kqDelay,
    kqDelayUnreported,
    kqTanh,
    kqHammerstein,
    kqMonoGain,
    kqPolynomial,
    kqAllocating,
    kqBlockCost,
    kqNumKinds
} KqKind;

/** One instance. All its state (delay lines, histories) lives inside the struct, which is
    allocated once when the instance is created: running never allocates. */
typedef struct
{
    KqKind kind;
    unsigned numChannels;
    const float* in[2];
    float* out[2];
    const float* control;   /* gain in dB, drive or a2; null until the host connects it */
    const float* control2;  /* a3 of the polynomial */
    float* latencyOut;      /* reporting delay only */
    float delayLine[2][KQ_DELAY_SAMPLES];
    unsigned delayPos;
    double history[2][KQ_HAMMERSTEIN_MAX_TAPS - 1]; /* x[n-1], x[n-2], ... per channel */
} KqInstance;

/** Audio channels (inputs = outputs) of a kind: 1 for the mono gain, else 2. */
unsigned kqNumChannels (KqKind kind);

/** Number of ports of a kind (audio ports plus its control ports). */
unsigned kqNumPorts (KqKind kind);

/** Whether the kind has a control port, and whether that port is an output. */
int kqHasControl (KqKind kind);

/** Control ports of a kind: 0, 1, or 2 for the polynomial. */
unsigned kqNumControls (KqKind kind);
int kqControlIsOutput (KqKind kind);

/** A new instance in its reset state, or null when memory is short. */
KqInstance* kqCreate (KqKind kind);
void kqDestroy (KqInstance* instance);

/** Connects a port in the shared layout (see ReferencePluginBehaviour.h); other port
    numbers are ignored. Inputs and outputs may share a buffer. */
void kqConnect (KqInstance* instance, unsigned port, void* data);

/** Clears delay lines and histories: the output then equals that of a fresh instance. */
void kqReset (KqInstance* instance);

/** Processes numSamples samples in place or out of place. Only the allocating kind
    allocates (and frees) memory here. Channels whose input or output is
    not connected are skipped; an unconnected control keeps its default. */
void kqRun (KqInstance* instance, unsigned long numSamples);

#ifdef __cplusplus
}
#endif

#endif
