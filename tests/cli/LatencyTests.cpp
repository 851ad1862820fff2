// The latency check: the delay measured from the impulse response beside the latency the
// plug-in reports, on the reference delays (one reports its 64 samples, one does not) and
// on a pass-through, and the estimate itself on responses whose delay is known exactly.

#include "fft/FFTReal.h"
#include "measurements/LinearMeasurement.h"
#include "tests/cli/MeasureRun.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (MeasureCliLatency, MeasuredAndReportedLatencyOfTheReferenceDelays)
{
    struct Case { const char* uri; int reported; int measured; int checkExitCode; };

    const Case cases[] = {
        { KQ_URI_DELAY,            KQ_DELAY_SAMPLES, KQ_DELAY_SAMPLES, 0 },
        { KQ_URI_DELAY_UNREPORTED, 0,                KQ_DELAY_SAMPLES, 4 },
        { KQ_URI_THRU,             0,                0,                0 },
    };

    for (const auto& c : cases)
    {
        const juce::StringArray arguments { "--plugin", c.uri, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR, "--analysis", "linear-impulse" };

        const auto run = MeasureRun::run (arguments);
        ASSERT_EQ (run.exitCode, 0) << c.uri << "\n" << run.output;
        EXPECT_EQ ((int) run.summary["reportedLatencySamples"], c.reported) << c.uri;
        EXPECT_NEAR ((double) run.summary["measuredLatencySamples"], c.measured, 0.01) << c.uri;

        auto checked = arguments;
        checked.add ("--check-latency");
        const auto check = MeasureRun::run (checked);
        EXPECT_EQ (check.exitCode, c.checkExitCode) << c.uri << "\n" << check.output;

        if (c.checkExitCode != 0)
            EXPECT_TRUE (check.output.contains ("reported " + juce::String (c.reported) + ", measured " + juce::String (c.measured)))
                << check.output;
    }

    // The delay is that of the impulse response, whatever the curves drawn.
    const auto both = MeasureRun::run ({ "--plugin", KQ_URI_DELAY, "--plugin2", KQ_URI_DELAY_UNREPORTED, "--lv2-path",
                                         KLANQUIST_REFERENCE_LV2_DIR, "--analysis", "linear-impulse", "--display", "phase",
                                         "--check-latency" });
    EXPECT_EQ (both.exitCode, 4) << both.output;
    EXPECT_EQ ((int) both.summary["slot2"]["reportedLatencySamples"], 0);
    EXPECT_NEAR ((double) both.summary["slot2"]["measuredLatencySamples"], KQ_DELAY_SAMPLES, 0.01);
}

TEST (MeasureCliLatency, CheckLatencyNeedsTheImpulseAnalysis)
{
    const auto run = MeasureRun::runPlain ({ "--plugin", KQ_URI_THRU, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                             "--analysis", "thd", "--check-latency" });
    EXPECT_EQ (run.exitCode, 2) << run.output;
    EXPECT_TRUE (run.output.contains ("--analysis linear-impulse")) << run.output;
}

TEST (LatencyEstimate, FractionalAndNegativeDelaysOfBandLimitedImpulses)
{
    constexpr int n = 4096;
    constexpr double pi = 3.14159265358979323846;
    FFTReal<double> fft (n);

    // A band-limited impulse delayed by d samples (circularly): the inverse transform of
    // e^(−2πikd/N) over the bins below 0.4 of the rate, with a raised-cosine taper.
    for (const double d : { 0.0, 10.0, 10.3, 64.0, 100.75, -3.0, -2.4, 500.5 })
    {
        std::vector<double> spectrum ((size_t) n, 0.0), samples ((size_t) n), transformed ((size_t) n);
        const int top = (int) (0.4 * n);

        for (int k = 0; k < top; ++k)
        {
            const double taper = 0.5 + 0.5 * std::cos (pi * k / top);
            spectrum[(size_t) k] = taper * std::cos (2.0 * pi * k * d / n);

            if (k > 0)
                spectrum[(size_t) (n / 2 + k)] = taper * std::sin (2.0 * pi * k * d / n);
        }

        fft.inverseTransform (samples.data(), spectrum.data());
        fft.transform (transformed.data(), samples.data());

        EXPECT_NEAR (LinearMeasurement::estimateDelay (samples.data(), transformed.data(), n), d, 0.02) << d;
    }

    std::vector<double> silence ((size_t) n, 0.0);
    EXPECT_EQ (LinearMeasurement::estimateDelay (silence.data(), silence.data(), n), 0.0);
}
