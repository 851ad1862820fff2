// The measurer's aliasing over frequency and the oversampling tanh reference: every step of the
// stepped sine against the tanh drive's Fourier series (computed here), a pass-through that
// folds nothing, a silent plug-in, a baseline comparison; and the reference's cure, whose
// aliasing falls with each doubling of its rate while the latency it reports is the one
// measured from its impulse response.
#include "tests/cli/MeasureRun.h"
#include "tests/support/TanhSeries.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
    constexpr int blockSize = 16384;
    constexpr double sampleRate = 44100.0;

    juce::StringArray lv2 (const char* uri, const char* analysis, const juce::StringArray& more = {})
    {
        juce::StringArray arguments { "--plugin", uri, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR, "--analysis", analysis };
        arguments.addArray (more);
        return arguments;
    }

    bool isNull (const juce::var& v)    { return v.isVoid() || v.isUndefined(); }

    /** The verdict of one --expect in a summary. */
    juce::String verdictOf (const juce::var& summary, const juce::String& text)
    {
        if (const auto* list = summary["expectations"].getArray())
            for (const auto& e : *list)
                if (e["expectation"].toString() == text)
                    return e["verdict"].toString();

        return {};
    }

    /** Power of the harmonics of tanh (drive · sin) against the fundamental: those below
        Nyquist (folded = false) or those past it (true), each counted where it stands 150 dB
        or less below the fundamental (the measure's float floor, 160 dB, and its 10 dB). */
    std::optional<double> seriesDb (const std::vector<double>& b, int bin, bool folded)
    {
        double power = 0.0;
        bool any = false;

        for (int n = 2; n < (int) b.size(); ++n)
        {
            const double ratio = b[(size_t) n] * b[(size_t) n] / (b[1] * b[1]);

            if (((long long) n * bin >= blockSize / 2) == folded && 10.0 * std::log10 (ratio + 1.0e-300) >= -150.0)
            {
                power += ratio;
                any = true;
            }
        }

        return any ? std::optional<double> (10.0 * std::log10 (power)) : std::nullopt;
    }
}

TEST (MeasureCliAliasingSweep, EveryStepOfTheTanhDriveFoldsAsItsFourierSeriesSays)
{
    const auto run = MeasureRun::run (lv2 (KQ_URI_TANH, "aliasing-sweep"));
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto b = TanhSeries::sineCoefficients (KQ_DRIVE_DEFAULT, 1.0, 99, 16384);
    const auto* steps = run.summary["sweep"].getArray();
    ASSERT_TRUE (steps != nullptr && steps->size() > 50) << run.output;
    ASSERT_EQ (run.graphs.size(), 2u) << run.curvesText;
    ASSERT_EQ (run.graphs[0].points.size(), (size_t) steps->size());

    double worst = -1000.0, worstHz = 0.0, firstHz = 0.0;
    int withFigure = 0, withoutFigure = 0;

    for (int i = 0; i < steps->size(); ++i)
    {
        const auto& step = steps->getReference (i);
        const double f = (double) step["frequencyHz"];
        const int bin = (int) std::lround (f * blockSize / sampleRate);
        SCOPED_TRACE (juce::String (f) + " Hz, bin " + juce::String (bin));

        const auto aliasing = seriesDb (b, bin, true);
        const double exported = run.graphs[0].points[(size_t) i].second;

        if (aliasing.has_value())
        {
            // The float output's rounding repeats with the tone and lands on the same bins,
            // some 165 dB down where the tone's period is short, adding to the faintest.
            const double tolerance = 0.1 + 20.0 * std::log10 (1.0 + std::pow (10.0, (-165.0 - *aliasing) / 20.0));
            ASSERT_TRUE (step["aliasingDb"].isDouble()) << juce::JSON::toString (step);
            EXPECT_NEAR ((double) step["aliasingDb"], *aliasing, tolerance);
            EXPECT_NEAR (exported, *aliasing, tolerance);
            ++withFigure;

            if (firstHz == 0.0)
                firstHz = f;

            if (*aliasing > worst + 1.0e-6)
            {
                worst = *aliasing;
                worstHz = f;
            }
        }
        else
        {
            // Nothing folds above the floor: no figure, but the level it lies below.
            EXPECT_TRUE (isNull (step["aliasingDb"])) << juce::JSON::toString (step);
            EXPECT_EQ (step["aliasingDbReason"].toString(), "no alias stands 10 dB above the noise floor");
            EXPECT_NEAR ((double) step["aliasingDbBelow"], -150.0, 1.0e-6);
            EXPECT_TRUE (std::isnan (exported));
            ++withoutFigure;
        }

        // THD counts what stays below Nyquist; tanh makes no even harmonics, so between a
        // quarter and a sixth of the rate nothing stands above the floor.
        if (const auto thd = seriesDb (b, bin, false); thd.has_value())
        {
            EXPECT_NEAR ((double) step["thdDb"], *thd, 0.1) << juce::JSON::toString (step);
        }
        else
        {
            EXPECT_TRUE (isNull (step["thdDb"])) << juce::JSON::toString (step);
            EXPECT_EQ (step.hasProperty ("thdDbBelow"), 2 * bin < blockSize / 2) << juce::JSON::toString (step);
        }
    }

    EXPECT_GT (withFigure, 10);
    EXPECT_GT (withoutFigure, 10);

    // The tones whose lowest folded order stands highest share the worst figure (a memoryless
    // path folds the same harmonic levels at every such step): the first of them is named.
    EXPECT_NEAR ((double) run.summary["worstAliasingDb"], worst, 0.1);
    EXPECT_NEAR ((double) run.summary["worstAliasingHz"], worstHz, worstHz * 0.5);
    EXPECT_EQ ((double) run.summary["firstAliasingHz"], firstHz);
}

