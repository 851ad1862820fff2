// swh's GLAME Butterworth Lowpass (Debian package swh-lv2) declares its cutoff with lv2:sampleRate:
// bounds 0.0001 ... 0.45 and default 0.112575, fractions of the rate (its bundle's plugin.ttl).
// The measurer must run it at 0.112575 × the rate by default and take --param cutoff in Hz.
//
// The plug-in is H(s) = 1 / (s² + r s + 1), r its "Resonance" port (default 0.755), through the
// bilinear transform warped at the cutoff fc:
//     |H|² = 1 / ((1 − w²)² + r² w²),   w = tan (π f / fs) / tan (π fc / fs),
// falling through −3 dB where w² = ((2 − r²) + √((2 − r²)² + 4)) / 2; with r = √2 that is the
// Butterworth's w = 1, f = fc.
#include "tests/cli/MeasureRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr const char* lowpassUri = "http://plugin.org.uk/swh-plugins/buttlow_iir";
constexpr double defaultCutoffFraction = 0.112575;
constexpr double defaultResonance = 0.755;

bool swhInstalled()
{
    return juce::File ("/usr/lib/lv2/butterworth-swh.lv2").isDirectory();
}

double closedFormDb (double f, double fc, double r, double fs)
{
    const double w = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
    return -10.0 * std::log10 ((1.0 - w * w) * (1.0 - w * w) + r * r * w * w);
}

double closedFormMinus3DbHz (double fc, double r, double fs)
{
    const double a = 2.0 - r * r;
    const double w = std::sqrt ((a + std::sqrt (a * a + 4.0)) / 2.0);
    return fs / pi * std::atan (w * std::tan (pi * fc / fs));
}

/** The frequency above the curve's peak where it first falls through −3 dB, between the two
    points around it; empty when it never does. */
std::optional<double> minus3DbHz (const std::vector<std::pair<double, double>>& curve)
{
    const auto peak = std::max_element (curve.begin(), curve.end(), [] (const auto& a, const auto& b) { return a.second < b.second; });

    for (auto point = peak; point != curve.end() && point + 1 != curve.end(); ++point)
    {
        const auto& [f0, db0] = *point;
        const auto& [f1, db1] = *(point + 1);

        if (db0 >= -3.0 && db1 < -3.0)
            return f0 + (f1 - f0) * (db0 + 3.0) / (db0 - db1);
    }

    return {};
}

double dbAt (const std::vector<std::pair<double, double>>& curve, double frequency)
{
    const auto nearest = std::min_element (curve.begin(), curve.end(), [frequency] (const auto& a, const auto& b)
    {
        return std::abs (a.first - frequency) < std::abs (b.first - frequency);
    });

    return nearest->second;
}

struct ResponseCase
{
    const char* name;
    double rate;
    std::optional<double> cutoffHz;     ///< set with --param; otherwise the port's default
    std::optional<double> resonance;    ///< set with --param; otherwise the port's default
    bool inProcess;
};

void PrintTo (const ResponseCase& c, std::ostream* os)     { *os << c.name; }

class GlameLowpassCutoff : public testing::TestWithParam<ResponseCase> {};
} // namespace

TEST_P (GlameLowpassCutoff, RespondsAsTheBilinearClosedFormAtTheCutoffInHz)
{
    if (! swhInstalled())
        GTEST_SKIP() << "Debian package swh-lv2 is not installed";

    const auto& c = GetParam();
    const double fc = c.cutoffHz.value_or (defaultCutoffFraction * c.rate);
    const double r = c.resonance.value_or (defaultResonance);

    juce::StringArray arguments { "--plugin", lowpassUri, "--analysis", "linear-impulse",
                                  "--sample-rate", juce::String (c.rate, 0) };

    if (c.cutoffHz.has_value())
        arguments.addArray ({ "--param", "cutoff=" + juce::String (*c.cutoffHz) });

    if (c.resonance.has_value())
        arguments.addArray ({ "--param", "resonance=" + juce::String (*c.resonance) });

    if (c.inProcess)
        arguments.add ("--in-process");

    const auto run = MeasureRun::run (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_FALSE (run.graphs.empty()) << run.curvesText;
    const auto& curve = run.graphs.front().points;

    const auto crossing = minus3DbHz (curve);
    ASSERT_TRUE (crossing.has_value()) << run.curvesText;
    const auto expected = closedFormMinus3DbHz (fc, r, c.rate);
    EXPECT_NEAR (*crossing, expected, 0.002 * expected);

    for (const double ratio : { 0.1, 0.5, 1.0, 2.0 })
    {
        const double frequency = ratio * fc;
        EXPECT_NEAR (dbAt (curve, frequency), closedFormDb (frequency, fc, r, c.rate), 0.05)
            << "at " << frequency << " Hz";
    }
}

// The default cutoff: 4964.56 Hz at 44.1 kHz, 10807.2 Hz at 96 kHz. A cutoff of 1000 Hz set on
// the command line, with the resonance at its default and at 1.41 (its maximum, nearly √2: the
// Butterworth, −3 dB at 1003 Hz).
INSTANTIATE_TEST_SUITE_P (Debian, GlameLowpassCutoff, testing::Values (
    ResponseCase { "default cutoff at 44.1 kHz", 44100.0, {}, {}, false },
    ResponseCase { "default cutoff at 96 kHz in process", 96000.0, {}, {}, true },
    ResponseCase { "1 kHz at 44.1 kHz", 44100.0, 1000.0, {}, false },
    ResponseCase { "1 kHz Butterworth at 96 kHz in process", 96000.0, 1000.0, 1.41, true }));

TEST (GlameLowpassCutoffRange, IsRefusedOutsideTheBoundsInHz)
{
    if (! swhInstalled())
        GTEST_SKIP() << "Debian package swh-lv2 is not installed";

    // 0.0001 × 44100 = 4.41 Hz to 0.45 × 44100 = 19845 Hz.
    for (const char* value : { "30000", "2" })
    {
        SCOPED_TRACE (value);
        const auto run = MeasureRun::run ({ "--plugin", lowpassUri, "--analysis", "linear-impulse",
                                            "--param", juce::String ("cutoff=") + value });
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains ("from 4.41 to 19845")) << run.output;
    }
}
