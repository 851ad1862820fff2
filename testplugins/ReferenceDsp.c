#include "ReferenceDsp.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

unsigned kqNumChannels (KqKind kind)
{
    return kind == kqMonoGain ? 1u : 2u;
}

int kqHasControl (KqKind kind)
{
    return kind == kqGain || kind == kqMonoGain || kind == kqTanh || kind == kqDelay || kind == kqPolynomial;
}

unsigned kqNumControls (KqKind kind)
{
    return kind == kqPolynomial ? 2u : (kqHasControl (kind) ? 1u : 0u);
}

int kqControlIsOutput (KqKind kind)
{
    return kind == kqDelay;
}

unsigned kqNumPorts (KqKind kind)
{
    return 2u * kqNumChannels (kind) + kqNumControls (kind);
}

KqInstance* kqCreate (KqKind kind)
{
    KqInstance* instance;

    if ((int) kind < 0 || kind >= kqNumKinds)
        return NULL;

    instance = (KqInstance*) calloc (1, sizeof (KqInstance));

    if (instance != NULL)
    {
        instance->kind = kind;
        instance->numChannels = kqNumChannels (kind);
    }

    return instance;
}

void kqDestroy (KqInstance* instance)
{
    free (instance);
}

void kqConnect (KqInstance* instance, unsigned port, void* data)
{
    const unsigned numChannels = instance->numChannels;

    if (port < numChannels)
        instance->in[port] = (const float*) data;
    else if (port < 2u * numChannels)
        instance->out[port - numChannels] = (float*) data;
    else if (port == 2u * numChannels && kqHasControl (instance->kind))
    {
        if (kqControlIsOutput (instance->kind))
            instance->latencyOut = (float*) data;
        else
            instance->control = (const float*) data;
    }
    else if (port == 2u * numChannels + 1u && instance->kind == kqPolynomial)
        instance->control2 = (const float*) data;
}

void kqReset (KqInstance* instance)
{
    memset (instance->delayLine, 0, sizeof (instance->delayLine));
    memset (instance->history, 0, sizeof (instance->history));
    instance->delayPos = 0;
}

static double portValue (const float* port, double defaultValue, double lo, double hi)
{
    double v;

    if (port == NULL)
        return defaultValue;

    v = (double) *port;

    if (! (v >= lo))  return lo;  /* also catches NaN */
    if (v > hi)       return hi;
    return v;
}

static double controlValue (const KqInstance* instance, double defaultValue, double lo, double hi)
{
    return portValue (instance->control, defaultValue, lo, hi);
}

static void runPolynomial (const float* in, float* out, unsigned long n, double a2, double a3)
{
    unsigned long i;

    for (i = 0; i < n; ++i)
    {
        const double x = (double) in[i];
        out[i] = (float) (x + a2 * x * x + a3 * x * x * x);
    }
}

/* A chain of dependent multiply-adds per sample whose result feeds the output: the compiler
   can neither drop nor shorten it, and the output stays exactly the input (the chain's value
   is multiplied by zero only at run time, through a volatile). */
static volatile double blockCostZero = 0.0;

static void runBlockCost (const float* in, float* out, unsigned long n)
{
    const double zero = blockCostZero;
    unsigned long i;
    int k;

    for (i = 0; i < n; ++i)
    {
        const double x = (double) in[i];
        double acc = x;

        for (k = 0; k < KQ_BLOCK_COST_OPS_PER_SAMPLE; ++k)
            acc = acc * 0.999999 + 1.0e-9;

        out[i] = (float) (x + zero * acc);
    }
}

static void runScaled (const float* in, float* out, unsigned long n, double factor)
{
    unsigned long i;

    for (i = 0; i < n; ++i)
        out[i] = (float) (factor * (double) in[i]);
}

static void runTanh (const float* in, float* out, unsigned long n, double drive)
{
    unsigned long i;

    for (i = 0; i < n; ++i)
        out[i] = (float) tanh (drive * (double) in[i]);
}

/* The ring position is shared by both channels, so it advances once per block, after the
   last channel; reading before writing each sample keeps in-place buffers correct. */