TEST (MeasureCliAliasingSweep, APassThroughFoldsNothingAndMeetsAnyBoundAboveItsFloor)
{
    const auto run = MeasureRun::run (lv2 (KQ_URI_THRU, "aliasing-sweep",
                                           { "--expect", "worstAliasingDb<=-120", "--expect", "worstAliasingDb>=-120",
                                             "--expect", "worstAliasingDb<=-200" }));

    // One bound can be decided against the floor and fails: exit 4.
    EXPECT_EQ (run.exitCode, 4) << run.output;
    ASSERT_TRUE (run.summary.isObject()) << run.output;
    EXPECT_TRUE (isNull (run.summary["worstAliasingDb"]));
    EXPECT_NEAR ((double) run.summary["worstAliasingDbBelow"], -150.0, 1.0e-6);
    EXPECT_EQ (verdictOf (run.summary, "worstAliasingDb<=-120"), "met");
    EXPECT_EQ (verdictOf (run.summary, "worstAliasingDb>=-120"), "notMet");
    EXPECT_EQ (verdictOf (run.summary, "worstAliasingDb<=-200"), "notMeasured");
    EXPECT_TRUE (run.output.contains ("worstAliasingDb lies below -150")) << run.output;

    for (const auto& step : *run.summary["sweep"].getArray())
        ASSERT_TRUE (isNull (step["aliasingDb"])) << juce::JSON::toString (step);
}

TEST (MeasureCliAliasingSweep, ComparesWithABaselineOfItsOwnCurves)
{
    const auto folder = juce::File::createTempFile ("klanquist-alias-baseline");
    ASSERT_TRUE (folder.createDirectory());
    const auto baseline = folder.getChildFile ("baseline.txt");
    const auto first = MeasureRun::runPlain (lv2 (KQ_URI_TANH, "aliasing-sweep", { "--out", baseline.getFullPathName() }));
    ASSERT_EQ (first.exitCode, 0) << first.output;

    // The same drive again lies within the tolerance, steps without a figure included; a
    // gentler drive folds less at every step that aliases.
    const auto same = MeasureRun::run (lv2 (KQ_URI_TANH, "aliasing-sweep", { "--compare", baseline.getFullPathName() }));
    EXPECT_EQ (same.exitCode, 0) << same.output;
    EXPECT_EQ (same.summary["comparison"]["verdict"].toString(), "within") << same.output;

    const auto gentler = MeasureRun::run (lv2 (KQ_URI_TANH, "aliasing-sweep", { "--param", "drive=1", "--compare",
                                                                                baseline.getFullPathName() }));
    EXPECT_EQ (gentler.exitCode, 4) << gentler.output;
    EXPECT_EQ (gentler.summary["comparison"]["verdict"].toString(), "outside") << gentler.output;
    folder.deleteRecursively();
}

TEST (MeasureCliAliasingSweep, APluginWithNoOutputIsAFailedMeasurement)
{
    // Polarity 0 silences the fixture's outputs: no tone, nothing to hold aliases against.
    for (const char* analysis : { "aliasing", "aliasing-sweep" })
    {
        const auto run = MeasureRun::run ({ "--plugin", KLANQUIST_DELAY_POLARITY_LADSPA_FILE, "--param", "Polarity=0",
                                            "--analysis", analysis });
        EXPECT_EQ (run.exitCode, 1) << analysis << ": " << run.output;
        EXPECT_TRUE (run.output.contains ("the test tone did not come through the plug-in")) << run.output;
        EXPECT_EQ (run.summary["status"].toString(), "failed") << analysis;
    }
}

