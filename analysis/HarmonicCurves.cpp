#include "analysis/HarmonicCurves.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace analysis
{

PlotAxes HarmonicCurves::axes (float sampleRate, bool gainOverFrequency) noexcept
{
    return { AxisMapping::logarithmic (20.0, sampleRate * 0.5),
             gainOverFrequency ? AxisMapping::linear (-10.0, 10.0) : AxisMapping::linear (-200.0, 0.0) };
}

namespace
{
    /** Plot x of every bin 1 … N/2 − 1 for one block size and rate: the logarithm per bin is
        half the work of a spectrum curve, and the same every frame. One table per thread,
        so the render threads and the measurer never share it. */
    const std::vector<float>& binPositions (int blockSize, float sampleRate, const PlotAxes& plot)
    {
        thread_local std::vector<float> positions;
        thread_local int forBlockSize = 0;
        thread_local float forSampleRate = 0.0f;

        if (forBlockSize != blockSize || forSampleRate != sampleRate)
        {
            const int numPoints = HarmonicCurves::getNumSpectrumPoints (blockSize);
            const double binWidth = sampleRate * 0.5 / numPoints;
            positions.resize ((size_t) numPoints);

            for (int k = 1; k <= numPoints; ++k)
                positions[(size_t) (k - 1)] = (float) plot.x.toNormalised (binWidth * k);

            forBlockSize = blockSize;
            forSampleRate = sampleRate;
        }

        return positions;
    }

    /** log2 of a positive normal float, within a few float roundings: the exponent from the
        bits, and for the mantissa m in [1, 2) the series log2 m = (2/ln 2)·Σ t^(2j+1)/(2j+1),
        t = (m − 1)/(m + 1) ≤ 1/3, to the term t¹⁵/15 (the rest is below 1e−9). No branch,
        so the loop over a spectrum vectorises. */
    inline float log2Positive (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        const auto exponent = (float) ((int) ((bits >> 23) & 0xffu) - 127);
        bits = (bits & 0x007fffffu) | 0x3f800000u;
        float m;
        std::memcpy (&m, &bits, sizeof (m));

        const float t = (m - 1.0f) / (m + 1.0f);
        const float t2 = t * t;
        const float series = t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f
                               + t2 * (1.0f / 11.0f + t2 * (1.0f / 13.0f + t2 * (1.0f / 15.0f))))))));
        return exponent + 2.88539008f * series;
    }
}

void HarmonicCurves::computeSpectrum (const double* spectrum, int blockSize, float sampleRate,
                                      bool firstCurve, Curve& curve)
{
    const int half = blockSize / 2;
    const int numPoints = getNumSpectrumPoints (blockSize);
    curve.resize ((size_t) numPoints);

    const auto plot = axes (sampleRate, false);
    const auto& x = binPositions (blockSize, sampleRate, plot);
    const double amplitudeScale = 2.0 / blockSize;

    // y = (dB − bottom)·2/(top − bottom) − 1 with dB = 20·log10 (m) = 20·log10(2)·log2 (m):
    // a curve has up to 32767 points, redrawn whenever a block comes, and a library logarithm
    // per point costs more than the block's transform. In float within 1e−5 dB.
    const auto bottom = (float) plot.y.getLowest();
    const auto yScale = 2.0f / (float) (plot.y.getHighest() - plot.y.getLowest());
    const float dBPerOctave = 6.0205999f;

    const double* re = spectrum + 1;
    const double* im = spectrum + half + 1;
    const float* px = x.data();
    auto* out = curve.data();

    // Bin 1 of the first curve sits on a higher floor: the definition as it stands.
    const double first = std::sqrt (re[0] * re[0] + im[0] * im[0]) * amplitudeScale + (firstCurve ? 1e-10 : 1e-15);
    out[0] = { px[0], (dBPerOctave * log2Positive ((float) first) - bottom) * yScale - 1.0f };

    // Elsewhere (m + ε)² is taken as m² + ε² (ε = 1e−15): the same level within 1e−4 dB
    // down to −200 dB, the bottom of the plot, and no square root in the loop, which lets it
    // vectorise. 20·log10 (m) = 10·log10 (m²).
    const double scale2 = amplitudeScale * amplitudeScale;
    const float dBPerOctaveOfPower = 0.5f * dBPerOctave;

    for (int i = 1; i < numPoints; ++i)
    {
        const auto power = (float) ((re[i] * re[i] + im[i] * im[i]) * scale2 + 1e-30);
        out[i] = { px[i], (dBPerOctaveOfPower * log2Positive (power) - bottom) * yScale - 1.0f };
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
