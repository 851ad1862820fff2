// klanquist-measure run end to end on the reference plug-ins (whose output is known exactly)
// and on Debian's third-party plug-ins; expectations are computed here, not taken from the
// program's own output.

#include "analysis/SpectrumMeasures.h"
#include "tests/cli/MeasureRun.h"
#include "tests/support/TanhSeries.h"

#include "engine/SteppedFrequencyTable.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int blockSize = 16384;           // quality 1
constexpr double sampleRate = 44100.0;
// 1000 Hz × 16384 / 44100 ≈ 371.5, truncated to 371 periods, so the tone actually played is 371 ×
// 44100 / 16384 ≈ 998.6 Hz, as checked further down.
constexpr int sinePeriods = 371;           // 1000 Hz truncated to whole periods per block

// Leading arguments for a reference LV2 plug-in: its URI, plus the folder in which the reference
// bundles are searched.
juce::StringArray lv2 (const char* uri)
{
    return { "--plugin", uri, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR };
}

// Takes the list by value, so one base list can be extended several times, as the gain list is in
// SteppedProceduresRunToTheEnd.
juce::StringArray with (juce::StringArray arguments, const juce::StringArray& more)
{
    arguments.addArray (more);
    return arguments;
}

double wrapPhase (double phase)
{
    // std::remainder subtracts the nearest multiple of 2π, leaving a value in [−π, π]. A
    // difference just short of 2π therefore counts as near zero.
    return std::remainder (phase, 2.0 * pi);
}

/** |Σ g[k] e^(−jωk)| in dB. */
double firLevelDb (const double* taps, int numTaps, double frequency)
{
    // Sums taps[k]·e^(−j2πfk/fs) at the file's 44.1 kHz rate, which gives the FIR's complex
    // response at f. A sum of exactly zero would give −inf dB.
    std::complex<double> sum;

    for (int k = 0; k < numTaps; ++k)
        sum += taps[k] * std::polar (1.0, -2.0 * pi * frequency * k / sampleRate);

    return 20.0 * std::log10 (std::abs (sum));
}

void expectSucceeded (const MeasureRun& run)
{
    // A fatal assertion in a helper returns only from the helper, so the calling test carries on
    // after a failure here; its later checks then fail on their own.
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_TRUE (run.summary.isObject()) << run.output;
}
} // namespace

//==============================================================================
TEST (MeasureCli, TanhDriveThdAndGainMatchTheFourierSeries)
{
    struct Case { double drive; double levelDb; };

    for (const auto c : { Case { 2.0, 0.0 }, Case { 1.0, -6.0 }, Case { 3.5, -12.0 } })
    {
        const auto run = MeasureRun::run (with (lv2 (KQ_URI_TANH),
                                                { "--analysis", "thd", "--level-db", juce::String (c.levelDb),
                                                  "--param", "drive=" + juce::String (c.drive) }));
        expectSucceeded (run);

        // Peak amplitude of the tone: −6 dB gives about 0.501 and −12 dB about 0.251.
        const double amplitude = std::pow (10.0, c.levelDb / 20.0);
        // Harmonic k lies at bin 371·k, which must stay below N/2 = 8192. That gives 8191 / 371 =
        // 22 harmonics, the 22nd at bin 8162.
        const int harmonicsBelowNyquist = (blockSize / 2 - 1) / sinePeriods;
        // b[k] is the sine-series coefficient of harmonic k of the driven tanh; b[1] is the
        // fundamental.
        const auto b = TanhSeries::sineCoefficients (c.drive, amplitude, harmonicsBelowNyquist);

        double harmonicPower = 0.0;

        for (int k = 2; k <= harmonicsBelowNyquist; ++k)
            harmonicPower += b[(size_t) k] * b[(size_t) k];

        // THD is the power of harmonics 2 to 22 over the power of the fundamental, in dB.
        const double expectedThd = 10.0 * std::log10 (harmonicPower) - 20.0 * std::log10 (b[1]);
        // Gain is the fundamental's output amplitude over the input amplitude.
        const double expectedGain = 20.0 * std::log10 (b[1] / amplitude);

        EXPECT_NEAR ((double) run.summary["thdDb"], expectedThd, 0.1) << "drive " << c.drive;
        EXPECT_NEAR ((double) run.summary["testFrequencyHz"], sinePeriods * sampleRate / blockSize, 1.0e-9);

        const auto* channels = run.summary["channels"].getArray();
        // The reference plug-in is stereo, and each channel must show the same figures.
        ASSERT_TRUE (channels != nullptr && channels->size() == 2);

        for (const auto& channel : *channels)
        {
            EXPECT_NEAR ((double) channel["thdDb"], expectedThd, 0.1) << "drive " << c.drive;
            EXPECT_NEAR ((double) channel["gainDb"], expectedGain, 0.01) << "drive " << c.drive;
            // THD+N holds the harmonics plus any noise, so it can read no lower than THD, apart
            // from the 0.1 dB allowance.
            EXPECT_GE ((double) channel["thdnDb"], expectedThd - 0.1);
        }
    }
}

