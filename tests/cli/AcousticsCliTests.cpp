// The measurer's group delay, smoothing and cumulative spectral decay on fixtures whose
// answers are closed forms: a first-order all-pass (group delay), the reference delay that
// reports its latency (flat delay, or none with the latency removed), the reference gain
// (smoothing keeps a flat response flat) and a complex one-pole resonator (decay rate).

#include "tests/cli/MeasureRun.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include "testplugins/fixtures/AcousticFixtures.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    // The rate every run here is taken to measure at; none of them passes --sample-rate, and each
    // closed form below is worked out at 44.1 kHz.
    constexpr double fs = 44100.0;
    // The transform length N of the linear view: bin k stands for k·fs/N, about 2.69 Hz apart at
    // 44.1 kHz.
    constexpr int blockSize = 16384;

    /** The bin a point of a linear-view spectrum curve stands for: bin k is drawn at
        (fs/2)·k/(N/2 − 1). */
    int binOf (double x)
    {
        // Inverts the drawing position x = (fs/2)·k/(N/2 − 1) and rounds to the nearest whole bin:
        // x = 22050 gives k = 8191, x = 1000 gives 371.47, so 371.
        return (int) std::lround (x * (blockSize / 2 - 1) / (fs / 2));
    }
}

TEST (MeasureCliGroupDelay, FirstOrderAllPassMatchesTheClosedFormWithinHalfAPercent)
{
    // A LADSPA file is loaded from its path, so no --lv2-path is needed.
    const auto run = MeasureRun::run ({ "--plugin", KLANQUIST_ALLPASS_LADSPA_FILE, "--analysis", "linear-impulse",
                                        "--display", "group-delay" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Two curves are required, and each is held to the same closed form.
    ASSERT_EQ (run.graphs.size(), 2u);

    const double a = KQ_ALLPASS_COEFFICIENT;
    double worst = 0.0;
    int compared = 0;

    for (const auto& graph : run.graphs)
    {
        for (const auto& [x, ms] : graph.points)
        {
            const int k = binOf (x);
            // The bin's true frequency is k·fs/N; x cannot serve, because it is spaced by N/2 − 1,
            // not N/2 (22050·k/8191 against 22050·k/8192).
            const double f = k * fs / blockSize;

            // Only 20 Hz to 20 kHz is compared: about bins 8 to 7430, roughly 7423 a curve.
            if (f < 20.0 || f > 20000.0)
                continue;

            const double omega = 2.0 * pi * k / blockSize;
            // Group delay in samples of the first-order all-pass with coefficient a: (1 − a)/(1 +
            // a) at DC and (1 + a)/(1 − a) at Nyquist.
            const double expected = (1.0 - a * a) / (1.0 + 2.0 * a * std::cos (omega) + a * a);
            // ms·fs/1000 turns the exported milliseconds into samples (1 ms is 44.1 samples), so
            // the ratio to the closed form is 1 when they agree.
            worst = std::max (worst, std::abs (ms * fs / 1000.0 / expected - 1.0));
            ++compared;
        }
    }

    // Two curves of about 7423 bins each give some 14,800 points, so more than 14,000 shows that
    // neither curve was cut short.
    EXPECT_GT (compared, 14000);
    EXPECT_LT (worst, 0.005) << "largest relative error " << worst;
}

TEST (MeasureCliGroupDelay, ReportedDelayIsFlatAtItsLatencyAndZeroWithTheLatencyRemoved)
{
    struct Case { bool keepLatency; double expectedMs; };

    // 64 samples at 44.1 kHz is 1.45125 ms; with the latency removed, the whole delay should
    // vanish.
    for (const auto& c : { Case { true, 64.0 / fs * 1000.0 }, Case { false, 0.0 } })
    {
        SCOPED_TRACE (c.keepLatency ? "latency kept" : "latency removed");
        juce::StringArray arguments { "--plugin", KQ_URI_DELAY, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                      "--analysis", "linear-impulse", "--display", "group-delay" };

        // Without --keep-latency the measurer takes the reported latency out, so the same plug-in
        // should read 0 ms.
        if (c.keepLatency)
            arguments.add ("--keep-latency");

        const auto run = MeasureRun::run (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        ASSERT_FALSE (run.graphs.empty());

        for (const auto& graph : run.graphs)
            for (const auto& [x, ms] : graph.points)
                ASSERT_NEAR (ms, c.expectedMs, 1.0e-5) << "at " << x << " Hz";
    }
}

TEST (MeasureCliSmoothing, FlatGainStaysFlatUnderEverySmoothingAndUnknownNamesAreRefused)
{
    // An average of a constant stays that constant, so a −6 dB flat response must read −6 dB under
    // every accepted smoothing.
    for (const auto* smoothing : { "1/1", "1/3", "1/48", "var" })
    {
        SCOPED_TRACE (smoothing);
        const auto run = MeasureRun::run ({ "--plugin", KQ_URI_GAIN, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                            "--param", "gain=-6", "--analysis", "linear-impulse", "--smoothing", smoothing });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        ASSERT_FALSE (run.graphs.empty());

        for (const auto& graph : run.graphs)
            for (const auto& [x, dB] : graph.points)
                ASSERT_NEAR (dB, -6.0, 1.0e-4) << "at " << x << " Hz";
    }

    // "1/5" is not an accepted name; it is refused with exit code 2, the code these tests expect
    // for refused options.
    const auto refused = MeasureRun::runPlain ({ "--plugin", KQ_URI_GAIN, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                                 "--analysis", "linear-impulse", "--smoothing", "1/5" });
    EXPECT_EQ (refused.exitCode, 2) << refused.output;
    EXPECT_TRUE (refused.output.contains ("Unknown smoothing")) << refused.output;
}

TEST (MeasureCliDecay, OnePoleResonatorFallsAtTheRateOfItsPole)
{
    // createTempFile only gives an unused path; the next line makes it a folder for the picture.
    const auto folder = juce::File::createTempFile ("klanquist-decay");
    folder.createDirectory();
    const auto png = folder.getChildFile ("decay.png");

    const auto run = MeasureRun::run ({ "--plugin", KLANQUIST_RESONATOR_LADSPA_FILE, "--analysis", "decay", "--png", png.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // slices[] of 0 … 20 ms in steps of 0.1 ms, each channel's slices in order in --out.
    const auto* slices = run.summary["slices"].getArray();
    ASSERT_NE (slices, nullptr);
    // 0 to 20 ms in 0.1 ms steps is 200 steps, so there are 201 slices, and the last one must fall
    // on 20 ms.
    ASSERT_EQ (slices->size(), 201);
    EXPECT_NEAR ((double) (*slices)[200]["timeMs"], 20.0, 1e-9);
    // Curves are grouped by channel: channel c's slice i is graph c·201 + i.
    ASSERT_EQ ((int) run.graphs.size(), 2 * 201);

    // The point nearest the resonance, fs/48.
    const double resonance = fs / KQ_RESONATOR_PERIOD_SAMPLES;
    const auto& front = run.graphs[0].points;
    size_t nearest = 0;

    // Distance is measured on a log-frequency scale, |log(f/r)|, starting from point 0.
    for (size_t j = 0; j < front.size(); ++j)
        if (std::abs (std::log (front[j].first / resonance)) < std::abs (std::log (front[nearest].first / resonance)))
            nearest = j;

    // 20·log10 r dB per sample; each slice starts a whole number of samples after the peak.
    const double dbPerSample = 20.0 * std::log10 (KQ_RESONATOR_RADIUS);

    for (int channel = 0; channel < 2; ++channel)
    {
        // Every tenth slice (0, 1, …, 20 ms) is checked in both channels.
        for (int i = 0; i < 201; i += 10)
        {
            const double timeMs = (*slices)[i]["timeMs"];
            // Rounds to the whole sample the slice starts on: 1 ms gives 44.1, so 44 samples, and
            // 20 ms gives 882.
            const double samples = std::lround (timeMs * fs / 1000.0);
            const auto& graph = run.graphs[(size_t) (channel * 201 + i)];
            ASSERT_EQ (graph.points.size(), front.size());
            // Levels are taken relative to the channel's first slice at the same point, so the
            // absolute level cancels out and only the decay of r^n remains.
            EXPECT_NEAR (graph.points[nearest].second - run.graphs[(size_t) (channel * 201)].points[nearest].second,
                         dbPerSample * samples, 0.1) << "channel " << channel << ", slice at " << timeMs << " ms";
        }
    }

    // The picture is written and readable.
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    folder.deleteRecursively();
}

TEST (MeasureCliDecay, SliceStepAndCountAreTheOnesAsked)
{
    const auto run = MeasureRun::run ({ "--plugin", KLANQUIST_RESONATOR_LADSPA_FILE, "--analysis", "decay",
                                        "--decay-step-ms", "0.5", "--decay-slices", "7" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto* slices = run.summary["slices"].getArray();
    ASSERT_NE (slices, nullptr);
    ASSERT_EQ (slices->size(), 7);
    EXPECT_NEAR ((double) (*slices)[6]["timeMs"], 3.0, 1e-9);
    // 2 channels × 7 slices.
    EXPECT_EQ ((int) run.graphs.size(), 14);

    // A count of zero slices is refused with exit code 2.
    const auto refused = MeasureRun::runPlain ({ "--plugin", KLANQUIST_RESONATOR_LADSPA_FILE, "--analysis", "decay",
                                                 "--decay-slices", "0" });
    EXPECT_EQ (refused.exitCode, 2) << refused.output;

    // Decay options belong to the decay analysis.
    const auto misplaced = MeasureRun::runPlain ({ "--plugin", KLANQUIST_RESONATOR_LADSPA_FILE, "--analysis", "thd",
                                                   "--decay-step-ms", "1" });
    EXPECT_EQ (misplaced.exitCode, 2) << misplaced.output;
}
