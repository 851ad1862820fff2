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

/** Samples a stage's rings hold: a power of two at least as long as the outer stage's
    2K side taps. */
#define KQ_HALF_BAND_RING 256

/** The highest-rate delay that rounds the oversampling latency up to whole base samples is
    shorter than the 2^3 samples of one base sample. */
#define KQ_OVERSAMPLING_PAD_RING 8

/** One channel's memory in one 2x stage: the recent inputs of the interpolator, and the
    recent even and odd samples reaching the decimator, each a ring written twice (at pos
    and pos + KQ_HALF_BAND_RING) so that the newest values always lie side by side. */
typedef struct
{
    double upInput[2 * KQ_HALF_BAND_RING];
    double downEven[2 * KQ_HALF_BAND_RING];
    double downOdd[2 * KQ_HALF_BAND_RING];
    unsigned pos;
} KqHalfBandStage;

/** The oversampled tanh's state: the taps off the centre (every other tap, designed once per
    instance) of the outer and the inner stages, the stages of both channels, the
    highest-rate delay, and the factor they were filled at. */
typedef struct
{
    double outerTaps[2 * KQ_HALF_BAND_OUTER_HALF_TAPS];
    double innerTaps[2 * KQ_HALF_BAND_INNER_HALF_TAPS];
    KqHalfBandStage stages[2][KQ_OVERSAMPLING_MAX];
    double pad[2][KQ_OVERSAMPLING_PAD_RING];
    unsigned padPos[2];
    int numStages;
    unsigned padDelay;      /* samples at the highest rate */
} KqOversampler;

/** One instance. All its state (delay lines, histories) lives inside the struct, which is
    allocated once when the instance is created: running never allocates. */
typedef struct
{
    KqKind kind;
    unsigned numChannels;
    const float* in[2];
    float* out[2];
    const float* control;   /* gain in dB, drive or a2; null until the host connects it */
    const float* control2;  /* a3 of the polynomial, oversampling of the tanh drive */
    float* latencyOut;      /* reporting delay and tanh drive */
    float delayLine[2][KQ_DELAY_SAMPLES];
    unsigned delayPos;
    double history[2][KQ_HAMMERSTEIN_MAX_TAPS - 1]; /* x[n-1], x[n-2], ... per channel */
    KqOversampler oversampler;
} KqInstance;

/** Audio channels (inputs = outputs) of a kind: 1 for the mono gain, else 2. */
unsigned kqNumChannels (KqKind kind);

/** Number of ports of a kind (audio ports plus its control ports). */
unsigned kqNumPorts (KqKind kind);

/** Whether the kind has a control port, and whether that port is an output. */
int kqHasControl (KqKind kind);

/** The half-band FIR of an oversampling stage with K = halfTaps (see
    ReferencePluginBehaviour.h): its 4K - 1 taps h[0 .. 4K - 2], centre h[2K - 1] = 1/2, unit
    gain at 0 Hz. */
void kqDesignHalfBand (int halfTaps, double* taps);

/** Latency in base-rate samples of 2^numStages x oversampling (0 … 3 stages). */
unsigned kqOversamplingLatency (int numStages);

/** Control ports of a kind: 0, 1, 2 for the polynomial, 3 for the tanh drive. */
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
