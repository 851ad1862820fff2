// The latency found in an impulse response is the delay alone: an inverted polarity is
// reported as such and never read as a delay of a sample. The estimate itself on responses
// synthesised here, and the measurer on a fixture whose delay and polarity are set, and on
// Debian's polarity inverter.

#include "fft/FFTReal.h"
#include "measurements/LinearMeasurement.h"
#include "tests/cli/MeasureRun.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr int delays[] = { 0, 1, 64, 480 };
    constexpr int polarities[] = { 1, -1 };
}

TEST (LatencyEstimate, DelayAndPolarityOfPureAndBandLimitedImpulses)
{
    constexpr int n = 4096;
    constexpr double pi = 3.14159265358979323846;
    FFTReal<double> fft (n);

    for (const int d : delays)
    {
        for (const int p : polarities)
        {
            SCOPED_TRACE (juce::String (d) + " samples, polarity " + juce::String (p));

            // p · δ[n − d].
            std::vector<double> pure ((size_t) n, 0.0), spectrum ((size_t) n);
            pure[(size_t) d] = p;
            fft.transform (spectrum.data(), pure.data());

            auto estimate = LinearMeasurement::estimateImpulseDelay (pure.data(), spectrum.data(), n);
            EXPECT_NEAR (estimate.samples, d, 1.0e-9);
            EXPECT_EQ (estimate.polarityInverted, p < 0);

            // p times a band-limited impulse at d: the inverse transform of p · e^(−2πikd/N)
            // below 0.4 of the rate with a raised-cosine taper, so its peak is not alone.
            std::vector<double> band ((size_t) n, 0.0), samples ((size_t) n);
            const int top = (int) (0.4 * n);

            for (int k = 0; k < top; ++k)
            {
                const double taper = 0.5 + 0.5 * std::cos (pi * k / top);
                band[(size_t) k] = p * taper * std::cos (2.0 * pi * k * d / n);

                if (k > 0)
                    band[(size_t) (n / 2 + k)] = p * taper * std::sin (2.0 * pi * k * d / n);
            }

            fft.inverseTransform (samples.data(), band.data());
            fft.transform (spectrum.data(), samples.data());

            estimate = LinearMeasurement::estimateImpulseDelay (samples.data(), spectrum.data(), n);
            EXPECT_NEAR (estimate.samples, d, 0.02);
            EXPECT_EQ (estimate.polarityInverted, p < 0);
            EXPECT_NEAR (LinearMeasurement::estimateDelay (samples.data(), spectrum.data(), n), d, 0.02);
        }
    }
}

TEST (MeasureCliLatency, DelayAndPolarityOfTheFixtureAreMeasuredApart)
{
    for (const int d : delays)
    {
        for (const int p : polarities)
        {
            SCOPED_TRACE (juce::String (d) + " samples, polarity " + juce::String (p));
            const auto run = MeasureRun::run ({ "--plugin", KLANQUIST_DELAY_POLARITY_LADSPA_FILE, "--analysis", "linear-impulse",
                                                "--param", "Delay (samples)=" + juce::String (d),
                                                "--param", "Polarity=" + juce::String (p) });
            ASSERT_EQ (run.exitCode, 0) << run.output;

            EXPECT_NEAR ((double) run.summary["measuredLatencySamples"], d, 0.01);
            EXPECT_EQ ((bool) run.summary["polarityInverted"], p < 0);
            EXPECT_EQ ((int) run.summary["reportedLatencySamples"], 0);

            // |H| = 1 on both channels: the gain does not see the polarity either.
            ASSERT_EQ (run.summary["channels"].size(), 2);

            for (int channel = 0; channel < 2; ++channel)
                EXPECT_NEAR ((double) run.summary["channels"][channel]["gainDb"], 0.0, 1.0e-3) << channel;
        }
    }
}

TEST (MeasureCliLatency, DebiansPolarityInverterHasNoDelay)
{
    const juce::File inverter ("/usr/lib/ladspa/inv_1429.so");

    if (! inverter.existsAsFile())
        GTEST_SKIP() << "swh-plugins' inverter is not installed";

    const auto run = MeasureRun::run ({ "--plugin", inverter.getFullPathName(), "--analysis", "linear-impulse", "--check-latency" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NEAR ((double) run.summary["measuredLatencySamples"], 0.0, 0.01);
    EXPECT_TRUE ((bool) run.summary["polarityInverted"]);
}
