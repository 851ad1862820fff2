#include "analysis/HammersteinModel.h"

#include "analysis/BlackmanWindow.h"
#include "fft/FFTReal.h"

#include <cmath>

namespace analysis
{

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr double regularisation = 1e-4;
    constexpr int halfWindow = HammersteinModel::windowLength / 2;
    constexpr int maxSweepLength = 1 << 20;   // the longest transform FFTReal makes

    bool isPowerOfTwo (int n) noexcept     { return n >= 2 && (n & (n - 1)) == 0; }

    long long binomial (int n, int k) noexcept
    {
        long long result = 1;

        for (int i = 1; i <= k; ++i)
            result = result * (n - k + i) / i;

        return result;
    }

    // A(n, m): the share of harmonic m in sinⁿ(φ), written as a multiple of sin(mφ) shifted
    // by (−j)^(m − 1) (cos for even m): sin³φ = ¾·sin φ − ¼·sin 3φ gives A(3, 1) = 3/4 and
    // A(3, 3) = −1/4, sin²φ = ½ − ½·cos 2φ gives A(2, 2) = −j/2.
    std::complex<double> harmonicShare (int n, int m) noexcept
    {
        if (m > n || (n - m) % 2 != 0)
            return {};

        static const std::complex<double> powersOfMinusJ[4] = { { 1, 0 }, { 0, -1 }, { -1, 0 }, { 0, 1 } };
        return powersOfMinusJ[(m - 1) % 4] * ((double) binomial (n, (n - m) / 2) / std::ldexp (1.0, n - 1));
    }
}

//==============================================================================
HammersteinModel::HammersteinModel()
    : windowTransform (std::make_unique<FFTReal<double>> (windowLength)),
      segment ((size_t) windowLength),
      segmentSpectrum ((size_t) windowLength)
{
}

HammersteinModel::~HammersteinModel() = default;

void HammersteinModel::generateSweep (const HammersteinSweep& sweep, double* destination)
{
    const int length = sweep.getLength();
    const double samplePeriod = 1.0 / sweep.sampleRate;

    for (int n = 0; n < length; ++n)
        destination[n] = sweep.sampleAt (n * samplePeriod);
}

void HammersteinModel::prepare (const HammersteinSweep& sweep)
{
    const int length = sweep.getLength();

    if (sweepTransform == nullptr || sweepTransform->getLength() != length)
    {
        sweepTransform = std::make_unique<FFTReal<double>> (length);
        work.assign ((size_t) length, 0.0);
        impulseResponse.assign ((size_t) length, 0.0);
        reciprocal.assign ((size_t) length + 2, 0.0);
        hasReference = false;
    }

    if (hasReference && referenceSweep == sweep)
        return;

    // The sweep's spectrum depends on nothing but its parameters; keep 1/(L·(R + 1e−4)) so
    // that each analysis costs one multiplication per bin and the inverse transform's
    // factor L comes out with it.
    generateSweep (sweep, impulseResponse.data());
    sweepTransform->transform (work.data(), impulseResponse.data());

    const int half = length / 2;
    reciprocal[0] = reciprocal[1] = 0.0;

    for (int k = 1; k < half; ++k)
    {
        // Both spectra stay in the stored convention (re, −im): the quotient of two
        // conjugates is the conjugate of the quotient, so it stores back correctly.
        const double re = work[(size_t) k] + regularisation, im = work[(size_t) (half + k)];
        const double norm = (re * re + im * im) * length;
        reciprocal[(size_t) (2 * k)]     = re / norm;
        reciprocal[(size_t) (2 * k + 1)] = -im / norm;
    }

    reciprocal[(size_t) (2 * half)] = 1.0 / ((work[(size_t) half] + regularisation) * length);
    reciprocal[(size_t) (2 * half + 1)] = 0.0;

    referenceSweep = sweep;
    hasReference = true;
}