TEST (MeasureCli, WaveshapeOfTanhDriveIsTheTransferCurve)
{
    const auto run = MeasureRun::run (with (lv2 (KQ_URI_TANH), { "--analysis", "waveshape", "--param", "drive=2" }));
    expectSucceeded (run);
    ASSERT_EQ (run.graphs.size(), 2u);

    for (const auto& graph : run.graphs)
    {
        // One point per sample of the 16384-sample block.
        ASSERT_EQ (graph.points.size(), (size_t) blockSize);

        // Input sample values across, sorted; output = tanh (2 · input).
        for (size_t i = 0; i < graph.points.size(); ++i)
        {
            EXPECT_NEAR (graph.points[i].second, std::tanh (2.0 * graph.points[i].first), 2.0e-5) << i;

            // Adjacent points are compared, which is enough to prove the inputs come out sorted.
            if (i > 0)
                EXPECT_LE (graph.points[i - 1].first, graph.points[i].first);
        }
    }
}

//==============================================================================
TEST (MeasureCli, ReportedDelayGivesFlatPhaseAndUnreportedDelayALinearOne)
{
    struct Case { const char* uri; int reportedLatency; int unreportedDelay; };

    for (const auto c : { Case { KQ_URI_DELAY, KQ_DELAY_SAMPLES, 0 }, Case { KQ_URI_DELAY_UNREPORTED, 0, KQ_DELAY_SAMPLES } })
    {
        // With --display phase, each graph holds phase in radians over frequency.
        const auto run = MeasureRun::run (with (lv2 (c.uri), { "--analysis", "linear-impulse", "--display", "phase" }));
        expectSucceeded (run);
        EXPECT_EQ ((int) run.summary["latencySamples"], c.reportedLatency) << c.uri;
        ASSERT_EQ (run.graphs.size(), 2u) << c.uri;

        for (const auto& graph : run.graphs)
        {
            // There are N/2 − 1 = 8191 points, bins 1 to 8191; DC and Nyquist are left out.
            ASSERT_EQ (graph.points.size(), (size_t) (blockSize / 2 - 1));

            // Point j is bin j + 1; the phase of a delay D there is −2π·k·D/N, wrapped.
            int mismatches = 0;

            for (size_t j = 0; j < graph.points.size(); ++j)
            {
                // With a 64-sample unreported delay, bin 1 expects −2π·64/16384 ≈ −0.0245 rad. Bin
                // 8191 expects about −201 rad, which wrapPhase brings back into range before the
                // comparison. The reported delay expects 0 throughout.
                const double expected = -2.0 * pi * (double) (j + 1) * c.unreportedDelay / blockSize;
                const double difference = wrapPhase (graph.points[j].second - expected);

                // Points are counted rather than checked one by one, so a bad graph gives one
                // message instead of thousands.
                if (std::abs (difference) > 1.0e-3)
                    ++mismatches;
            }

            EXPECT_EQ (mismatches, 0) << c.uri << " " << graph.header;
        }
    }
}

