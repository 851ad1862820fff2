// A plug-in whose output holds NaN or infinity fails the measurement with the engine's words,
// whatever the analysis: no figures, no curves, no latency. A plug-in that outputs nothing at
// all is measured, but its figures are null with the reason beside them, never a floor value.

#include "tests/cli/MeasureRun.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

TEST (MeasureCliNonFinite, NaNAndInfinityFailTheMeasurementWithNoCurvesAndNoLatency)
{
    // Quality 1: 16 calls of 1024 samples per block, one faulty sample per call and channel.
    const int faultyPerBlock = 2 * 16384 / 1024 * KQ_NON_FINITE_SAMPLES_PER_CALL_AND_CHANNEL;
    const juce::String expected = "the plug-in's output holds NaN or infinity (" + juce::String (faultyPerBlock)
                                + " samples in block ";

    struct Case { const char* file; const char* analysis; bool checkLatency; };

    const Case cases[] = {
        { KLANQUIST_FAULTY_LADSPA_NAN_FILE,      "thd",            false },
        { KLANQUIST_FAULTY_LADSPA_INFINITY_FILE, "thd",            false },
        { KLANQUIST_FAULTY_LADSPA_NAN_FILE,      "linear-impulse", true },
        { KLANQUIST_FAULTY_LADSPA_INFINITY_FILE, "linear-noise",   false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.file) + " " + c.analysis);
        juce::StringArray arguments { "--plugin", c.file, "--analysis", c.analysis };

        if (c.checkLatency)
            arguments.add ("--check-latency");

        const auto run = MeasureRun::run (arguments);

        EXPECT_EQ (run.exitCode, 1) << run.output;
        ASSERT_TRUE (run.summary.isObject()) << run.output;
        EXPECT_EQ (run.summary["status"].toString(), "failed");
        EXPECT_TRUE (run.summary["message"].toString().startsWith (expected)) << run.summary["message"].toString();
        EXPECT_TRUE (run.output.contains (expected)) << run.output;

        // Nothing measured from such output is handed out.
        EXPECT_FALSE (run.summary.hasProperty ("measuredLatencySamples"));
        EXPECT_FALSE (run.summary.hasProperty ("thdDb"));
        EXPECT_FALSE (run.summary.hasProperty ("channels"));
        EXPECT_TRUE (run.curvesText.isEmpty());
    }
}

TEST (MeasureCliNonFinite, SilentChannelsGiveNullFiguresWithTheirReason)
{
    // Polarity 0 silences the delay fixture's outputs.
    const juce::StringArray silent { "--plugin", KLANQUIST_DELAY_POLARITY_LADSPA_FILE, "--param", "Polarity=0" };
    const juce::String reason ("the channel's output is silent");

    auto withAnalysis = [&] (const char* analysis)
    {
        auto arguments = silent;
        arguments.addArray ({ "--analysis", analysis });
        return arguments;
    };

    auto expectNull = [] (const juce::var& object, const char* name, const juce::String& why)
    {
        ASSERT_TRUE (object.isObject());
        EXPECT_TRUE (object.hasProperty (name)) << name;
        EXPECT_TRUE (object[name].isVoid()) << name << " = " << object[name].toString();
        EXPECT_EQ (object[juce::Identifier (juce::String (name) + "Reason")].toString(), why) << name;
    };

    const auto impulse = MeasureRun::run (withAnalysis ("linear-impulse"));
    ASSERT_EQ (impulse.exitCode, 0) << impulse.output;
    EXPECT_EQ (impulse.summary["status"].toString(), "ok");
    ASSERT_EQ (impulse.summary["channels"].size(), 2);

    for (int channel = 0; channel < 2; ++channel)
        expectNull (impulse.summary["channels"][channel], "gainDb", reason);

    expectNull (impulse.summary, "measuredLatencySamples", "the output is silent: no impulse came through");
    expectNull (impulse.summary, "polarityInverted", "the output is silent: no impulse came through");

    // There is no latency to check: the check fails rather than passing on a made-up 0.
    auto checked = withAnalysis ("linear-impulse");
    checked.add ("--check-latency");
    EXPECT_EQ (MeasureRun::run (checked).exitCode, 4);

    const auto thd = MeasureRun::run (withAnalysis ("thd"));
    ASSERT_EQ (thd.exitCode, 0) << thd.output;

    for (int channel = 0; channel < 2; ++channel)
        for (const char* name : { "gainDb", "thdDb", "thdnDb" })
            expectNull (thd.summary["channels"][channel], name, reason);

    expectNull (thd.summary, "thdDb", "the tone did not come through");
    expectNull (thd.summary, "thdnDb", "the tone did not come through");
}
