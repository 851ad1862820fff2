// --expect: bounds on the figures of the JSON summary, read and checked alone and in runs of
// the built measurer on the tanh reference, whose THD follows from its Fourier series. The
// same runs show that JUCE's format messages stay off stderr unless --verbose.

#include "cli/Expectation.h"
#include "tests/cli/MeasureRun.h"

#include <ReferencePluginPaths.h>
#include "testplugins/ReferencePluginBehaviour.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace
{
using Comparison = Expectation::Comparison;
using Verdict = Expectation::Verdict;

constexpr double pi = 3.14159265358979323846;
constexpr int blockSize = 16384;           // quality 1
// 1000 · 16384 / 44100 ≈ 371.5 periods, so the block holds 371 whole periods.
constexpr int sinePeriods = 371;           // 1000 Hz at 44100 Hz, truncated to whole periods

// thdDb is the harmonic-to-fundamental power ratio in dB; gainDb is the fundamental's amplitude in
// dB against the unit-amplitude input sine.
struct TanhFigures { double thdDb; double gainDb; };

/** THD in dB of tanh(drive · sin θ) counting the harmonics below Nyquist, and the gain of
    its fundamental: from its sine coefficients over one period (the rectangle rule is exact
    to rounding for a smooth periodic function sampled this densely). */
TanhFigures tanhFigures (double drive)
{
    constexpr int samples = 8192;
    // A harmonic k falls on bin 371·k and must stay below the Nyquist bin 8192: (8192 − 1) / 371 =
    // 22, since 22·371 = 8162 and 23·371 = 8533.
    const int harmonics = (blockSize / 2 - 1) / sinePeriods;
    // Sized harmonics + 1 so that b[k] holds harmonic k directly; b[0] is never used.
    std::vector<double> b ((size_t) harmonics + 1, 0.0);

    for (int m = 0; m < samples; ++m)
    {
        const double theta = 2.0 * pi * m / samples;
        const double y = std::tanh (drive * std::sin (theta));

        // Accumulates the sine coefficient b_k = (2/N) Σ y·sin(kθ). Cosine terms are skipped
        // because tanh(drive·sin θ) is odd in θ. Its half-wave symmetry also leaves the even b_k
        // at rounding level.
        for (int k = 1; k <= harmonics; ++k)
            b[(size_t) k] += 2.0 / samples * y * std::sin (k * theta);
    }

    double harmonicPower = 0.0;

    // Starts at k = 2 because b[1] is the fundamental, which is the reference and not distortion.
    for (int k = 2; k <= harmonics; ++k)
        harmonicPower += b[(size_t) k] * b[(size_t) k];

    // Power ratio of the harmonics to the fundamental: 10·log10(Σ b_k²) − 20·log10(b_1). The gain
    // uses b_1 alone.
    return { 10.0 * std::log10 (harmonicPower) - 20.0 * std::log10 (b[1]), 20.0 * std::log10 (b[1]) };
}

juce::StringArray tanhLadspa (const juce::StringArray& more)
{
    // Drive=2 must match the tanhFigures(2.0) call in the test below, or the expected THD is
    // computed for a different curve.
    juce::StringArray arguments { "--plugin", juce::String (KLANQUIST_REFERENCE_LADSPA_FILE) + "#Klanquist Reference Tanh Drive",
                                  "--analysis", "thd", "--param", "Drive=2" };
    arguments.addArray (more);
    return arguments;
}

// Returns the element of the summary's "expectations" array whose "expectation" text equals text.
// It returns null when the array is missing or no entry matches. The pointer refers into summary,
// so it must not outlive it.
const juce::var* findExpectation (const juce::var& summary, const juce::String& text)
{
    if (const auto* list = summary["expectations"].getArray())
        for (const auto& entry : *list)
            if (entry["expectation"].toString() == text)
                return &entry;

    return nullptr;
}
} // namespace