//==============================================================================
TEST (MeasureCli, GainPluginsReadTheirDecibelsInEveryFormat)
{
    struct Case { juce::StringArray plugin; const char* parameter; int channels; };

    // The same −6 dB gain in four forms: LV2 stereo, LV2 mono, VST3, and one plug-in out of the
    // LADSPA file. That plug-in is picked by the name after '#', and its control is set by its
    // label.
    const Case cases[] = {
        { lv2 (KQ_URI_GAIN),                                                    "gain=-6",       2 },
        { lv2 (KQ_URI_MONO_GAIN),                                               "gain=-6",       1 },
        { { "--plugin", KLANQUIST_REFERENCE_VST3_BUNDLE },                      "gain=-6",       2 },
        { { "--plugin", juce::String (KLANQUIST_REFERENCE_LADSPA_FILE) + "#Klanquist Reference Gain" },
                                                                                "Gain (dB)=-6",  2 },
    };

    for (const auto& c : cases)
    {
        // The value after --plugin, used only to label failures.
        const auto name = c.plugin[1];

        const auto thd = MeasureRun::run (with (c.plugin, { "--analysis", "thd", "--param", c.parameter }));
        expectSucceeded (thd);
        const auto* channels = thd.summary["channels"].getArray();
        ASSERT_TRUE (channels != nullptr) << name;
        ASSERT_EQ (channels->size(), c.channels) << name;

        for (const auto& channel : *channels)
            EXPECT_NEAR ((double) channel["gainDb"], -6.0, 0.01) << name;

        const auto impulse = MeasureRun::run (with (c.plugin, { "--analysis", "linear-impulse", "--param", c.parameter }));
        expectSucceeded (impulse);
        ASSERT_EQ ((int) impulse.graphs.size(), c.channels) << name;

        for (const auto& graph : impulse.graphs)
        {
            ASSERT_EQ (graph.points.size(), (size_t) (blockSize / 2 - 1)) << name;
            int outside = 0;

            for (const auto& point : graph.points)
                if (std::abs (point.second + 6.0) > 0.01)
                    ++outside;

            EXPECT_EQ (outside, 0) << name << " " << graph.header;
            // The frequency axis spreads the 8191 points evenly up to half the rate: the first at
            // 22050 / 8191 ≈ 2.692 Hz, the last at 22050 Hz.
            EXPECT_NEAR (graph.points.front().first, sampleRate / 2 / (blockSize / 2 - 1), 1.0e-3);
            EXPECT_NEAR (graph.points.back().first, sampleRate / 2, 0.05);
        }
    }
}

TEST (MeasureCli, SteppedProceduresRunToTheEnd)
{
    // A −6 dB gain gives −6 dB at every stepped frequency, output = input − 6 dB at every
    // level of the ramp, and bursts 6 dB below their input levels: a step left unmeasured
    // would still hold the engine's start values (−500 dB, or the input level itself).
    const auto gain = with (lv2 (KQ_URI_GAIN), { "--param", "gain=-6" });

    const auto sweep = MeasureRun::run (with (gain, { "--analysis", "gain-sweep" }));
    expectSucceeded (sweep);

    for (const auto& channel : *sweep.summary["channels"].getArray())
    {
        const auto* points = channel["sweep"].getArray();
        ASSERT_TRUE (points != nullptr && points->size() > 50);

        for (const auto& point : *points)
            EXPECT_NEAR ((double) point["gainDb"], -6.0, 0.01) << (double) point["frequencyHz"];

        // The sweep starts at two periods per block, 2 × 44100 / 16384 ≈ 5.38 Hz, and must stop
        // below Nyquist.
        EXPECT_NEAR ((double) points->getFirst()["frequencyHz"], 2 * sampleRate / blockSize, 1.0e-3);
        EXPECT_LT ((double) points->getLast()["frequencyHz"], sampleRate / 2);
    }

    const auto ramp = MeasureRun::run (with (gain, { "--analysis", "dynamics-ramp" }));
    expectSucceeded (ramp);

    for (const auto& channel : *ramp.summary["channels"].getArray())
    {
        const auto* points = channel["ramp"].getArray();
        ASSERT_TRUE (points != nullptr);
        // The dynamics ramp always has 101 levels.
        ASSERT_EQ (points->size(), 101);

        for (const auto& point : *points)
            EXPECT_NEAR ((double) point["outputDb"], (double) point["inputDb"] - 6.0, 0.01) << (double) point["inputDb"];
    }

    const auto bursts = MeasureRun::run (with (gain, { "--analysis", "attack-release" }));
    expectSucceeded (bursts);

    for (const auto& channel : *bursts.summary["channels"].getArray())
    {
        const auto* peaks = channel["burstOutputPeakDb"].getArray();
        ASSERT_TRUE (peaks != nullptr && peaks->size() == 3);
        // Each peak must be 6 dB under its burst's input: −20, 0 and −20 dB in.
        EXPECT_NEAR ((double) (*peaks)[0], -26.0, 0.05);
        EXPECT_NEAR ((double) (*peaks)[1], -6.0, 0.05);
        EXPECT_NEAR ((double) (*peaks)[2], -26.0, 0.05);
    }

    ASSERT_EQ (bursts.graphs.size(), 2u);
    // The burst graph has one point per sample: 4 s × 44100 = 176400 points.
    EXPECT_EQ (bursts.graphs[0].points.size(), (size_t) (4.0 * sampleRate));   // t1 + t2 + t3 = 4 s
}