bool HammersteinModel::analyse (const double* capture, const HammersteinSweep& sweep, int order,
                                HammersteinSpectra& result)
{
    const int length = sweep.getLength();

    if (length <= 3 || length > maxSweepLength || ! isPowerOfTwo (length) || order < 1 || order > HammersteinSpectra::maxHarmonics
         || ! (sweep.amplitude > 0.0) || ! (sweep.endFrequency > sweep.startFrequency) || ! (sweep.startFrequency > 0.0))
        return false;

    prepare (sweep);

    const int half = length / 2;
    auto* spectrum = work.data();
    sweepTransform->transform (spectrum, capture);
    spectrum[0] = 0.0;

    for (int k = 1; k < half; ++k)
    {
        const double a = spectrum[k], b = spectrum[half + k];
        const double p = reciprocal[(size_t) (2 * k)], q = reciprocal[(size_t) (2 * k + 1)];
        spectrum[k]        = a * p - b * q;
        spectrum[half + k] = a * q + b * p;
    }

    spectrum[half] *= reciprocal[(size_t) (2 * half)];

    sweepTransform->inverseTransform (impulseResponse.data(), spectrum);

    const double* window = BlackmanWindow::get (windowLength);
    const double rateInSamples = sweep.getRateConstant() * sweep.sampleRate;

    for (int m = 1; m <= order; ++m)
    {
        // Harmonic m arrives Δ samples before the linear response, i.e. at index L − Δ of the
        // circular impulse response. The window puts index L − d at W/2 + 1 and the
        // rotation below delays it by the remaining fraction δ = Δ − d to the same place.
        const double delta = rateInSamples * std::log ((double) m);
        const long long whole = std::llround (delta);
        const double fraction = delta - (double) whole;

        long long start = ((long long) length - 1 - whole - halfWindow) % length;

        if (start < 0)
            start += length;

        for (int i = 0; i < windowLength; ++i)
        {
            segment[(size_t) i] = impulseResponse[(size_t) start] * window[i];

            if (++start == length)
                start = 0;
        }

        windowTransform->transform (segmentSpectrum.data(), segment.data());

        auto& harmonic = result.harmonics[(size_t) (m - 1)];
        harmonic.resize ((size_t) halfWindow);
        harmonic[0] = {};

        // sin(m·φ(t)) = sin(φ(t + Δ) − θ) with θ = 2π·f1·Ls·(m − 1): the m-th harmonic is the
        // sweep advanced by Δ and lagging by the constant phase θ, unless f1·Ls happens to
        // be a whole number. Its phase matters because the branch solve mixes harmonics.
        // In the stored convention (re, −im) the lag shows as e^(+jθ) and a delay of δ as
        // e^(+j2πkδ/W): the rotation takes the lag off and puts the delay on.
        const double syncPhase = 2.0 * pi * sweep.startFrequency * sweep.getRateConstant() * (m - 1);
        const auto step = std::polar (1.0, 2.0 * pi * fraction / windowLength);
        auto rotation = std::polar (1.0, -syncPhase);

        for (int k = 1; k < halfWindow; ++k)
        {
            rotation *= step;
            harmonic[(size_t) k] = rotation * std::complex<double> (segmentSpectrum[(size_t) k],
                                                                    segmentSpectrum[(size_t) (halfWindow + k)]);
        }
    }

    result.numHarmonics = order;
    result.amplitude = sweep.amplitude;
    return true;
}

//==============================================================================
PlotAxes HammersteinModel::axes (float sampleRate) noexcept
{
    const double nyquist = sampleRate * 0.5;
    return { AxisMapping::logarithmic (3.0 * nyquist / (halfWindow - 1), nyquist),
             AxisMapping::linear (-120.0, 0.0) };
}

int HammersteinModel::computeBranchCurves (const HammersteinSpectra& spectra, int order, float sampleRate,
                                           std::vector<Curve>& curves)
{
    if (order < 1 || order > maxOrder || spectra.numHarmonics < order)
        return 0;

    for (int m = 0; m < order; ++m)
        if ((int) spectra.harmonics[(size_t) m].size() < halfWindow)
            return 0;

    // B = Aᵀ links the harmonic spectra to the branch filters, H = B·G. B is upper
    // triangular with a non-zero diagonal, so back substitution gives its inverse.
    std::complex<double> inverse[maxOrder][maxOrder] = {};

    for (int column = 0; column < order; ++column)
    {
        for (int row = order - 1; row >= 0; --row)
        {
            std::complex<double> sum = row == column ? 1.0 : 0.0;

            for (int j = row + 1; j < order; ++j)
                sum -= harmonicShare (j + 1, row + 1) * inverse[j][column];

            inverse[row][column] = sum / harmonicShare (row + 1, row + 1);
        }
    }

    if ((int) curves.size() < order)
        curves.resize ((size_t) order);

    const auto plot = axes (sampleRate);
    const double nyquist = sampleRate * 0.5;

    // The spectra were divided by the sweep A·s(t), while branch n sees Aⁿ·sⁿ(t): what the
    // solve yields for branch n is A^(n − 1)·G(n).
    double branchScale = 1.0;

    for (int n = 1; n <= order; ++n, branchScale /= spectra.amplitude)
    {
        auto& curve = curves[(size_t) (n - 1)];
        curve.resize ((size_t) numCurvePoints);

        for (int j = 0; j < numCurvePoints; ++j)
        {
            const int k = j + 2;
            std::complex<double> g;

            for (int m = n; m <= order; ++m)
                g += inverse[n - 1][m - 1] * spectra.harmonics[(size_t) (m - 1)][(size_t) k];

            const double magnitude = std::hypot (g.real(), g.imag()) * branchScale;
            const double dB = magnitude > 1e-10 ? 20.0 * std::log10 (magnitude) : -200.0;
            curve[(size_t) j] = plot.toNormalised (k * nyquist / (halfWindow - 1), dB);
        }
    }

    return order;
}

} // namespace analysis