//==============================================================================
TEST (Expectation, ReadsTheFormsAndRefusesAnythingElse)
{
    struct Valid { const char* text; const char* figure; Comparison comparison; double bound; double tolerance; };

    // The accepted forms are <=, >= and =, with an optional tolerance written as ± or +-. A plain
    // = gives tolerance 0, and figure paths may use dots and [index]. The literal is split after
    // \xb1 because a hex escape would otherwise swallow the following digit 1.
    const Valid valid[] = {
        { "thdDb<=-90",                        "thdDb",                  Comparison::atMost,  -90.0, 0.0 },
        { "gainDb >= -0.5",                    "gainDb",                 Comparison::atLeast,  -0.5, 0.0 },
        { "measuredLatencySamples=480\xc2\xb1" "1", "measuredLatencySamples", Comparison::within, 480.0, 1.0 },
        { "measuredLatencySamples=480+-1.5",   "measuredLatencySamples", Comparison::within,  480.0, 1.5 },
        { "reportedLatencySamples=64",         "reportedLatencySamples", Comparison::within,   64.0, 0.0 },
        { "slot2.channels[1].gainDb<=1e-3",    "slot2.channels[1].gainDb", Comparison::atMost, 0.001, 0.0 },
        { "x=-3+-0",                           "x",                      Comparison::within,   -3.0, 0.0 },
    };

    for (const auto& c : valid)
    {
        Expectation expectation;
        const auto result = Expectation::parse (juce::String::fromUTF8 (c.text), expectation);
        ASSERT_TRUE (result.wasOk()) << c.text << ": " << result.getErrorMessage();
        EXPECT_EQ (expectation.figure, c.figure) << c.text;
        EXPECT_EQ (expectation.comparison, c.comparison) << c.text;
        EXPECT_EQ (expectation.bound, c.bound) << c.text;
        EXPECT_EQ (expectation.tolerance, c.tolerance) << c.text;
    }

    // Refused: strict <, a missing figure or bound, non-numeric, NaN or infinite bounds, empty or
    // negative tolerance, ==, spaces inside a figure, bad or unclosed indices, empty path
    // segments, and two tolerances.
    for (const auto* text : { "thdDb<-90", "thdDb", "<=3", "thdDb<=abc", "thdDb<=", "thdDb=1+-", "thdDb=1+--1",
                              "thdDb==3", "thd Db<=3", "channels[x].gainDb<=0", "channels[0.gainDb<=0", "a..b<=1",
                              "thdDb<=nan", "thdDb<=inf", "thdDb=1\xc2\xb1" "1+-1" })
    {
        Expectation expectation;
        const auto result = Expectation::parse (juce::String::fromUTF8 (text), expectation);
        EXPECT_TRUE (result.failed()) << text;
        // Every refusal names the accepted forms through "FIGURE<=X" and quotes the text it
        // refused, so the user sees both what was wrong and what to write.
        EXPECT_TRUE (result.getErrorMessage().contains ("FIGURE<=X")) << text << ": " << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (juce::String::fromUTF8 (text))) << result.getErrorMessage();
    }
}

TEST (Expectation, ChecksFiguresOfASummary)
{
    // A summary in the measurer's shape, written out here.
    const auto summary = juce::JSON::parse (R"({
        "thdDb": -95.5, "latencySamples": 64, "imdPercent": null,
        "gainDb": null, "gainDbReason": "the channel is silent",
        "allocationsPerBlock": "unavailable", "polarityInverted": false,
        "channels": [ { "gainDb": -6.0 }, { "gainDb": -6.25 } ],
        "slot2": { "thdDb": -40.0 }
    })");
    // Guards against a typo in the raw string: a parse failure would make every case below fail
    // for the wrong reason.
    ASSERT_TRUE (summary.isObject());

    struct Case { const char* text; Verdict verdict; std::vector<const char*> fragments; };

    // A tolerance is inclusive: |−95.5 − (−95)| = 0.5 meets ±0.5 but not ±0.4. Null, string,
    // boolean and absent figures give notMeasured, never notMet. The message quotes the
    // "<figure>Reason" text when the summary has one, else the raw value. Out-of-range indices and
    // absent nested keys read as "not in the result".
    const Case cases[] = {
        { "thdDb<=-90",              Verdict::met,         { "thdDb is -95.5" } },
        { "thdDb>=-90",              Verdict::notMet,      { "thdDb is -95.5", "expected >= -90" } },
        { "thdDb=-95+-0.5",          Verdict::met,         {} },
        { "thdDb=-95+-0.4",          Verdict::notMet,      { "expected = -95 \xc2\xb1 0.4" } },
        { "latencySamples=64",       Verdict::met,         {} },
        { "latencySamples=63",       Verdict::notMet,      { "latencySamples is 64" } },
        { "slot2.thdDb<=-90",        Verdict::notMet,      { "slot2.thdDb is -40" } },
        { "channels[1].gainDb>=-6.1", Verdict::notMet,     { "channels[1].gainDb is -6.25" } },
        { "channels[0].gainDb>=-6.1", Verdict::met,        {} },
        { "imdPercent<=1",           Verdict::notMeasured, { "imdPercent is not measured (null)" } },
        { "gainDb>=-1",              Verdict::notMeasured, { "not measured (the channel is silent)" } },
        { "allocationsPerBlock<=0",  Verdict::notMeasured, { "not measured (unavailable)" } },
        { "polarityInverted<=0",     Verdict::notMeasured, { "polarityInverted is not a number" } },
        { "noSuchFigure<=0",         Verdict::notMeasured, { "noSuchFigure is not measured (not in the result)" } },
        { "channels[2].gainDb<=0",   Verdict::notMeasured, { "not in the result" } },
        { "slot2.gainDb<=0",         Verdict::notMeasured, { "not in the result" } },
    };

    for (const auto& c : cases)
    {
        Expectation expectation;
        ASSERT_TRUE (Expectation::parse (c.text, expectation).wasOk()) << c.text;
        const auto check = expectation.check (summary);
        EXPECT_EQ (check.verdict, c.verdict) << c.text << ": " << check.message;

        for (const auto* fragment : c.fragments)
            EXPECT_TRUE (check.message.contains (juce::String::fromUTF8 (fragment))) << c.text << ": " << check.message;

        // The JSON entry keeps the expectation exactly as typed, which is what findExpectation
        // later matches on. The verdict is spelled met, notMet or notMeasured.
        const auto json = expectation.toJson (check);
        EXPECT_EQ (json["expectation"].toString(), c.text);
        EXPECT_EQ (json["verdict"].toString(), c.verdict == Verdict::met ? "met" : c.verdict == Verdict::notMet ? "notMet" : "notMeasured");
    }
}