TEST (MeasureCli, NoiseLevelIsThatOfUniformNoiseThroughTheGain)
{
    // Uniform noise in [−1, 1) has power 1/3 per sample, so E|X[k]|² = N/3; the averaged
    // level 10·log10(E|X|²/N²) is −10·log10(3N), moved by the gain.
    const auto run = MeasureRun::run (with (lv2 (KQ_URI_GAIN), { "--analysis", "linear-noise", "--param", "gain=-6" }));
    expectSucceeded (run);

    // 10·log10(3 × 16384) ≈ 46.9, so the expected level is about −52.9 dB after the −6 dB gain.
    const double expected = -10.0 * std::log10 (3.0 * blockSize) - 6.0;

    for (const auto& channel : *run.summary["channels"].getArray())
        EXPECT_NEAR ((double) channel["levelDb"], expected, 0.3);
}

//==============================================================================
TEST (MeasureCli, HammersteinBranchesMatchTheReferenceFilters)
{
    const auto run = MeasureRun::run (with (lv2 (KQ_URI_HAMMERSTEIN), { "--analysis", "hammerstein", "--order", "3" }));
    expectSucceeded (run);
    EXPECT_EQ ((int) run.summary["order"], 3);
    ASSERT_EQ (run.graphs.size(), 3u);

    // The fixture's FIR taps for each branch; firLevelDb turns them into the level each graph
    // should show.
    const double* branches[] = { kqHammersteinG1, kqHammersteinG2, kqHammersteinG3 };
    const int taps[] = { KQ_HAMMERSTEIN_G1_TAPS, KQ_HAMMERSTEIN_G2_TAPS, KQ_HAMMERSTEIN_G3_TAPS };

    for (int n = 0; n < 3; ++n)
    {
        int checked = 0;

        // Only points from 50 Hz up to 0.9 × 44100 / 6 = 6615 Hz are compared, each within 0.5 dB.
        for (const auto& [frequency, levelDb] : run.graphs[(size_t) n].points)
        {
            // Every branch is solved from all K harmonic responses, and the K-th harmonic of
            // the sweep exists only while it stays below Nyquist.
            if (frequency < 50.0 || frequency > sampleRate / (2.0 * 3) * 0.9)
                continue;

            EXPECT_NEAR (levelDb, firLevelDb (branches[n], taps[n], frequency), 0.5) << "G(" << n + 1 << ") at " << frequency;
            ++checked;
        }

        // More than 100 points must fall inside that window, so the range check cannot leave a
        // branch untested.
        EXPECT_GT (checked, 100);
    }
}

