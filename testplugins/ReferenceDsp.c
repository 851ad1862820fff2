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
    if (kind == kqPolynomial)
        return 2u;

    if (kind == kqTanh)
        return 3u;  /* drive, oversampling, latency (output) */

    return kqHasControl (kind) ? 1u : 0u;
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

        if (kind == kqTanh)
        {
            double taps[4 * KQ_HALF_BAND_OUTER_HALF_TAPS - 1];
            int i;

            kqDesignHalfBand (KQ_HALF_BAND_OUTER_HALF_TAPS, taps);

            for (i = 0; i < 2 * KQ_HALF_BAND_OUTER_HALF_TAPS; ++i)
                instance->oversampler.outerTaps[i] = taps[2 * i];

            kqDesignHalfBand (KQ_HALF_BAND_INNER_HALF_TAPS, taps);

            for (i = 0; i < 2 * KQ_HALF_BAND_INNER_HALF_TAPS; ++i)
                instance->oversampler.innerTaps[i] = taps[2 * i];
        }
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
    else if (port == 2u * numChannels + 1u && (instance->kind == kqPolynomial || instance->kind == kqTanh))
        instance->control2 = (const float*) data;
    else if (port == 2u * numChannels + 2u && instance->kind == kqTanh)
        instance->latencyOut = (float*) data;
}

static void clearOversampler (KqOversampler* os)
{
    memset (os->stages, 0, sizeof (os->stages));
    memset (os->pad, 0, sizeof (os->pad));
    os->padPos[0] = os->padPos[1] = 0;
}

void kqReset (KqInstance* instance)
{
    memset (instance->delayLine, 0, sizeof (instance->delayLine));
    memset (instance->history, 0, sizeof (instance->history));
    instance->delayPos = 0;
    clearOversampler (&instance->oversampler);
}

/* The zeroth-order modified Bessel function of the first kind, by its power series. */
static double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    int k;

    for (k = 1; k < 200; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;

        if (term < 1.0e-17 * sum)
            break;
    }

    return sum;
}

void kqDesignHalfBand (int halfTaps, double* taps)
{
    const int half = 2 * halfTaps - 1;    /* the centre, and the half-length */
    const double pi = 3.14159265358979323846;
    const double beta = KQ_HALF_BAND_KAISER_BETA;
    double sum = 0.0;
    int k;

    /* h[k] = 1/2 sinc ((k - M) / 2), windowed: zero at every even distance from the centre. */
    for (k = 0; k <= 2 * half; ++k)
    {
        const int d = k - half;

        if (d == 0)
            taps[k] = 0.5;
        else if (d % 2 == 0)
            taps[k] = 0.0;
        else
        {
            const double t = 0.5 * pi * d;
            const double r = (double) d / half;
            taps[k] = 0.5 * sin (t) / t * besselI0 (beta * sqrt (1.0 - r * r)) / besselI0 (beta);
            sum += taps[k];
        }
    }

    /* The taps off the centre sum to 1/2 as the centre does, so that each half of the
       interpolator passes 0 Hz with gain 1 and the filter with gain 1. */
    for (k = 0; k <= 2 * half; ++k)
        if ((k - half) % 2 != 0)
            taps[k] *= 0.5 / sum;
}

/* K of stage s (0 the outermost). */
static unsigned halfTapsOfStage (int stage)
{
    return stage == 0 ? KQ_HALF_BAND_OUTER_HALF_TAPS : KQ_HALF_BAND_INNER_HALF_TAPS;
}

/* Delay of the stages' filters, counted at the highest rate (stage s delays by 4K - 2
   samples of its higher rate, 2^(numStages - 1 - s) of the highest), and the highest-rate
   delay that rounds it up to whole base samples. */
static unsigned stagesDelayAtTop (int numStages)
{
    unsigned delay = 0;
    int s;

    for (s = 0; s < numStages; ++s)
        delay += (4u * halfTapsOfStage (s) - 2u) << (numStages - 1 - s);

    return delay;
}

