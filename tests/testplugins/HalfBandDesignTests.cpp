// The half-band filters of the tanh drive's oversampling, from their taps: the response
// computed here (the discrete-time Fourier transform) against the bands the plug-in promises.
#include "testplugins/ReferenceDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
    /** |H(f)| in dB for f in cycles per sample of the filter's (higher) rate. */
    double responseDb (const std::vector<double>& taps, double f)
    {
        std::complex<double> sum;

        for (size_t k = 0; k < taps.size(); ++k)
            sum += taps[k] * std::polar (1.0, -2.0 * M_PI * f * (double) k);

        return 20.0 * std::log10 (std::abs (sum) + 1.0e-300);
    }
}

TEST (HalfBandDesign, StopBandsAndPassBandsOfTheOuterAndInnerStages)
{
    struct Case { int halfTaps; double stopFrom, stopDb, flatTo, flatDb; };

    for (const auto c : { Case { KQ_HALF_BAND_OUTER_HALF_TAPS, 0.265, 140.0, 0.237, 1.0e-3 },
                          Case { KQ_HALF_BAND_INNER_HALF_TAPS, 0.355, 150.0, 0.14, 1.0e-6 } })
    {
        SCOPED_TRACE (c.halfTaps);
        std::vector<double> taps ((size_t) (4 * c.halfTaps - 1));
        kqDesignHalfBand (c.halfTaps, taps.data());

        // Linear phase about the centre tap of 1/2, and every other tap zero: a half band.
        const int centre = 2 * c.halfTaps - 1;
        EXPECT_EQ (taps[(size_t) centre], 0.5);

        for (int d = 1; d <= centre; ++d)
        {
            EXPECT_EQ (taps[(size_t) (centre - d)], taps[(size_t) (centre + d)]) << d;

            if (d % 2 == 0)
            {
                EXPECT_EQ (taps[(size_t) (centre + d)], 0.0) << d;
            }
        }

        const int points = 1500;

        for (int i = 0; i <= points; ++i)
        {
            const double stop = c.stopFrom + (0.5 - c.stopFrom) * i / points;
            ASSERT_LE (responseDb (taps, stop), -c.stopDb) << "at " << stop;

            const double pass = c.flatTo * i / points;
            ASSERT_NEAR (responseDb (taps, pass), 0.0, c.flatDb) << "at " << pass;
        }
    }
}

TEST (HalfBandDesign, LatencyIsTheStagesDelaysInWholeBaseSamples)
{
    // Stage s (0 the outermost) delays by 2K − 1 samples of its lower rate, fs·2^s: the
    // stages' sum rounded up to a whole base sample.
    for (int stages = 0; stages <= KQ_OVERSAMPLING_MAX; ++stages)
    {
        double delay = 0.0;

        for (int s = 0; s < stages; ++s)
            delay += (2.0 * (s == 0 ? KQ_HALF_BAND_OUTER_HALF_TAPS : KQ_HALF_BAND_INNER_HALF_TAPS) - 1.0) / std::pow (2.0, s);

        EXPECT_EQ ((double) kqOversamplingLatency (stages), std::ceil (delay)) << stages;
    }
}