//==============================================================================
TEST (MeasureCli, TwoSlotsAreMeasuredSideBySide)
{
    // Slot 1 is the gain at −6 dB and slot 2 is the pass-through, both measured by impulse.
    const auto run = MeasureRun::run (with (lv2 (KQ_URI_GAIN),
                                            { "--param", "gain=-6", "--plugin2", KQ_URI_THRU, "--analysis", "linear-impulse" }));
    expectSucceeded (run);

    // Each slot contributes two graphs, in slot order, and each header names its slot's thread.
    const juce::StringArray expectedHeaders { "Graph #0 from AudioThread1", "Graph #1 from AudioThread1",
                                              "Graph #0 from AudioThread2", "Graph #1 from AudioThread2" };
    ASSERT_EQ (run.graphs.size(), 4u);

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (run.graphs[i].header, expectedHeaders[(int) i]);
        // Both plug-ins are flat, so any point will do; point 1000 must read −6 dB in slot 1 and 0
        // dB in slot 2.
        EXPECT_NEAR (run.graphs[i].points[1000].second, i < 2 ? -6.0 : 0.0, 0.01);
    }

    EXPECT_EQ (run.summary["slot2"]["plugin"]["name"].toString(), "Klanquist Reference Thru");

    // The export is plain text with CR LF line ends only.
    const auto bytes = run.curvesText.toStdString();

    // Each byte must be printable ASCII, or a CR directly followed by LF, or an LF directly after
    // a CR. A lone CR or LF, a tab or any byte above 126 fails. char is signed here, so high bytes
    // are negative and fail the first test.
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const auto c = bytes[i];
        ASSERT_TRUE ((c >= 32 && c < 127) || (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                     || (c == '\n' && i > 0 && bytes[i - 1] == '\r')) << "byte " << i;
    }
}

TEST (MeasureCli, PerformanceGivesTimesForEveryBufferSize)
{
    const auto run = MeasureRun::run (with (lv2 (KQ_URI_THRU), { "--analysis", "performance" }));
    expectSucceeded (run);

    const auto* points = run.summary["performance"].getArray();
    ASSERT_TRUE (points != nullptr);
    // There are 200 timed buffer sizes.
    ASSERT_EQ (points->size(), 200);

    for (int i = 0; i < points->size(); ++i)
    {
        // Sizes step by 16384 / 200 = 81 in integer division: 81, 162, and so on up to 16200.
        EXPECT_EQ ((int) (*points)[i]["bufferSize"], (i + 1) * (blockSize / 200));
        // Nothing is assumed about how long a call takes, only that it took some time.
        EXPECT_GT ((double) (*points)[i]["milliseconds"], 0.0) << i;
        EXPECT_TRUE (std::isfinite ((double) (*points)[i]["milliseconds"])) << i;
    }

    // The curve's last point stands at the last size timed, 200 chunks, short of the block.
    ASSERT_EQ (run.graphs.size(), 1u);
    // 200 × 81 = 16200, which is 184 samples short of the block.
    EXPECT_EQ (run.graphs[0].points.back().first, 200 * (blockSize / 200));
}

TEST (MeasureCli, TwoToneImdIsZeroThroughALinearPathOnly)
{
    const auto thru = MeasureRun::run (with (lv2 (KQ_URI_THRU), { "--analysis", "imd" }));
    expectSucceeded (thru);
    // Through a pass-through, IMD must be under 0.001%; through tanh, it must be over 1%.
    EXPECT_LT ((double) thru.summary["imdPercent"], 1.0e-3);

    const auto tanh = MeasureRun::run (with (lv2 (KQ_URI_TANH), { "--analysis", "imd" }));
    expectSucceeded (tanh);
    EXPECT_GT ((double) tanh.summary["imdPercent"], 1.0);
}

TEST (MeasureCli, DoublePrecisionPassThroughReadsItsThdPlusNoiseAtTheRoundingFloor)
{
    // The VST3 gain-delay at 0 dB keeps doubles: its output is the tone delayed, exactly. The
    // notch must then remove the tone down to rounding, as the harmonics are.
    const auto run = MeasureRun::run ({ "--plugin", KLANQUIST_REFERENCE_VST3_BUNDLE, "--analysis", "thd", "--param", "gain=0" });
    expectSucceeded (run);

    // −200 dB lies far below single precision's rounding floor of about −144 dB, so only a path
    // that stays double all the way can reach it.
    EXPECT_LE ((double) run.summary["thdnDb"], -200.0);
    EXPECT_LE ((double) run.summary["thdDb"], -200.0);

    for (const auto& channel : *run.summary["channels"].getArray())
    {
        EXPECT_LE ((double) channel["thdnDb"], -200.0);
        // Unity gain to within 1e-9 dB.
        EXPECT_NEAR ((double) channel["gainDb"], 0.0, 1.0e-9);
    }
}

