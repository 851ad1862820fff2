#pragma once

#include "analysis/PlotAxes.h"

namespace analysis
{

/**
    Curves of the dynamics view: output level against the stepped input level ("Ramp"),
    and the processed attack/release bursts over time ("Att/Rel").
*/
struct DynamicsCurves
{
    /** Ramp: input level min … max dB across, output level min … max dB up. */
    static PlotAxes rampAxes (float minimumLevel, float maximumLevel) noexcept;

    /** Att/Rel: 0 … t1 + t2 + t3 seconds across (from the start of the first burst), and
        ±1.1·A up, A = 10^(dB2/20) the middle burst's amplitude. */
    static PlotAxes attackReleaseAxes (float t1, float t2, float t3, float dB2) noexcept;

    /** Ramp: point i at (min + i·step, levels[i]) for i < numPoints; a level not available
        (i ≥ numLevels) reads 0 dB. Resizes `curve` to numPoints. */
    static void computeRamp (const float* levels, int numLevels, int numPoints,
                             float minimumLevel, float maximumLevel, float step, Curve& curve);

    /** Samples of the three bursts in one ring of `ringLength` samples holding a whole cycle
        (pre-roll, then bursts of t1, t2, t3 seconds): round(R·(t1 + t2 + t3)/(t1 + r + t2 + t3)).
        0 when the ring is empty or the durations do not add up to a positive cycle. */
    static int getNumAttackReleasePoints (int ringLength, float preRollSeconds, float t1, float t2, float t3) noexcept;

    /** Att/Rel: point i (0 … numPoints − 1) is ring[(latency + trunc(preRoll·fs) + i) mod R]
        at x = 2i/(numPoints − 1) − 1: reading from the end of the pre-roll, shifted by the
        processor's latency, puts the first burst as it leaves the processor at the left edge.
        Resizes `curve` to numPoints (nothing is read from an empty ring). */
    static void computeAttackRelease (const double* ring, int ringLength, int latencySamples,
                                      float preRollSeconds, float sampleRate, int numPoints,
                                      const PlotAxes& axes, Curve& curve);
};

} // namespace analysis
