#pragma once

/** The analyses a measurement unit runs, one per view and signal of the program. The
    registry (MeasurementRegistry) names each one and makes its unit. */
enum class MeasurementAnalysis
{
    linearImpulse,      ///< linear view, impulse: magnitude / phase / impulse response
    linearNoise,        ///< linear view, noise: magnitude averaged over blocks
    thd,                ///< harmonic view, sine: spectrum, THD, THD+N, gain
    imd,                ///< harmonic view, SMPTE two-tone: spectrum and IMD
    thdSweep,           ///< harmonic view, stepped sine: THD over frequency
    gainSweep,          ///< harmonic view, stepped sine: fundamental gain over frequency
    sweep2D,            ///< harmonic view, long sine sweep: time/frequency image
    hammerstein,        ///< Hammerstein view: branch filters G(1) … G(K)
    scope,              ///< oscilloscope, time mode
    waveshape,          ///< oscilloscope, waveshape mode (output against input)
    dynamicsRamp,       ///< dynamics view, stepped level
    attackRelease,      ///< dynamics view, three bursts
    performance,        ///< performance view: processing time per buffer size
    aliasing,           ///< harmonic view, sine on odd periods: what folds back below Nyquist
    aliasingSweep,      ///< harmonic view, stepped sine: aliasing and THD over frequency
    specSheet,          ///< a data sheet: many of the above in one run (SpecSheetMeasurement)
    decay,              ///< linear view, impulse: cumulative spectral decay slices
    realtime            ///< performance view: real-time safety (calls, denormals, worst-case block time)
};

/** Which curves the linear analyses give (the linear view's display toggles). */
enum class LinearDisplay { magnitude, phase, impulseResponse, groupDelay, decay };