TEST (MeasureCli, ThdThatCannotBeMeasuredIsNullAndADashNeverAFigure)
{
    // From a quarter of the sample rate on no harmonic of the tone lies below Nyquist: THD
    // is not measured there, while THD+N and the gain still are.
    const auto tone = MeasureRun::run (with (lv2 (KQ_URI_GAIN), { "--analysis", "thd", "--frequency", "15000", "--param", "gain=-6" }));
    expectSucceeded (tone);
    // A JSON null reads back as a void var, so THD must be absent as a figure rather than 0 or
    // −inf.
    EXPECT_TRUE (tone.summary["thdDb"].isVoid()) << juce::JSON::toString (tone.summary);
    EXPECT_TRUE (std::isfinite ((double) tone.summary["thdnDb"])) << juce::JSON::toString (tone.summary);

    for (const auto& channel : *tone.summary["channels"].getArray())
    {
        EXPECT_TRUE (channel["thdDb"].isVoid()) << juce::JSON::toString (tone.summary);
        EXPECT_TRUE (channel["thdnDb"].isDouble());
        EXPECT_NEAR ((double) channel["gainDb"], -6.0, 0.01);
    }

    // The stepped sweep: null in the summary and "-" in the curves from bin N/4 on, a figure
    // below it.
    const auto sweep = MeasureRun::run (with (lv2 (KQ_URI_THRU), { "--analysis", "thd-sweep" }));
    expectSucceeded (sweep);
    const auto* points = sweep.summary["sweep"].getArray();
    ASSERT_TRUE (points != nullptr && points->size() > 50);
    // The THD graph has one point per sweep step in the summary.
    ASSERT_EQ (sweep.graphs.size(), 2u) << "THD, then aliasing over frequency";
    ASSERT_EQ (sweep.graphs[0].points.size(), (size_t) points->size());

    // A pass-through folds nothing: every step of the aliasing curve is "-".
    for (const auto& point : sweep.graphs[1].points)
        EXPECT_TRUE (std::isnan (point.second)) << point.first << " Hz";

    // An unmeasured step is written as a space, a dash and CR LF at the end of its line.
    ASSERT_TRUE (sweep.curvesText.contains (" -\r\n"));
    int unmeasured = 0;

    for (int i = 0; i < points->size(); ++i)
    {
        const double frequency = (*points)[i]["frequencyHz"];
        // A step is measurable when its periods per block, taken from the same stepped table, are
        // below N/4 = 4096, so its second harmonic stays below Nyquist.
        const bool measurable = SteppedFrequencyTable::periodsForFrequency ((float) frequency, (float) sampleRate, blockSize) < blockSize / 4;
        const auto thd = (*points)[i]["thdDb"];
        const double exported = sweep.graphs[0].points[(size_t) i].second;

        if (measurable)
        {
            EXPECT_TRUE (thd.isDouble()) << frequency;
            EXPECT_TRUE (std::isfinite (exported)) << frequency;
        }
        else
        {
            ++unmeasured;
            EXPECT_TRUE (thd.isVoid()) << frequency << ": " << juce::JSON::toString (thd);
            EXPECT_TRUE (std::isnan (exported)) << frequency << ": " << exported;
        }
    }

    // At least one step must fall at or above N/4, so the null path is actually exercised.
    EXPECT_GT (unmeasured, 0);
}

