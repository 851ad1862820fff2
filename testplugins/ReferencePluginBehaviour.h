/*
    The exact behaviour of the Klanquist reference plug-ins, shared by the plug-ins (plain C)
    and by the tests that check them (C++). Every plug-in computes in double precision and
    rounds once to float on output, so a test that repeats the formula in double precision
    agrees with the plug-in to float rounding.

    All plug-ins behave the same at every sample rate: delays are counted in samples.
*/
#ifndef KLANQUIST_REFERENCE_PLUGIN_BEHAVIOUR_H
#define KLANQUIST_REFERENCE_PLUGIN_BEHAVIOUR_H

/** Gain control in dB: y = x * 10^(gain / 20).
    The range is symmetric about the default so that the default sits exactly in the middle:
    hosts that map a control's 0..1 value linearly onto its range (JUCE's LADSPA host does,
    and it forgets a default of 0 that is not the minimum) keep 0 dB across a round trip. */
#define KQ_GAIN_MIN_DB       (-60.0)
#define KQ_GAIN_MAX_DB       (60.0)
#define KQ_GAIN_DEFAULT_DB   (0.0)

/** Pure delay in samples, fixed. The reporting variant announces it as its latency. */
#define KQ_DELAY_SAMPLES     64

/** Drive g of y = tanh (g * x); the default sits in the middle of the range (see gain). */
#define KQ_DRIVE_MIN         (0.0)
#define KQ_DRIVE_MAX         (4.0)
#define KQ_DRIVE_DEFAULT     (2.0)

/** Oversampling of the tanh drive: an integer control 0 … 3 for 1x, 2x, 4x and 8x, default 0
    (1x: y = tanh (drive * x) exactly, no latency). Above 1x the signal passes 1 … 3 cascaded
    2x stages up, tanh at the highest rate, and the same stages down. Each stage is a
    linear-phase half-band FIR (windowed sinc, Kaiser window, beta 15.57 for 150 dB) of
    4K - 1 taps, used with gain 2 to interpolate and with gain 1 before dropping every other
    sample; K is the half-tap count below.
    The outermost stage (base rate and twice it) is sharp: at least 140 dB down from 0.265 of
    its higher rate, flat within 0.001 dB up to 0.237 of it, so that a harmonic just above
    half the base rate (the third of an 8 kHz tone at 44.1 kHz lies at 0.272) is gone before
    the rate is halved. The inner stages only keep their images and folds out of what the
    outer one passes: at least 150 dB down from 0.355 of their higher rate, flat within
    0.000001 dB up to 0.14 of it.
    A stage delays by 2K - 1 samples of its lower rate; a delay of a few samples at the
    highest rate makes the whole latency a whole number of samples at the base rate,
    reported through the LV2 latency port and the LADSPA "latency" output control:
    KQ_OVERSAMPLING_LATENCY_n for 2^n x. */
#define KQ_OVERSAMPLING_MIN          0
#define KQ_OVERSAMPLING_MAX          3
#define KQ_OVERSAMPLING_DEFAULT      0
#define KQ_HALF_BAND_OUTER_HALF_TAPS 84
#define KQ_HALF_BAND_INNER_HALF_TAPS 16
#define KQ_HALF_BAND_KAISER_BETA     15.57
#define KQ_OVERSAMPLING_LATENCY_0    0
#define KQ_OVERSAMPLING_LATENCY_1    167
#define KQ_OVERSAMPLING_LATENCY_2    183
#define KQ_OVERSAMPLING_LATENCY_3    191

/** Hammerstein system, per channel:
        y[n] = sum_k g1[k] x[n-k]  +  sum_k g2[k] x[n-k]^2  +  sum_k g3[k] x[n-k]^3
    with x[m] = 0 for m before the first processed sample. The branches differ in length and
    shape so that an identification that mixes up orders or taps shows it. */
#define KQ_HAMMERSTEIN_G1_TAPS 4
#define KQ_HAMMERSTEIN_G2_TAPS 3
#define KQ_HAMMERSTEIN_G3_TAPS 2
#define KQ_HAMMERSTEIN_MAX_TAPS 4

static const double kqHammersteinG1[KQ_HAMMERSTEIN_G1_TAPS] = { 0.5, 0.3, -0.2, 0.1 };
static const double kqHammersteinG2[KQ_HAMMERSTEIN_G2_TAPS] = { 0.2, -0.1, 0.05 };
static const double kqHammersteinG3[KQ_HAMMERSTEIN_G3_TAPS] = { 0.1, 0.05 };

/** Polynomial waveshaper, per channel, memoryless: y = x + a2 * x^2 + a3 * x^3.
    Both coefficients default to 0 (pass-through) in the middle of a range symmetric about it
    (see gain). With a2 = 0 a sine of amplitude A gives a third harmonic of a3 * A^3 / 4. */
#define KQ_POLY_COEFF_MIN      (-1.0)
#define KQ_POLY_COEFF_MAX      (1.0)
#define KQ_POLY_COEFF_DEFAULT  (0.0)

