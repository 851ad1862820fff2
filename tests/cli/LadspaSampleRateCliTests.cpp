// A LADSPA plug-in computes for the sample rate it is instantiated at: the measurer's gain of
// a first-order low-pass fixture at each rate, in the child process and in its own, against
// the closed form |H|² = 1 / (1 + (tan (πf/fs) / tan (πfc/fs))²) at the rate asked for.
#include "tests/cli/MeasureRun.h"

#include <gtest/gtest.h>
#include <cmath>
#include <string>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double corner = 5000.0;

double lowPassGainDb (double f, double fs)
{
    const double r = std::tan (pi * f / fs) / std::tan (pi * corner / fs);
    return -10.0 * std::log10 (1.0 + r * r);
}

struct RateCase
{
    const char* sampleRate;
    const char* frequency;
    bool inProcess;
};

class LadspaSampleRateCli : public ::testing::TestWithParam<RateCase> {};
} // namespace

TEST_P (LadspaSampleRateCli, LowPassGainFollowsTheClosedFormAtTheChosenRate)
{
    const auto c = GetParam();
    juce::StringArray arguments { "--plugin", KLANQUIST_LOW_PASS_LADSPA_FILE, "--param", "Corner (Hz)=5000",
                                  "--analysis", "thd", "--sample-rate", c.sampleRate, "--frequency", c.frequency };

    if (c.inProcess)
        arguments.add ("--in-process");

    const auto run = MeasureRun::run (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const double fs = run.summary["sampleRate"];
    const double f = run.summary["testFrequencyHz"];
    ASSERT_EQ (fs, juce::String (c.sampleRate).getDoubleValue());

    // The same filter computed for another rate is off by a decibel or more at these tones.
    EXPECT_NEAR ((double) run.summary["channels"][0]["gainDb"], lowPassGainDb (f, fs), 0.01) << run.output;
}

INSTANTIATE_TEST_SUITE_P (Rates, LadspaSampleRateCli,
                          ::testing::Values (RateCase { "44100", "10000", false },
                                             RateCase { "48000", "10000", false },
                                             RateCase { "96000", "10000", false },
                                             RateCase { "96000", "3000", false },
                                             RateCase { "48000", "10000", true },
                                             RateCase { "96000", "20000", true }),
                          [] (const auto& info)
                          {
                              return std::string (info.param.sampleRate) + "Hz_" + info.param.frequency + "Hz"
                                   + (info.param.inProcess ? "_InProcess" : "_Child");
                          });