TEST (MeasureCli, ChannelFiguresWithNothingToMeasureAreNotANumber)
{
    // Unit cosines on the test bin and on bin N/4 (whose second harmonic is Nyquist).
    std::vector<double> silence ((size_t) blockSize, 0.0), tone ((size_t) blockSize, 0.0), quarter ((size_t) blockSize, 0.0);
    // 16384 / 2 = 8192 in a single bin, on the test bin and on bin 4096.
    tone[(size_t) sinePeriods] = blockSize / 2.0;
    quarter[(size_t) blockSize / 4] = blockSize / 2.0;

    // With no fundamental there is nothing to divide by, and both figures must be NaN rather than
    // some finite or infinite number.
    EXPECT_TRUE (std::isnan (analysis::SpectrumMeasures::thdDb (silence.data(), blockSize, sinePeriods)));
    EXPECT_TRUE (std::isnan (analysis::SpectrumMeasures::thdNDb (silence.data(), silence.data(), blockSize, sinePeriods)));
    // At bin N/4 the only harmonic would lie at Nyquist, so THD is NaN. THD+N is still computed
    // and, with a silent residual, reads below −1000 dB.
    EXPECT_TRUE (std::isnan (analysis::SpectrumMeasures::thdDb (quarter.data(), blockSize, blockSize / 4)));
    EXPECT_LT (analysis::SpectrumMeasures::thdNDb (quarter.data(), silence.data(), blockSize, blockSize / 4), -1000.0);

    // A clean tone is measured: no harmonics and no residual read far below anything real.
    EXPECT_LT (analysis::SpectrumMeasures::thdDb (tone.data(), blockSize, sinePeriods), -1000.0);
    EXPECT_LT (analysis::SpectrumMeasures::thdNDb (tone.data(), silence.data(), blockSize, sinePeriods), -1000.0);
}

//==============================================================================
TEST (MeasureCli, ThirdPartyPluginsGiveSaneFigures)
{
    // The amplifiers are set by their LV2 port symbol and their LADSPA control name, in dB.
    struct Case { const char* format; const char* plugin; const char* installedAt; const char* parameter; double gainDb; };

    // Debian install paths; a case whose file is missing is skipped. The EQ gets no parameter and
    // must be flat, 0 dB, at its defaults.
    const Case cases[] = {
        { "LV2",    "http://plugin.org.uk/swh-plugins/amp", "/usr/lib/lv2/amp-swh.lv2",    "gain=-6",           -6.0 },
        { "LADSPA", "/usr/lib/ladspa/amp_1181.so",          "/usr/lib/ladspa/amp_1181.so", "Amps gain (dB)=-6", -6.0 },
        { "VST",    "/usr/lib/vst/3BandEQ-vst.so",          "/usr/lib/vst/3BandEQ-vst.so", nullptr,             0.0 },
    };

    int measured = 0;

    for (const auto& c : cases)
    {
        if (! juce::File (c.installedAt).exists())
            continue;

        for (const char* analysisName : { "thd", "linear-impulse" })
        {
            juce::StringArray arguments { "--plugin", c.plugin, "--analysis", analysisName };

            if (c.parameter != nullptr)
                arguments.addArray ({ "--param", c.parameter });

            const auto run = MeasureRun::run (arguments);
            ASSERT_EQ (run.exitCode, 0) << c.plugin << " " << analysisName << "\n" << run.output;
            // The summary must name the format the plug-in was loaded as.
            EXPECT_EQ (run.summary["plugin"]["format"].toString(), c.format);

            for (const auto& channel : *run.summary["channels"].getArray())
            {
                // The amplifiers read the gain set; the EQ is flat at its defaults.
                EXPECT_NEAR ((double) channel["gainDb"], c.gainDb, 0.05) << c.plugin << " " << analysisName;

                if (juce::String (analysisName) == "thd")
                    EXPECT_LT ((double) channel["thdDb"], -40.0) << c.plugin;
            }

            EXPECT_FALSE (run.graphs.empty()) << c.plugin;

            for (const auto& graph : run.graphs)
                for (const auto& point : graph.points)
                    ASSERT_TRUE (std::isfinite (point.first) && std::isfinite (point.second)) << c.plugin;
        }

        ++measured;
    }

    // With nothing installed, the test is reported as skipped rather than passed.
    if (measured == 0)
        GTEST_SKIP() << "none of the Debian plug-in packages is installed";
}