static void runDelay (KqInstance* instance, unsigned channel, unsigned long n)
{
    const float* in = instance->in[channel];
    float* out = instance->out[channel];
    float* line = instance->delayLine[channel];
    unsigned pos = instance->delayPos;
    unsigned long i;

    for (i = 0; i < n; ++i)
    {
        const float x = in[i];
        out[i] = line[pos];
        line[pos] = x;

        if (++pos == KQ_DELAY_SAMPLES)
            pos = 0;
    }
}

/* The history holds the inputs before the current sample, so each output sample reads
   only its own input from the buffer: safe when input and output are the same buffer. */
static void runHammerstein (KqInstance* instance, unsigned channel, unsigned long n)
{
    const float* in = instance->in[channel];
    float* out = instance->out[channel];
    double* history = instance->history[channel];
    double window[KQ_HAMMERSTEIN_MAX_TAPS];
    unsigned long i;
    int k;

    for (i = 0; i < n; ++i)
    {
        double y = 0.0;

        window[0] = (double) in[i];

        for (k = 1; k < KQ_HAMMERSTEIN_MAX_TAPS; ++k)
            window[k] = history[k - 1];

        for (k = 0; k < KQ_HAMMERSTEIN_G1_TAPS; ++k)
            y += kqHammersteinG1[k] * window[k];

        for (k = 0; k < KQ_HAMMERSTEIN_G2_TAPS; ++k)
            y += kqHammersteinG2[k] * window[k] * window[k];

        for (k = 0; k < KQ_HAMMERSTEIN_G3_TAPS; ++k)
            y += kqHammersteinG3[k] * window[k] * window[k] * window[k];

        for (k = KQ_HAMMERSTEIN_MAX_TAPS - 2; k > 0; --k)
            history[k] = history[k - 1];

        history[0] = window[0];
        out[i] = (float) y;
    }
}

void kqRun (KqInstance* instance, unsigned long numSamples)
{
    unsigned c;
    double gainDb, drive, a2, a3;

    if (instance->kind == kqAllocating)
    {
        /* The allocation must not be optimised away: touch it through a volatile pointer. */
        volatile char* block = (volatile char*) malloc (KQ_ALLOCATING_BYTES);

        if (block != NULL)
        {
            block[0] = (char) numSamples;
            free ((void*) block);
        }
    }

    if (instance->latencyOut != NULL)
        *instance->latencyOut = (float) KQ_DELAY_SAMPLES;

    for (c = 0; c < instance->numChannels; ++c)
    {
        const float* in = instance->in[c];
        float* out = instance->out[c];

        if (in == NULL || out == NULL)
            continue;

        switch (instance->kind)
        {
            case kqThru:
            case kqAllocating:
                if (in != out)
                    memmove (out, in, numSamples * sizeof (float));
                break;

            case kqGain:
            case kqMonoGain:
                gainDb = controlValue (instance, KQ_GAIN_DEFAULT_DB, KQ_GAIN_MIN_DB, KQ_GAIN_MAX_DB);
                runScaled (in, out, numSamples, pow (10.0, gainDb / 20.0));
                break;

            case kqDelay:
            case kqDelayUnreported:
                runDelay (instance, c, numSamples);
                break;

            case kqTanh:
                drive = controlValue (instance, KQ_DRIVE_DEFAULT, KQ_DRIVE_MIN, KQ_DRIVE_MAX);
                runTanh (in, out, numSamples, drive);
                break;

            case kqHammerstein:
                runHammerstein (instance, c, numSamples);
                break;

            case kqPolynomial:
                a2 = portValue (instance->control, KQ_POLY_COEFF_DEFAULT, KQ_POLY_COEFF_MIN, KQ_POLY_COEFF_MAX);
                a3 = portValue (instance->control2, KQ_POLY_COEFF_DEFAULT, KQ_POLY_COEFF_MIN, KQ_POLY_COEFF_MAX);
                runPolynomial (in, out, numSamples, a2, a3);
                break;

            case kqBlockCost:
                runBlockCost (in, out, numSamples);
                break;

            case kqNumKinds:
            default:
                break;
        }
    }

    if (instance->kind == kqDelay || instance->kind == kqDelayUnreported)
        instance->delayPos = (unsigned) ((instance->delayPos + numSamples) % KQ_DELAY_SAMPLES);
}
