#include "analysis/DynamicsCurves.h"

#include <cmath>

namespace analysis
{

PlotAxes DynamicsCurves::rampAxes (float minimumLevel, float maximumLevel) noexcept
{
    return { AxisMapping::linear (minimumLevel, maximumLevel), AxisMapping::linear (minimumLevel, maximumLevel) };
}

PlotAxes DynamicsCurves::attackReleaseAxes (float t1, float t2, float t3, float dB2) noexcept
{
    const double amplitude = std::pow (10.0f, dB2 * 0.05f);
    return { AxisMapping::linear (0.0, (double) (t1 + t2 + t3)), AxisMapping::linear (-1.1 * amplitude, 1.1 * amplitude) };
}

void DynamicsCurves::computeRamp (const float* levels, int numLevels, int numPoints,
                                  float minimumLevel, float maximumLevel, float step, Curve& curve)
{
    curve.resize ((size_t) numPoints);
    const auto axes = rampAxes (minimumLevel, maximumLevel);

    for (int i = 0; i < numPoints; ++i)
        curve[(size_t) i] = axes.toNormalised (i * step + minimumLevel, i < numLevels ? levels[i] : 0.0f);
}

int DynamicsCurves::getNumAttackReleasePoints (int ringLength, float preRollSeconds, float t1, float t2, float t3) noexcept
{
    const float bursts = t1 + t2 + t3;
    const float cycle = t1 + preRollSeconds + t2 + t3;

    if (ringLength <= 0 || ! (bursts > 0.0f) || ! (cycle > 0.0f))
        return 0;

    return (int) std::lround ((float) ringLength * bursts / cycle);
}

void DynamicsCurves::computeAttackRelease (const double* ring, int ringLength, int latencySamples,
                                           float preRollSeconds, float sampleRate, int numPoints,
                                           const PlotAxes& axes, Curve& curve)
{
    if (ringLength <= 0)
        numPoints = 0;

    curve.resize ((size_t) numPoints);

    const long long first = (long long) latencySamples + (long long) (preRollSeconds * sampleRate);
    const double xScale = numPoints > 1 ? 2.0 / (numPoints - 1) : 0.0;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto index = (size_t) (((first + i) % ringLength + ringLength) % ringLength);
        curve[(size_t) i] = { (float) (i * xScale - 1.0), (float) axes.y.toNormalised (ring[index]) };
    }
}

} // namespace analysis