//==============================================================================
TEST (MeasureCli, BadInputIsRefusedWithAMessage)
{
    // A file that exists but is not a loadable library.
    const auto notAPlugin = juce::File::createTempFile (".so");
    notAPlugin.replaceWithText ("plain text, no library");

    struct Case { const char* name; juce::StringArray arguments; int exitCode; juce::StringArray fragments; };

    // Exit code 2 marks a bad command line, checked before any plug-in runs; 1 marks a failure
    // with the plug-in itself or its parameters. The "rate given after" case shows the Nyquist
    // check uses the final rate whatever the argument order: 48000 / 2 = 24000 Hz.
    const Case cases[] = {
        { "missing file",        { "--plugin", "/no/such/plugin.so", "--analysis", "thd" }, 1,
                                 { "No such file: /no/such/plugin.so" } },
        { "no plug-in",          { "--plugin", notAPlugin.getFullPathName(), "--analysis", "thd" }, 1,
                                 { "Could not open the plugin" } },
        { "unknown URI",         { "--plugin", "urn:klanquist:reference:nothing", "--analysis", "thd" }, 1,
                                 { "No LV2 plug-in with the URI urn:klanquist:reference:nothing" } },
        { "unknown analysis",    with (lv2 (KQ_URI_GAIN), { "--analysis", "distortion" }), 2,
                                 { "Unknown analysis \"distortion\"", "thd-sweep", "attack-release" } },
        { "bad number",          with (lv2 (KQ_URI_GAIN), { "--analysis", "thd", "--quality", "high" }), 2,
                                 { "Bad number for --quality: \"high\"" } },
        { "number out of range", with (lv2 (KQ_URI_GAIN), { "--analysis", "hammerstein", "--order", "9" }), 2,
                                 { "Bad number for --order" } },
        { "unknown parameter",   with (lv2 (KQ_URI_GAIN), { "--analysis", "thd", "--param", "volume=3" }), 1,
                                 { "Unknown parameter \"volume\"", "Its parameters: \n  sym:gain (Gain)" } },
        { "several plug-ins",    { "--plugin", KLANQUIST_REFERENCE_LADSPA_FILE, "--analysis", "thd" }, 1,
                                 { "holds " + juce::String (KQ_NUM_REFERENCE_PLUGINS) + " plug-ins", "#<name>:\n  Klanquist Reference ",
                                   "\n  Klanquist Reference Tanh Drive\n" } },
        { "an instrument",       { "--plugin", KLANQUIST_INSTRUMENT_LV2_BUNDLE, "--analysis", "thd" }, 1,
                                 { "Instrument plugin: Can only process effect plugins" } },
        { "missing --plugin",    { "--analysis", "thd" }, 2, { "Missing --plugin" } },
        { "unknown option",      with (lv2 (KQ_URI_GAIN), { "--analysis", "thd", "--colour", "red" }), 2,
                                 { "Unknown option: --colour" } },
        { "tone above Nyquist",  with (lv2 (KQ_URI_GAIN), { "--analysis", "thd", "--frequency", "30000" }), 2,
                                 { "Frequency 30000 Hz is at or above half the sample rate (22050 Hz at 44100 Hz)" } },
        { "tone at Nyquist",     with (lv2 (KQ_URI_GAIN), { "--analysis", "thd", "--frequency", "22050" }), 2,
                                 { "at or above half the sample rate" } },
        { "rate given after",    with (lv2 (KQ_URI_GAIN), { "--frequency", "30000", "--analysis", "thd", "--sample-rate", "48000" }), 2,
                                 { "(24000 Hz at 48000 Hz)" } },
        { "tone not positive",   with (lv2 (KQ_URI_GAIN), { "--analysis", "thd", "--frequency", "0" }), 2,
                                 { "Bad number for --frequency" } },
    };

    for (const auto& c : cases)
    {
        const auto run = MeasureRun::runPlain (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.name << "\n" << run.output;

        // Each fragment must appear somewhere in the output; its position is not checked.
        for (const auto& fragment : c.fragments)
            EXPECT_TRUE (run.output.contains (fragment)) << c.name << ": no \"" << fragment << "\" in\n" << run.output;
    }

    // Only EXPECTs come before this line, so the temporary file is always removed.
    notAPlugin.deleteFile();

    // --help succeeds with exit code 0 and prints the usage line.
    const auto help = MeasureRun::runPlain ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("Usage: klanquist-measure --plugin"));
}
