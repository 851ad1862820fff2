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
    /** What an engine can hold. Each burst lasts 0 … 10 s (a burst of 0 s is left out; a
        negative one would shorten the cycle below its pre-roll): the ring holds one whole
        cycle (2 s of pre-roll and the three bursts), at most 32 s, 6.1 million samples per
        channel at 192 kHz, and the Att/Rel curve holds the bursts' samples. Levels, of the bursts and of
        the ramp, lie in −200 … +40 dB. The ramp has at most 10001 steps: a smaller step is
        raised to (max − min) / 10000. */
    static constexpr float shortestBurstSeconds = 0.0f, longestBurstSeconds = 10.0f;
    static constexpr float lowestLevelDb = -200.0f, highestLevelDb = 40.0f;
    static constexpr int mostRampSteps = 10001;

    /** Holds the three durations and levels to the limits above (a value that is not a
        number becomes the lower limit). */
    static void limitBursts (float times[3], float levels[3]) noexcept;

    /** Holds a ramp's range to the limits above. False, with nothing changed, when it is no
        range at all: max ≤ min, step ≤ 0, or a value that is not a number. */
    static bool limitRange (float& minimumLevel, float& maximumLevel, float& step) noexcept;

    /** Blocks per step-time item: trunc(fs / 44100), and at least 1 (below 44.1 kHz it would
        be 0, and the hold length divided by it a division by zero). */
    static int holdBlocksPerItem (double sampleRate) noexcept;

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