// A null figure with a "<figure>Below" level L only tells that the figure is below L. A bound is
// decided only where every value below L falls on the same side of it.
TEST (Expectation, AFigureBelowTheFloorMeetsOnlyTheBoundsItDecides)
{
    // Nothing stood 10 dB above a floor at -160: the figure lies below -150, nothing more.
    const auto summary = juce::JSON::parse (R"({
        "aliasingDb": null, "aliasingDbReason": "no alias stands 10 dB above the noise floor", "aliasingDbBelow": -150.0,
        "thdDb": null, "thdDbReason": "no harmonic of the tone lies below Nyquist",
        "sweep": [ { "aliasingDb": -60.5 }, { "aliasingDb": null, "aliasingDbBelow": -140 } ]
    })");
    ASSERT_TRUE (summary.isObject());

    struct Case { const char* text; Verdict verdict; const char* fragment; };

    // With L = −150: <= −100 and <= −150 are met, since the bound is at or above L, while <= −160
    // is undecided. >= −100 is notMet and >= −170 is undecided. =−120±10 covers −130…−110,
    // entirely above L, so it is notMet. =−150±5 reaches below L, so it is undecided. The sweep[1]
    // cases show that >= L itself is notMet.
    const Case cases[] = {
        { "aliasingDb<=-100",       Verdict::met,         "aliasingDb lies below -150 (no alias stands 10 dB above the noise floor), meeting <= -100" },
        { "aliasingDb<=-150",       Verdict::met,         "meeting <= -150" },
        { "aliasingDb<=-160",       Verdict::notMeasured, "which does not tell whether it is <= -160" },
        { "aliasingDb>=-100",       Verdict::notMet,      "expected >= -100" },
        { "aliasingDb>=-170",       Verdict::notMeasured, "which does not tell whether it is >= -170" },
        { "aliasingDb=-120+-10",    Verdict::notMet,      "expected = -120" },
        { "aliasingDb=-150+-5",     Verdict::notMeasured, "does not tell" },
        { "aliasingDb=-170",        Verdict::notMeasured, "does not tell" },
        // A null without a level below stays unmeasured, whatever the bound.
        { "thdDb<=0",               Verdict::notMeasured, "thdDb is not measured (no harmonic of the tone lies below Nyquist)" },
        { "sweep[0].aliasingDb<=-60", Verdict::met,       "is -60.5" },
        { "sweep[1].aliasingDb<=-140", Verdict::met,      "lies below -140" },
        { "sweep[1].aliasingDb>=-140", Verdict::notMet,   "lies below -140 (null)" },
        { "sweep[1].aliasingDb>=-141", Verdict::notMeasured, "does not tell" },
    };

    for (const auto& c : cases)
    {
        Expectation expectation;
        ASSERT_TRUE (Expectation::parse (c.text, expectation).wasOk()) << c.text;
        const auto check = expectation.check (summary);
        EXPECT_EQ (check.verdict, c.verdict) << c.text << ": " << check.message;
        EXPECT_TRUE (check.message.contains (c.fragment)) << c.text << ": " << check.message;
    }
}

