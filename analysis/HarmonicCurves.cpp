#include "analysis/HarmonicCurves.h"

#include <cmath>

namespace analysis
{

PlotAxes HarmonicCurves::axes (float sampleRate, bool gainOverFrequency) noexcept
{
    return { AxisMapping::logarithmic (20.0, sampleRate * 0.5),
             gainOverFrequency ? AxisMapping::linear (-10.0, 10.0) : AxisMapping::linear (-200.0, 0.0) };
}

void HarmonicCurves::computeSpectrum (const double* spectrum, int blockSize, float sampleRate,
                                      bool firstCurve, Curve& curve)
{
    const int half = blockSize / 2;
    const int numPoints = getNumSpectrumPoints (blockSize);
    curve.resize ((size_t) numPoints);

    const auto plot = axes (sampleRate, false);
    const double binWidth = sampleRate * 0.5 / numPoints;
    const double amplitudeScale = 2.0 / blockSize;

    for (int k = 1; k <= numPoints; ++k)
    {
        const double re = spectrum[k], im = spectrum[half + k];
        const double floor = (firstCurve && k == 1) ? 1e-10 : 1e-15;
        const double dB = 20.0 * std::log10 (std::sqrt (re * re + im * im) * amplitudeScale + floor);
        curve[(size_t) (k - 1)] = plot.toNormalised (binWidth * k, dB);
    }
}

void HarmonicCurves::computeSteppedSweep (const float* frequencies, int numFrequencies,
                                          const float* values, int numValues,
                                          float sampleRate, bool gainOverFrequency, Curve& curve)
{
    curve.resize ((size_t) numFrequencies);
    const auto plot = axes (sampleRate, gainOverFrequency);

    for (int i = 0; i < numFrequencies; ++i)
        curve[(size_t) i] = plot.toNormalised (frequencies[i], i < numValues ? values[i] : 0.0f);
}

} // namespace analysis