static unsigned padAtTop (int numStages)
{
    const unsigned factor = 1u << numStages;
    return (factor - stagesDelayAtTop (numStages) % factor) % factor;
}

unsigned kqOversamplingLatency (int numStages)
{
    if (numStages <= 0)
        return 0;

    return (stagesDelayAtTop (numStages) + padAtTop (numStages)) >> numStages;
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

/* One sample at the lower rate of stage `stage`: up 2x (the even output through the side
   taps at gain 2, the odd one the input K - 1 samples back through the centre tap), the two
   samples through the stages above (tanh at the top, after the rounding delay), then down
   2x (the side taps on the even samples, the centre on the odd sample K back). */
static double runOversampled (KqOversampler* os, unsigned channel, int stage, double x, double drive)
{
    const unsigned mask = KQ_HALF_BAND_RING - 1u;
    const unsigned halfTaps = halfTapsOfStage (stage);
    const double* taps = stage == 0 ? os->outerTaps : os->innerTaps;
    KqHalfBandStage* st;
    const double* recent;
    double even = 0.0, odd, y;
    unsigned pos, i;

    if (stage == os->numStages)
    {
        const unsigned p = (os->padPos[channel] + 1u) & (KQ_OVERSAMPLING_PAD_RING - 1u);
        os->padPos[channel] = p;
        os->pad[channel][p] = x;
        return tanh (drive * os->pad[channel][(p - os->padDelay) & (KQ_OVERSAMPLING_PAD_RING - 1u)]);
    }

    st = &os->stages[channel][stage];
    pos = (st->pos + 1u) & mask;
    st->pos = pos;

    st->upInput[pos] = st->upInput[pos + KQ_HALF_BAND_RING] = x;
    recent = st->upInput + pos + KQ_HALF_BAND_RING;     /* recent[-i] = x[n - i] */

    for (i = 0; i < 2u * halfTaps; ++i)
        even += taps[i] * recent[-(int) i];

    even *= 2.0;
    odd = recent[-(int) (halfTaps - 1u)];

    even = runOversampled (os, channel, stage + 1, even, drive);
    odd = runOversampled (os, channel, stage + 1, odd, drive);

    st->downEven[pos] = st->downEven[pos + KQ_HALF_BAND_RING] = even;
    st->downOdd[pos] = st->downOdd[pos + KQ_HALF_BAND_RING] = odd;
    recent = st->downEven + pos + KQ_HALF_BAND_RING;

    y = 0.5 * st->downOdd[pos + KQ_HALF_BAND_RING - halfTaps];

    for (i = 0; i < 2u * halfTaps; ++i)
        y += taps[i] * recent[-(int) i];

    return y;
}

static void runTanhOversampled (KqInstance* instance, unsigned channel, unsigned long n, double drive)
{
    const float* in = instance->in[channel];
    float* out = instance->out[channel];
    unsigned long i;

    for (i = 0; i < n; ++i)
        out[i] = (float) runOversampled (&instance->oversampler, channel, 0, (double) in[i], drive);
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

    if (instance->kind == kqTanh)
    {
        /* A new factor starts from silence: the stages of another factor hold other rates. */
        const int stages = (int) floor (portValue (instance->control2, KQ_OVERSAMPLING_DEFAULT,
                                                   KQ_OVERSAMPLING_MIN, KQ_OVERSAMPLING_MAX) + 0.5);

        if (stages != instance->oversampler.numStages)
        {
            clearOversampler (&instance->oversampler);
            instance->oversampler.numStages = stages;
            instance->oversampler.padDelay = padAtTop (stages);
        }

        if (instance->latencyOut != NULL)
            *instance->latencyOut = (float) kqOversamplingLatency (stages);
    }
    else if (instance->latencyOut != NULL)
    {
        *instance->latencyOut = (float) KQ_DELAY_SAMPLES;
    }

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

                if (instance->oversampler.numStages == 0)
                    runTanh (in, out, numSamples, drive);
                else
                    runTanhOversampled (instance, c, numSamples, drive);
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
