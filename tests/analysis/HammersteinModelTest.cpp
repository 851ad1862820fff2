#include "analysis/HammersteinModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace analysis;

namespace
{
    constexpr double pi = 3.141592653589793;

    // The engine's sweep, written out here from its defining formula.
    std::vector<double> exponentialSweep (double T, double f1, double f2, double fs, double amplitude)
    {
        const int L = (int) (T * fs);
        const double Ls = T / std::log (f2 / f1);
        std::vector<double> x ((size_t) L);

        for (int n = 0; n < L; ++n)
        {
            const double t = n / fs;
            const double fade = t < 0.4 ? 0.5 * (1.0 - std::cos (pi * t / 0.4)) : 1.0;
            x[(size_t) n] = amplitude * fade * std::sin (2.0 * pi * f1 * Ls * (std::exp (t / Ls) - 1.0));
        }

        return x;
    }

    // y = Σ g_n ∗ xⁿ, convolved circularly: the engine plays the sweep period after period,
    // so one captured period is the steady-state response.
    std::vector<double> hammersteinSystem (const std::vector<double>& x, const std::vector<std::vector<double>>& filters)
    {
        const size_t L = x.size();
        std::vector<double> y (L, 0.0), power (L, 1.0);

        for (const auto& g : filters)
        {
            for (size_t n = 0; n < L; ++n)
                power[n] *= x[n];

            for (size_t n = 0; n < L; ++n)
                for (size_t i = 0; i < g.size(); ++i)
                    y[n] += g[i] * power[(n + L - i) % L];
        }

        return y;
    }

    double firMagnitudeDb (const std::vector<double>& g, double f, double fs)
    {
        std::complex<double> sum;

        for (size_t i = 0; i < g.size(); ++i)
            sum += g[i] * std::polar (1.0, -2.0 * pi * f * (double) i / fs);

        return 20.0 * std::log10 (std::abs (sum));
    }
}

// The simulated system is discrete: branch i folds its harmonics of a sweep above fs/(2i)
// back below Nyquist, and the deconvolution puts the fold at the place of harmonic j where
// the folded tone is j times the sweep, i.e. at the bin frequency j·fs/(i + j). That is the
// system's own aliasing, not a fault of the identification, so those zones are left out.
bool clearOfAliases (double f, double fs, int order)
{
    for (int i = 2; i <= order; ++i)
        for (int j = 1; j <= order; ++j)
            if (std::abs (f / (j * fs / (i + j)) - 1.0) < 0.12)
                return false;

    return true;
}

struct PolynomialCase
{
    const char* name;
    double startFrequency, endFrequency, amplitude;
    std::vector<std::vector<double>> filters;   // g1, g2, g3 …
};

// Each case runs through the same model object, so a stale cached sweep spectrum would show.
TEST (HammersteinModel, IdentifiesPolynomialSystemBranchByBranch)
{
    const double fs = 44100.0, T = 524288.0 / fs;

    const PolynomialCase cases[] = {
        { "unit sweep",           1.0, fs / 2, 1.0,  { { 0.8, 0.3, -0.1 }, { 0.2, -0.1 }, { 0.3, 0.05, 0.02 } } },
        { "sweep at -6 dB",       1.0, fs / 2, 0.5,  { { 0.8, 0.3, -0.1 }, { 0.2, -0.1 }, { 0.3, 0.05, 0.02 } } },
        { "20 Hz to 20 kHz",     20.0, 20000.0, 0.7, { { 1.0, -0.4 }, { 0.05, 0.1, -0.05 }, { -0.2, 0.1 } } },
        { "cubic dominates",      1.0, fs / 2,  1.0, { { 0.3, 0.1 }, { 0.05 }, { 0.8, -0.2 } } },
        { "no aliasing",         10.0, 7000.0,  1.0, { { 0.5, 0.5 }, { 0.1, 0.2, 0.3 }, { 0.4, -0.1 } } },
    };

    HammersteinModel model;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto x = exponentialSweep (T, c.startFrequency, c.endFrequency, fs, c.amplitude);
        const auto y = hammersteinSystem (x, c.filters);
        const int order = (int) c.filters.size();

        HammersteinSpectra spectra;
        ASSERT_TRUE (model.analyse (y.data(), { T, c.startFrequency, c.endFrequency, (float) fs, c.amplitude }, order, spectra));

        std::vector<Curve> curves;
        ASSERT_EQ (HammersteinModel::computeBranchCurves (spectra, order, (float) fs, curves), order);
        const auto axes = HammersteinModel::axes ((float) fs);

        for (int n = 1; n <= order; ++n)
        {
            ASSERT_EQ ((int) curves[(size_t) n - 1].size(), HammersteinModel::numCurvePoints);
            double worst = 0.0;
            int checked = 0;

            for (auto p : curves[(size_t) n - 1])
            {
                axes.toAxisValues (p.x, p.y);

                // Harmonic n at frequency f comes from the sweep at f/n: keep clear of the
                // start of the sweep and of the top octave's edge.
                if (p.x < 3.0 * n * c.startFrequency + 20.0 || p.x > 0.9 * c.endFrequency)
                    continue;

                if (! clearOfAliases (p.x, fs, order))
                    continue;

                worst = std::max (worst, std::abs (p.y - firMagnitudeDb (c.filters[(size_t) n - 1], p.x, fs)));
                ++checked;
            }

            EXPECT_GT (checked, 1000) << "branch " << n;
            EXPECT_LT (worst, 0.5) << "branch " << n;
        }
    }
}