TEST (MeasureCliAliasingSweep, ToneOptionsThatCannotBePlayedAreRefused)
{
    struct Case { juce::StringArray arguments; int exitCode; const char* says; };

    const Case cases[] = {
        // Nyquist follows the rate given, before or after the frequency.
        { { "--sample-rate", "48000", "--frequency", "24000" }, 2, "at or above half the sample rate" },
        { { "--frequency", "30000", "--sample-rate", "48000" }, 2, "at or above half the sample rate" },
        { { "--frequency", "30000", "--sample-rate", "96000" }, 0, "" },
    };

    for (const auto& c : cases)
    {
        const auto run = MeasureRun::run (lv2 (KQ_URI_THRU, "aliasing", c.arguments));
        EXPECT_EQ (run.exitCode, c.exitCode) << c.arguments.joinIntoString (" ") << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;

        if (c.exitCode == 0)
        {
            // The odd period count nearest 30 kHz at 96 kHz.
            const double periods = 30000.0 * blockSize / 96000.0;
            const int odd = 2 * (int) std::floor ((periods - 1.0) / 2.0 + 0.5) + 1;
            EXPECT_NEAR ((double) run.summary["toneHz"], odd * 96000.0 / blockSize, 1.0e-9);
        }
    }

    // The sweep plays its own frequencies.
    const auto sweep = MeasureRun::runPlain (lv2 (KQ_URI_THRU, "aliasing-sweep", { "--frequency", "1000" }));
    EXPECT_EQ (sweep.exitCode, 2) << sweep.output;
    EXPECT_TRUE (sweep.output.contains ("--frequency does not apply to --analysis aliasing-sweep")) << sweep.output;
}

TEST (MeasureCliAliasing, OversamplingTheTanhDriveLowersItsAliasingAtEachStep)
{
    // An 8 kHz tone at full scale into drive 2: the drive's input peaks 6 dB above 1.
    struct Case { const char* factor; int latency; };
    const Case cases[] = { { "1x", KQ_OVERSAMPLING_LATENCY_0 }, { "2x", KQ_OVERSAMPLING_LATENCY_1 },
                           { "4x", KQ_OVERSAMPLING_LATENCY_2 }, { "8x", KQ_OVERSAMPLING_LATENCY_3 } };

    std::vector<double> upperLimits;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.factor);
        const auto setting = juce::String ("oversampling=") + c.factor;
        const auto run = MeasureRun::run (lv2 (KQ_URI_TANH, "aliasing", { "--frequency", "8000", "--level-db", "0",
                                                                           "--param", "drive=2", "--param", setting }));
        ASSERT_EQ (run.exitCode, 0) << run.output;

        // A figure, or none above the floor with the level it lies below.
        const auto figure = run.summary["aliasingDb"];
        upperLimits.push_back (figure.isDouble() ? (double) figure : (double) run.summary["aliasingDbBelow"]);
        ASSERT_TRUE (figure.isDouble() || run.summary["aliasingDbBelow"].isDouble()) << run.output;
        std::cout << "[ aliasing ] " << c.factor << ": " << (figure.isDouble() ? juce::String ((double) figure, 2)
                                                                                  : "none above " + run.summary["aliasingDbBelow"].toString())
                  << " dB" << std::endl;

        // The delay the plug-in reports is the one its impulse response shows.
        const auto impulse = MeasureRun::run (lv2 (KQ_URI_TANH, "linear-impulse", { "--param", setting, "--check-latency" }));
        EXPECT_EQ (impulse.exitCode, 0) << impulse.output;
        EXPECT_EQ ((int) impulse.summary["reportedLatencySamples"], c.latency);
        EXPECT_NEAR ((double) impulse.summary["measuredLatencySamples"], c.latency, 0.01);
    }

    // 1x: the drive's own folded harmonics, as its Fourier series puts them.
    const int odd = 2973;    // the odd period count nearest 8 kHz
    const auto b = TanhSeries::sineCoefficients (2.0, 1.0, 99, 16384);
    EXPECT_NEAR (upperLimits[0], *seriesDb (b, odd, true), 0.1);

    for (size_t i = 1; i < upperLimits.size(); ++i)
        EXPECT_LT (upperLimits[i], upperLimits[i - 1] - 3.0) << cases[i].factor;

    EXPECT_LE (upperLimits.back(), upperLimits.front() - 30.0);
}
