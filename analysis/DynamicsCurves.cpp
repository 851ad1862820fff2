/*
 * Clamps the dynamics view's burst and ramp settings to the engine's limits, builds the plot axes
 * for the Ramp and Att/Rel views, and fills curves of normalised points from measured ramp levels
 * or from a ring of processed samples. Callers limit inputs first with limitBursts and limitRange,
 * then take the axes and pass them, or the same range, to the compute functions.
 * getNumAttackReleasePoints sizes the Att/Rel curve from the ring length and durations before
 * computeAttackRelease reads the ring. All functions are static and share no state.
 */
#include "analysis/DynamicsCurves.h"

#include <algorithm>
#include <cmath>

namespace analysis
{

namespace
{
    float limited (float value, float lowest, float highest) noexcept
    {
        // A NaN fails the first comparison and becomes lowest; e.g. limited(50, -200, 40) gives 40
        // and limited(-5, 0, 10) gives 0.
        return value >= lowest ? (value <= highest ? value : highest) : lowest;
    }
}

void DynamicsCurves::limitBursts (float times[3], float levels[3]) noexcept
{
    for (int i = 0; i < 3; ++i)
    {
        times[i] = limited (times[i], shortestBurstSeconds, longestBurstSeconds);
        levels[i] = limited (levels[i], lowestLevelDb, highestLevelDb);
    }
}

bool DynamicsCurves::limitRange (float& minimumLevel, float& maximumLevel, float& step) noexcept
{
    // The negated comparisons make a NaN in any of the three fail; on every false return the
    // references are left unchanged.
    if (! (maximumLevel > minimumLevel) || ! (step > 0.0f) || ! std::isfinite (step))
        return false;

    const float low = limited (minimumLevel, lowestLevelDb, highestLevelDb);
    const float high = limited (maximumLevel, lowestLevelDb, highestLevelDb);

    // Both ends can clamp to the same limit, e.g. 50 … 60 dB both become 40, leaving no range.
    if (! (high > low))
        return false;

    minimumLevel = low;
    maximumLevel = high;
    // For −200 … 40 dB the smallest step allowed is 240 / 10000 = 0.024 dB, so at most 10001
    // points span the range.
    step = std::max (step, (high - low) / (float) (mostRampSteps - 1));
    return true;
}

int DynamicsCurves::holdBlocksPerItem (double sampleRate) noexcept
{
    // E.g. 96 kHz gives trunc(2.18) = 2; 22.05 kHz gives 0, raised to 1; NaN fails both
    // comparisons and gives 1; the cap of 1000 keeps the int cast in range.
    const double m = std::trunc (sampleRate / 44100.0);
    return m >= 1.0 ? (m < 1000.0 ? (int) m : 1000) : 1;
}

PlotAxes DynamicsCurves::rampAxes (float minimumLevel, float maximumLevel) noexcept
{
    return { AxisMapping::linear (minimumLevel, maximumLevel), AxisMapping::linear (minimumLevel, maximumLevel) };
}

PlotAxes DynamicsCurves::attackReleaseAxes (float t1, float t2, float t3, float dB2) noexcept
{
    // dB2 · 0.05 is dB2 / 20, so 0 dB gives amplitude 1 and a y axis of −1.1 … 1.1.
    const double amplitude = std::pow (10.0f, dB2 * 0.05f);
    return { AxisMapping::linear (0.0, (double) (t1 + t2 + t3)), AxisMapping::linear (-1.1 * amplitude, 1.1 * amplitude) };
}

void DynamicsCurves::computeRamp (const float* levels, int numLevels, int numPoints,
                                  float minimumLevel, float maximumLevel, float step, Curve& curve)
{
    curve.resize ((size_t) numPoints);
    const auto axes = rampAxes (minimumLevel, maximumLevel);

    // Levels past numLevels read 0 dB.
    for (int i = 0; i < numPoints; ++i)
        curve[(size_t) i] = axes.toNormalised (i * step + minimumLevel, i < numLevels ? levels[i] : 0.0f);
}

int DynamicsCurves::getNumAttackReleasePoints (int ringLength, float preRollSeconds, float t1, float t2, float t3) noexcept
{
    const float bursts = t1 + t2 + t3;
    const float cycle = t1 + preRollSeconds + t2 + t3;

    if (ringLength <= 0 || ! (bursts > 0.0f) || ! (cycle > 0.0f))
        return 0;

    // E.g. a ring of 96000, bursts of 1 s in all and a pre-roll of 2 s make a 3 s cycle:
    // round(96000 · 1 / 3) = 32000 points.
    return (int) std::lround ((float) ringLength * bursts / cycle);
}

void DynamicsCurves::computeAttackRelease (const double* ring, int ringLength, int latencySamples,
                                           float preRollSeconds, float sampleRate, int numPoints,
                                           const PlotAxes& axes, Curve& curve)
{
    if (ringLength <= 0)
        numPoints = 0;

    curve.resize ((size_t) numPoints);

    // E.g. latency 64 and 2 s of pre-roll at 48 kHz give 96064.
    const long long first = (long long) latencySamples + (long long) (preRollSeconds * sampleRate);
    // x runs −1 … +1 in steps of 2/(numPoints − 1); a single point has xScale 0 and sits at −1.
    const double xScale = numPoints > 1 ? 2.0 / (numPoints - 1) : 0.0;

    if (numPoints <= 0)
        return;

    // Up to a few hundred thousand points per frame: no division or modulo per point beyond
    // the axis mapping's own.
    auto index = (long long) (((first % ringLength) + ringLength) % ringLength);
    // A linear y axis maps lowest … highest to −1 … +1 inline; other scales go through
    // toNormalised per point.
    const bool linear = axes.y.getScale() == AxisMapping::Scale::linear;
    const double lowest = axes.y.getLowest(), span = axes.y.getHighest() - lowest;
    auto* points = curve.data();

    for (int i = 0; i < numPoints; ++i)
    {
        const double v = ring[index];
        const double y = linear ? (v - lowest) * 2.0 / span - 1.0 : axes.y.toNormalised (v);
        points[i] = { (float) (i * xScale - 1.0), (float) y };

        // The index was already reduced into 0 … ringLength − 1, including for a negative start,
        // so a compare replaces the modulo.
        if (++index == ringLength)
            index = 0;
    }
}

} // namespace analysis