TEST (HammersteinModel, PureGainPutsFirstBranchAtItsLevel)
{
    const double fs = 48000.0, T = 524288.0 / fs, gain = 0.25;
    auto y = exponentialSweep (T, 1.0, fs / 2, fs, 1.0);

    for (auto& v : y)
        v *= gain;

    HammersteinModel model;
    HammersteinSpectra spectra;
    ASSERT_TRUE (model.analyse (y.data(), { T, 1.0, fs / 2, (float) fs, 1.0 }, 6, spectra));

    // The deconvolved response of a gain is that gain at lag 0 and nothing elsewhere, the
    // Nyquist bin included (an undivided one would leave an alternating ±Y[L/2]/L everywhere).
    const auto& h = model.getImpulseResponse();
    ASSERT_EQ (h.size(), y.size());
    EXPECT_NEAR (h[0], gain, 1e-3 * gain);

    for (size_t n = h.size() / 4; n < 3 * h.size() / 4; ++n)
        ASSERT_LT (std::abs (h[n]), 1e-4 * gain) << n;

    std::vector<Curve> curves;
    ASSERT_EQ (HammersteinModel::computeBranchCurves (spectra, 6, (float) fs, curves), 6);
    const auto axes = HammersteinModel::axes ((float) fs);
    const double expected = 20.0 * std::log10 (gain);

    for (int n = 1; n <= 6; ++n)
    {
        for (auto p : curves[(size_t) n - 1])
        {
            axes.toAxisValues (p.x, p.y);

            if (p.x < 20.0 || p.x > 20000.0)
                continue;

            if (n == 1)
                ASSERT_NEAR (p.y, expected, 0.05) << p.x << " Hz";
            else
                ASSERT_LT (p.y, expected - 60.0) << "branch " << n << " at " << p.x << " Hz";
        }
    }
}

TEST (HammersteinModel, CurveGeometryFollowsTheAxis)
{
    const float fs = 44100.0f;
    const auto axes = HammersteinModel::axes (fs);

    // Bin 3 on the left edge, bin W/2 − 1 (fs/2) on the right; 0 dB on top, −120 dB at the bottom.
    EXPECT_NEAR (axes.x.toAxis (-1.0), 3.0 * 22050.0 / 4095.0, 1e-9);
    EXPECT_NEAR (axes.x.toAxis (1.0), 22050.0, 1e-9);
    EXPECT_NEAR (axes.y.toAxis (1.0), 0.0, 1e-12);
    EXPECT_NEAR (axes.y.toAxis (-1.0), -120.0, 1e-12);

    // A unit spectrum in H(1) only: G(1) = 1 (0 dB, top edge), every bin from 2 up.
    HammersteinSpectra spectra;
    spectra.numHarmonics = 2;

    for (int m = 0; m < 2; ++m)
        spectra.harmonics[(size_t) m].assign (HammersteinModel::windowLength / 2, m == 0 ? 1.0 : 0.0);

    std::vector<Curve> curves;
    ASSERT_EQ (HammersteinModel::computeBranchCurves (spectra, 2, fs, curves), 2);
    const auto& first = curves[0];
    EXPECT_LT (first.front().x, -1.0f);
    EXPECT_NEAR (first[1].x, -1.0f, 1e-6f);
    EXPECT_NEAR (first.back().x, 1.0f, 1e-6f);
    EXPECT_NEAR (first[100].y, 1.0f, 1e-6f);

    // Nothing in H(2): G(2) is below 1e−10 and reads −200 dB.
    float x = curves[1][100].x, y = curves[1][100].y;
    axes.toAxisValues (x, y);
    EXPECT_NEAR (y, -200.0f, 1e-3f);
}

