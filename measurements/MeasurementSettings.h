#pragma once

#include "measurements/MeasurementAnalysis.h"
#include "analysis/FractionalOctaveSmoothing.h"

#include <vector>

/** What the user chose for a measurement besides the plug-in: the view's controls. */
struct MeasurementSettings
{
    /** Curves of the linear analyses. */
    LinearDisplay linearDisplay = LinearDisplay::magnitude;

    /** Smoothing of the linear analyses' magnitude and group delay curves (and the width of
        the decay slices' bands when wider than 1/48 octave). */
    analysis::FractionalOctaveSmoothing::Width smoothing = analysis::FractionalOctaveSmoothing::Width::none;

    /** Whether the phase and group delay curves take out the latency the plug-in reports. */
    bool removeLatency = true;

    /** Decay slices: step between slice starts (ms) and number of slices. */
    double decayStepMs = 0.1;
    int decaySlices = 201;

    /** Peak level of the sine and height of the impulse, dB re full scale. */
    double levelDb = 0.0;

    /** Hammerstein model order K, 2 … 7. */
    int order = 6;

    /** Half-range of the linear view's magnitude axis in impulse mode, dB (its stored
        default). */
    float linearRangeDb = 10.0f;

    /** Buffer sizes (samples) the performance analysis times besides its own series of
        blockSize / 200 steps; empty: only the series. */
    std::vector<int> blockSizes;
};
