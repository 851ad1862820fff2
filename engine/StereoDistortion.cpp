/*
 * Computes the engine's THD and THD+N from spectra laid out for analysis::SpectrumMeasures. Each
 * function takes the harmonic or residual power and the fundamental's bin magnitude from that
 * class. It averages them over both channels when the right one has power to average, and returns
 * the amplitude ratio in dB.
 */
#include "engine/StereoDistortion.h"
#include "analysis/SpectrumMeasures.h"

#include <cmath>
#include <limits>

using analysis::SpectrumMeasures;

double StereoDistortion::thdDb (const double* left, const double* right, int blockSize, int bin) noexcept
{
    // Above N/4 not even the second harmonic lies below Nyquist: there is nothing to
    // measure, which is not the same as no distortion.
    if (2 * bin >= blockSize / 2)
        return std::numeric_limits<double>::quiet_NaN();

    const double harmonicsLeft = SpectrumMeasures::harmonicPower (left, blockSize, bin);
    const double harmonicsRight = right != nullptr ? SpectrumMeasures::harmonicPower (right, blockSize, bin) : 0.0;

    double fundamental = SpectrumMeasures::binMagnitude (left, blockSize, bin);
    double harmonics = harmonicsLeft;

    // A right channel with no harmonic power stays out of the average, so a silent right output
    // does not pull both means down.
    if (right != nullptr && harmonicsRight > 0.0)
    {
        fundamental = (fundamental + SpectrumMeasures::binMagnitude (right, blockSize, bin)) * 0.5;
        harmonics = (harmonicsLeft + harmonicsRight) * 0.5;
    }

    if (! (fundamental > 0.0))
        return 0.0;

    // The square root turns harmonic power into an amplitude; a harmonic amplitude of 0.01 against
    // a fundamental of 1 gives −40 dB.
    return 20.0f * std::log10 ((float) std::sqrt (harmonics)) - 20.0 * std::log10 (fundamental);
}

double StereoDistortion::thdNDb (const double* residualLeft, const double* residualRight,
                                 const double* outputLeft, const double* outputRight, int blockSize, int bin) noexcept
{
    const double powerLeft = SpectrumMeasures::residualPower (residualLeft, blockSize);
    const double powerRight = residualRight != nullptr ? SpectrumMeasures::residualPower (residualRight, blockSize) : 0.0;
    // Averaging needs both the right residual and the right output; with either null, or a
    // residual of no power, the left channel alone is used.
    const bool useRight = residualRight != nullptr && outputRight != nullptr && powerRight != 0.0;
    const double power = useRight ? (powerLeft + powerRight) * 0.5 : powerLeft;

    double fundamental = SpectrumMeasures::binMagnitude (outputLeft, blockSize, bin);

    if (useRight)
        fundamental = (fundamental + SpectrumMeasures::binMagnitude (outputRight, blockSize, bin)) * 0.5;

    if (! (fundamental > 0.0))
        return 0.0;

    return 20.0 * std::log10 (std::sqrt (power)) - 20.0 * std::log10 (fundamental);
}
