/*
 * Turns FFTReal spectra and sample blocks of the linear analysis into normalised curve points, and
 * builds the axes they are drawn on. Spectrum curves place bin k by ln k alone, which equals its
 * position on the logarithmic axis from frequencyAxis, so curves and labels agree without
 * evaluating the axis per point. Smoothed curves take scratch vectors from a caller-owned
 * Workspace. followingAxis and decayTopFor choose value ranges for axes that follow the data.
 */
#include "analysis/LinearCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace analysis
{

namespace
{
    AxisMapping frequencyAxis (int blockSize, float sampleRate) noexcept
    {
        const auto nyquist = sampleRate * 0.5f;
        // Bin 1's frequency is (fs/2)/(N/2 − 1). With fs = 48000 and N = 1024 it is 24000/511 ≈
        // 46.97 Hz, so bins 1 … 511 span the axis edge to edge.
        const auto lowest = nyquist / (float) (blockSize / 2 - 1);
        return AxisMapping::logarithmic (lowest, nyquist);
    }
}

PlotAxes LinearCurves::magnitudeAxes (int blockSize, float sampleRate, bool noise, float linearRange) noexcept
{
    return { frequencyAxis (blockSize, sampleRate),
             noise ? AxisMapping::linear (-80.0, 0.0) : AxisMapping::linear (-linearRange, linearRange) };
}

PlotAxes LinearCurves::phaseAxes (int blockSize, float sampleRate) noexcept
{
    return { frequencyAxis (blockSize, sampleRate), AxisMapping::linear (-3.1415927, 3.1415927) };
}

PlotAxes LinearCurves::impulseAxes (int blockSize, float sampleRate) noexcept
{
    return { AxisMapping::linear (0.0, (double) blockSize / sampleRate * 1000.0), AxisMapping() };
}

void LinearCurves::computeMagnitude (const double* spectrum, int blockSize, float sampleRate,
                                     bool noise, float linearRange, Curve& curve)
{
    const int half = blockSize / 2;
    const int numPoints = getNumSpectrumPoints (blockSize);
    curve.resize ((size_t) numPoints);

    const auto axes = magnitudeAxes (blockSize, sampleRate, noise, linearRange);
    // d scales the linear magnitude before the logarithm. For noise this lowers the curve by
    // 20·log10(N), about 60.2 dB at N = 1024.
    const double scale = noise ? 1.0 / blockSize : 1.0;

    // Bin k sits at (fs/2)·k/(N/2 − 1), so its x depends only on k.
    const double xScale = 2.0 / std::log ((double) numPoints);

    for (int k = 1; k <= numPoints; ++k)
    {
        const double re = spectrum[k], im = spectrum[half + k];
        const double dB = 20.0 * std::log10 (std::sqrt (re * re + im * im) * scale + 1e-15);
        // x = 2·ln k / ln(N/2 − 1) − 1, so k = 1 gives −1 and k = N/2 − 1 gives +1. With 511
        // points, bin 23 lands near 0 (ln 23 / ln 511 ≈ 0.503).
        curve[(size_t) (k - 1)] = { (float) (std::log ((double) k) * xScale - 1.0),
                                    (float) axes.y.toNormalised (dB) };
    }
}

void LinearCurves::computePhase (const double* spectrum, int blockSize, int latencySamples, Curve& curve)
{
    const int half = blockSize / 2;
    const int numPoints = getNumSpectrumPoints (blockSize);
    curve.resize ((size_t) numPoints);

    const double xScale = 2.0 / std::log ((double) numPoints);
    const double twoPiOverN = 6.283185307179586 / blockSize;

    // Reduce k·L modulo N in integers: the compensation angle stays exact for long latencies.
    const int64_t latency = ((int64_t) latencySamples % blockSize + blockSize) % blockSize;

    for (int k = 1; k <= numPoints; ++k)
    {
        // The stored sine half is −im X[k]; rotating X[k] by e^(+jθ) undoes a delay of L.
        const double re = spectrum[k], negIm = spectrum[half + k];
        // Latency is already reduced to 0 … N − 1 (−3 with N = 1024 becomes 1021), so k·latency
        // fits in 64 bits and θ stays in 0 … 2π.
        const double theta = twoPiOverN * (double) (((int64_t) k * latency) % blockSize);
        const double s = std::sin (theta), c = std::cos (theta);

        // With X = re − j·negIm, X·(c + j·s) has real part re·c + negIm·s and imaginary part re·s
        // − negIm·c.
        const double y = re * s - negIm * c;
        const double x = negIm * s + re * c;
        const double phase = (x == 0.0 && y == 0.0) ? 0.0 : std::atan2 (y, x);

        curve[(size_t) (k - 1)] = { (float) (std::log ((double) k) * xScale - 1.0),
                                    (float) (phase / 3.141592653589793) };
    }
}

void LinearCurves::computeImpulseResponse (const double* samples, int blockSize, Curve& curve)
{
    curve.resize ((size_t) blockSize);

    // The last point, i = N − 1, sits at 1 − 2/N, just short of the right edge.
    for (int i = 0; i < blockSize; ++i)
        curve[(size_t) i] = { (float) (2.0 * i / blockSize - 1.0), (float) samples[i] };
}

//==============================================================================
void LinearCurves::computeSmoothedMagnitude (const double* spectrum, int blockSize, float sampleRate, bool noise,
                                             float linearRange, FractionalOctaveSmoothing::Width smoothing,
                                             Workspace& workspace, Curve& curve)
{
    if (smoothing == FractionalOctaveSmoothing::Width::none)
    {
        computeMagnitude (spectrum, blockSize, sampleRate, noise, linearRange, curve);
        return;
    }

    const int half = blockSize / 2;
    const int numPoints = getNumSpectrumPoints (blockSize);
    const auto axes = magnitudeAxes (blockSize, sampleRate, noise, linearRange);
    const double scale = noise ? 1.0 / blockSize : 1.0;
    auto& power = workspace.values;
    power.resize ((size_t) numPoints);

    for (int k = 1; k <= numPoints; ++k)
    {
        // Scaling before squaring makes the power |X|²·d². Its square root after smoothing is
        // therefore in computeMagnitude's units, and the smoothing averages power rather than dB.
        // The spacing fs/N passed next is the frequency step between entries.
        const double re = spectrum[k] * scale, im = spectrum[half + k] * scale;
        power[(size_t) (k - 1)] = re * re + im * im;
    }

    FractionalOctaveSmoothing::smooth (power.data(), numPoints, 1, sampleRate / (double) blockSize, smoothing,
                                       workspace.smoothed, workspace.sums);

    curve.resize ((size_t) numPoints);
    const double xScale = 2.0 / std::log ((double) numPoints);

    for (int k = 1; k <= numPoints; ++k)
    {
        const double dB = 20.0 * std::log10 (std::sqrt (workspace.smoothed[(size_t) (k - 1)]) + 1e-15);
        curve[(size_t) (k - 1)] = { (float) (std::log ((double) k) * xScale - 1.0), (float) axes.y.toNormalised (dB) };
    }
}

PlotAxes LinearCurves::groupDelayAxes (int blockSize, float sampleRate, double lowestMs, double highestMs) noexcept
{
    return { frequencyAxis (blockSize, sampleRate), AxisMapping::linear (lowestMs, highestMs) };
}

AxisMapping LinearCurves::followingAxis (double lowest, double highest, double minimumSpan) noexcept
{
    if (! (std::isfinite (lowest) && std::isfinite (highest) && lowest <= highest))
        lowest = highest = 0.0;

    lowest = std::min (lowest, 0.0);
    highest = std::max (highest, 0.0);
    // A minimumSpan of zero or below falls back to a span of 1.
    const double span = std::max (highest - lowest, minimumSpan > 0.0 ? minimumSpan : 1.0);

    // Too narrow: widened away from 0 on the side the data lie.
    if (highest - lowest < span)
    {
        // Data entirely at or below 0 grows downwards. For example −3 … 0 with minimumSpan 10
        // becomes −10 … 0. Everything else grows upwards from lowest.
        if (highest == 0.0 && lowest < 0.0)
            lowest = -span;
        else
            highest = lowest + span;
    }

    lowest -= 0.1 * span;
    highest += 0.1 * span;

    // The smallest round step whose grid of valueGridIntervals steps covers the range.
    const double raw = (highest - lowest) / valueGridIntervals;
    // For data 0.3 … 4.2 with minimumSpan 1: the range becomes 0 … 4.2, padded to −0.42 … 4.62.
    // raw = 0.63 and decade = 0.1, and no step of 0.1, 0.2, 0.25 or 0.5 reaches 4.62 in 8 steps.
    // At decade 1, step 1 gives bottom −1 and the axis −1 … 7.
    double decade = std::pow (10.0, std::floor (std::log10 (raw)));

    for (;;)
    {
        for (const double factor : { 1.0, 2.0, 2.5, 5.0 })
        {
            const double step = factor * decade;
            // The 1e−9 terms keep rounding in the division from putting the bottom a whole step
            // low when lowest is a multiple of the step. They also keep a grid that reaches
            // highest exactly from being rejected.
            const double bottom = std::floor (lowest / step + 1e-9) * step;

            if (bottom + valueGridIntervals * step >= highest - 1e-9 * step)
                return AxisMapping::linear (bottom, bottom + valueGridIntervals * step);
        }

        decade *= 10.0;
    }
}

double LinearCurves::decayTopFor (double peakDb) noexcept
{
    if (! std::isfinite (peakDb))
        return 10.0;

    // A peak of 3 dB gives ceil(0.29)·10 + 10 = 20. A peak of 10.05 dB also gives 20. A peak of 0
    // gives 10, and −25 gives −20 + 10 = −10.
    return 10.0 * std::ceil ((peakDb - 0.1) / 10.0) + 10.0;
}

void LinearCurves::computeGroupDelay (const std::vector<double>& delaySamples, int blockSize, float sampleRate,
                                      FractionalOctaveSmoothing::Width smoothing, Workspace& workspace, Curve& curve,
                                      double lowestMs, double highestMs)
{
    const int numPoints = (int) delaySamples.size();
    const auto axes = groupDelayAxes (blockSize, sampleRate, lowestMs, highestMs);
    FractionalOctaveSmoothing::smooth (delaySamples.data(), numPoints, 1, sampleRate / (double) blockSize, smoothing,
                                       workspace.smoothed, workspace.sums);

    curve.resize ((size_t) numPoints);
    // xScale comes from the block size rather than from the number of delays. Given N/2 − 1
    // delays, each point lands on the same x as the magnitude curve's bin.
    const double xScale = 2.0 / std::log ((double) getNumSpectrumPoints (blockSize));
    const double msPerSample = 1000.0 / sampleRate;

    for (int k = 1; k <= numPoints; ++k)
    {
        const double delay = workspace.smoothed[(size_t) (k - 1)];
        curve[(size_t) (k - 1)] = { (float) (std::log ((double) k) * xScale - 1.0),
                                    std::isfinite (delay) ? (float) axes.y.toNormalised (delay * msPerSample)
                                                          : std::numeric_limits<float>::quiet_NaN() };
    }
}

PlotAxes LinearCurves::decayAxes (int blockSize, float sampleRate, double topDb) noexcept
{
    return { AxisMapping::logarithmic (2.0 * sampleRate / blockSize, 0.5 * sampleRate), AxisMapping::linear (topDb - 80.0, topDb) };
}

void LinearCurves::computeDecaySlice (const std::vector<double>& levels, int blockSize, float sampleRate, double topDb, Curve& curve)
{
    const auto axes = decayAxes (blockSize, sampleRate, topDb);
    const double lowest = 2.0 * sampleRate / blockSize;
    curve.resize (levels.size());

    for (size_t j = 0; j < levels.size(); ++j)
    {
        // There are 48 levels per octave starting at 2·fs/N. With fs = 48000 and N = 1024, j = 0
        // is 93.75 Hz and j = 48 is 187.5 Hz.
        const double f = lowest * std::exp2 ((double) j / 48.0);
        curve[j] = { (float) axes.x.toNormalised (f),
                     std::isfinite (levels[j]) ? (float) axes.y.toNormalised (levels[j]) : std::numeric_limits<float>::quiet_NaN() };
    }
}

} // namespace analysis