/** Pass-through that allocates and frees a heap block of this many bytes in every run call,
    the fault a real-time safety check must find. */
#define KQ_ALLOCATING_BYTES    64

/** Pass-through whose run does this many dependent floating-point operations per sample, so
    its processing time grows in proportion to the block length. */
#define KQ_BLOCK_COST_OPS_PER_SAMPLE 64

/** LV2 plug-in URIs (bundle klanquist-reference.lv2). */
#define KQ_URI_PREFIX               "urn:klanquist:reference:"
#define KQ_URI_THRU                 KQ_URI_PREFIX "thru"
#define KQ_URI_GAIN                 KQ_URI_PREFIX "gain"
#define KQ_URI_DELAY                KQ_URI_PREFIX "delay"
#define KQ_URI_DELAY_UNREPORTED     KQ_URI_PREFIX "delay-unreported"
#define KQ_URI_TANH                 KQ_URI_PREFIX "tanh"
#define KQ_URI_HAMMERSTEIN          KQ_URI_PREFIX "hammerstein"
#define KQ_URI_MONO_GAIN            KQ_URI_PREFIX "mono-gain"
#define KQ_URI_POLYNOMIAL           KQ_URI_PREFIX "polynomial"
#define KQ_URI_ALLOCATING           KQ_URI_PREFIX "allocating"
#define KQ_URI_BLOCK_COST           KQ_URI_PREFIX "block-cost"

/** Number of good reference plug-ins in the LV2 bundle and in the LADSPA library. */
#define KQ_NUM_REFERENCE_PLUGINS    10

/** Faulty LV2 plug-ins (bundle klanquist-faulty.lv2, kept apart from the good ones). */
#define KQ_URI_FAULTY_CRASH         "urn:klanquist:faulty:crash"
#define KQ_URI_FAULTY_HANG          "urn:klanquist:faulty:hang"

/** LADSPA unique ids. In klanquist-reference.so the plug-ins come in this order, so the
    index JUCE's LADSPA host stores as PluginDescription::uniqueId is id - KQ_LADSPA_ID_THRU. */
#define KQ_LADSPA_ID_THRU               7901
#define KQ_LADSPA_ID_GAIN               7902
#define KQ_LADSPA_ID_DELAY              7903
#define KQ_LADSPA_ID_DELAY_UNREPORTED   7904
#define KQ_LADSPA_ID_TANH               7905
#define KQ_LADSPA_ID_HAMMERSTEIN        7906
#define KQ_LADSPA_ID_MONO_GAIN          7907
#define KQ_LADSPA_ID_POLYNOMIAL         7908
#define KQ_LADSPA_ID_ALLOCATING         7909
#define KQ_LADSPA_ID_BLOCK_COST         7910
#define KQ_LADSPA_ID_FAULTY_CRASH       7990
#define KQ_LADSPA_ID_FAULTY_HANG        7991
#define KQ_LADSPA_ID_NAN_OUTPUT         7992
#define KQ_LADSPA_ID_INFINITY_OUTPUT    7993
#define KQ_LADSPA_ID_DELAY_POLARITY     7994

/** The non-finite fixtures (klanquist-nan.so, klanquist-infinity.so; stereo): y[n] = x[n],
    except that the first sample of every run call on each output channel is NaN (resp.
    +infinity). An engine that processes a block in calls of 1024 samples therefore sees
    2 · blockSize / 1024 such samples per block. */
#define KQ_NON_FINITE_SAMPLES_PER_CALL_AND_CHANNEL 1

/** The delay-polarity fixture (klanquist-delay-polarity.so; stereo, channels independent):
    y[n] = p · x[n − d] with d = the "Delay (samples)" control rounded, 0 … the maximum
    (default 0, the range's minimum), and p from the "Polarity" control (range −1 … +1,
    default +1, its maximum): +1 at 0.5 or more, −1 at −0.5 or less, and 0 between, which
    silences both outputs. No latency is reported. */
#define KQ_DELAY_POLARITY_MAX_SAMPLES 1024

/** Port layout shared by the LV2 and LADSPA versions: audio inputs, audio outputs, then the
    control port (gain in dB, drive, or the latency output of the reporting delay). The
    polynomial has two control ports: a2 at index 4, a3 at index 5. The tanh drive has three:
    drive at 4, oversampling at 5 and its latency output at 6. */
#define KQ_PORT_STEREO_IN_L   0
#define KQ_PORT_STEREO_IN_R   1
#define KQ_PORT_STEREO_OUT_L  2
#define KQ_PORT_STEREO_OUT_R  3
#define KQ_PORT_STEREO_CONTROL 4
#define KQ_PORT_POLY_A2        4
#define KQ_PORT_POLY_A3        5
#define KQ_PORT_TANH_OVERSAMPLING 5
#define KQ_PORT_TANH_LATENCY   6
#define KQ_PORT_MONO_IN       0
#define KQ_PORT_MONO_OUT      1
#define KQ_PORT_MONO_CONTROL  2

#endif