TEST (HammersteinModel, SecondOrderSolveMatchesTheSineExpansion)
{
    // sin²φ = ½ − ½·cos 2φ and sin³φ = ¾·sin φ − ¼·sin 3φ: with H(2) = −j/2·G(2) and
    // H(1) = G(1) + ¾·G(3), H(3) = −¼·G(3), chosen G give these H and must come back.
    const std::complex<double> g1 (0.3, -0.2), g2 (0.0, 0.5), g3 (-0.1, 0.05);
    const std::complex<double> j (0.0, 1.0);

    HammersteinSpectra spectra;
    spectra.numHarmonics = 3;
    spectra.harmonics[0].assign (4096, g1 + 0.75 * g3);
    spectra.harmonics[1].assign (4096, -0.5 * j * g2);
    spectra.harmonics[2].assign (4096, -0.25 * g3);

    std::vector<Curve> curves;
    ASSERT_EQ (HammersteinModel::computeBranchCurves (spectra, 3, 44100.0f, curves), 3);
    const auto axes = HammersteinModel::axes (44100.0f);

    const std::complex<double> expected[] = { g1, g2, g3 };

    for (int n = 0; n < 3; ++n)
        EXPECT_NEAR (axes.y.toAxis (curves[(size_t) n][500].y), 20.0 * std::log10 (std::abs (expected[n])), 1e-4);
}

TEST (HammersteinModel, NoCurvesUntilEveryHarmonicIsMeasured)
{
    HammersteinSpectra spectra;
    std::vector<Curve> curves;
    EXPECT_EQ (HammersteinModel::computeBranchCurves (spectra, 3, 44100.0f, curves), 0);

    spectra.numHarmonics = 3;

    for (int m = 0; m < 3; ++m)
        spectra.harmonics[(size_t) m].assign (4096, 0.1);

    EXPECT_EQ (HammersteinModel::computeBranchCurves (spectra, 3, 44100.0f, curves), 3);
    EXPECT_EQ (HammersteinModel::computeBranchCurves (spectra, 5, 44100.0f, curves), 0);
}

TEST (HammersteinModel, RefusesSweepsItCannotTransform)
{
    HammersteinModel model;
    HammersteinSpectra spectra;
    std::vector<double> capture (1 << 16, 0.0);

    struct { const char* name; HammersteinSweep sweep; int order; } cases[] = {
        { "three samples",        { 3.0 / 44100.0, 1.0, 22050.0, 44100.0f, 1.0 }, 3 },
        { "not a power of two",   { 50000.0 / 44100.0, 1.0, 22050.0, 44100.0f, 1.0 }, 3 },
        { "order 0",              { 65536.0 / 44100.0, 1.0, 22050.0, 44100.0f, 1.0 }, 0 },
        { "order 11",             { 65536.0 / 44100.0, 1.0, 22050.0, 44100.0f, 1.0 }, 11 },
        { "silent sweep",         { 65536.0 / 44100.0, 1.0, 22050.0, 44100.0f, 0.0 }, 3 },
        { "falling sweep",        { 65536.0 / 44100.0, 22050.0, 1.0, 44100.0f, 1.0 }, 3 },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (model.analyse (capture.data(), c.sweep, c.order, spectra)) << c.name;
        EXPECT_EQ (spectra.numHarmonics, 0) << c.name;
    }
}