//==============================================================================
TEST (MeasureCliExpect, VerdictsOnTheTanhReferenceDecideTheExitCode)
{
    const auto figures = tanhFigures (2.0);
    const double expected = figures.thdDb;
    // Three decimals with ±0.1 dB leave room for the measurer to differ slightly from the series
    // computed here.
    const auto within = "thdDb=" + juce::String (expected, 3) + "+-0.1";
    // Example: for −25.3 dB, floor gives −26 and minus 1 gives −27. The bound then lies 1 to 2 dB
    // below the true THD and can never be met.
    const int belowByOneDb = (int) std::floor (expected) - 1;
    const auto tooStrict = "thdDb<=" + juce::String (belowByOneDb);

    // One met, one not: exit 4, both verdicts in the JSON, the unmet one named on stderr.
    const auto mixed = MeasureRun::run (tanhLadspa ({ "--expect", within, "--expect", tooStrict }));
    // Exit 4 means some expectation failed while the measurement itself succeeded, which is why
    // status is still "ok".
    EXPECT_EQ (mixed.exitCode, 4) << mixed.output;
    ASSERT_TRUE (mixed.summary.isObject()) << mixed.output;
    EXPECT_EQ (mixed.summary["status"].toString(), "ok");
    const auto* met = findExpectation (mixed.summary, within);
    const auto* unmet = findExpectation (mixed.summary, tooStrict);
    ASSERT_TRUE (met != nullptr && unmet != nullptr) << juce::JSON::toString (mixed.summary);
    EXPECT_EQ ((*met)["verdict"].toString(), "met");
    EXPECT_EQ ((*unmet)["verdict"].toString(), "notMet");
    // The figure the measurer reported for the unmet bound agrees with the Fourier-series THD to
    // within 0.1 dB.
    EXPECT_NEAR ((double) (*unmet)["value"], expected, 0.1);
    EXPECT_TRUE (mixed.output.contains ("expectation not met: thdDb is ")) << mixed.output;
    EXPECT_TRUE (mixed.output.contains ("expected <= " + juce::String (belowByOneDb))) << mixed.output;

    // JUCE's LADSPA host announces each module it loads; not on stderr by default.
    EXPECT_FALSE (mixed.output.contains ("Loading LADSPA module")) << mixed.output;

    // All met: exit 0; --verbose lets the format's messages through. The elapsed time is the
    // measurement's, within what the test saw from outside.
    const auto before = std::chrono::steady_clock::now();
    // Channel 1's fundamental gain must match the series' b_1 in dB to within 0.01.
    const auto gainWithin = "channels[1].gainDb=" + juce::String (figures.gainDb, 4) + "+-0.01";
    const auto allMet = MeasureRun::run (tanhLadspa ({ "--expect", within, "--expect", gainWithin, "--verbose" }));
    const double outside = std::chrono::duration<double> (std::chrono::steady_clock::now() - before).count();
    EXPECT_EQ (allMet.exitCode, 0) << allMet.output;
    EXPECT_TRUE (allMet.output.contains ("Loading LADSPA module")) << allMet.output;
    EXPECT_GT ((double) allMet.summary["elapsedSeconds"], 0.0);
    // The test's stopwatch encloses the whole child run, so the reported elapsed time can be at
    // most that.
    EXPECT_LE ((double) allMet.summary["elapsedSeconds"], outside);

    // A figure that is not measured: THD of a tone above a quarter of the rate is null.
    const auto unmeasured = MeasureRun::run ({ "--plugin", KQ_URI_GAIN, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                               "--analysis", "thd", "--frequency", "15000", "--expect", "thdDb<=0",
                                               "--expect", "channels[0].gainDb=0+-0.01" });
    // One notMeasured expectation is enough for exit 4, even though the gain expectation beside it
    // is met.
    EXPECT_EQ (unmeasured.exitCode, 4) << unmeasured.output;
    EXPECT_TRUE (unmeasured.output.contains ("thdDb is not measured")) << unmeasured.output;
    const auto* nullFigure = findExpectation (unmeasured.summary, "thdDb<=0");
    ASSERT_TRUE (nullFigure != nullptr) << juce::JSON::toString (unmeasured.summary);
    EXPECT_EQ ((*nullFigure)["verdict"].toString(), "notMeasured");
    EXPECT_EQ ((*findExpectation (unmeasured.summary, "channels[0].gainDb=0+-0.01"))["verdict"].toString(), "met");
}
