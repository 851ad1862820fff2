// Plug-ins that crash or hang: the measurer survives them, says what happened and in which
// step, and leaves a JSON status for CI to read.

#include "tests/cli/MeasureRun.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/support/CommandRun.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

TEST (MeasureCliFaulty, CrashesAndHangsEndInExitCodeThreeWithAMessage)
{
    struct Case { const char* name; juce::StringArray arguments; const char* status; const char* message; };

    // Faulty LV2 plug-ins live outside the default search path, so every LV2 case has to name
    // their directory.
    const juce::StringArray faultyLv2 { "--lv2-path", KLANQUIST_FAULTY_LV2_DIR };
    // Takes a by value so each case gets a joined copy, leaving the shared faultyLv2 untouched.
    auto with = [] (juce::StringArray a, const juce::StringArray& b) { a.addArray (b); return a; };

    // Every fault strikes while loading, so step and message name that step. The --in-process hang
    // still ends in a timeout rather than hanging the test. The fractional case shows the timeout
    // echoed as given, 2.5 s.
    const Case cases[] = {
        { "LADSPA crash", { "--plugin", KLANQUIST_FAULTY_LADSPA_CRASH_FILE }, "crashed",
          "the plug-in crashed (signal 11) while loading the plug-in" },
        { "LADSPA hang", { "--plugin", KLANQUIST_FAULTY_LADSPA_HANG_FILE }, "timedOut",
          "timed out after 3 s while loading the plug-in" },
        { "LV2 crash", with ({ "--plugin", KQ_URI_FAULTY_CRASH }, faultyLv2), "crashed",
          "the plug-in crashed (signal 11) while loading the plug-in" },
        { "LV2 hang", with ({ "--plugin", KQ_URI_FAULTY_HANG }, faultyLv2), "timedOut",
          "timed out after 3 s while loading the plug-in" },
        { "LV2 hang in process", with ({ "--plugin", KQ_URI_FAULTY_HANG, "--in-process" }, faultyLv2), "timedOut",
          "timed out after 3 s while loading the plug-in" },
        { "LADSPA hang, fractional timeout", { "--plugin", KLANQUIST_FAULTY_LADSPA_HANG_FILE, "--timeout", "2.5" }, "timedOut",
          "timed out after 2.5 s while loading the plug-in" },
    };

    for (const auto& c : cases)
    {
        auto arguments = c.arguments;

        // A 3 s default keeps the hang cases short; a case that sets its own --timeout keeps it.
        if (! arguments.contains ("--timeout"))
            arguments.addArray ({ "--timeout", "3" });

        arguments.addArray ({ "--analysis", "thd" });
        const auto run = MeasureRun::run (arguments);

        // Exit 3 is kept for crashes and timeouts, apart from 1 for ordinary failures and 4 for
        // unmet expectations.
        EXPECT_EQ (run.exitCode, 3) << c.name << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("klanquist-measure: " + juce::String (c.message))) << c.name << "\n" << run.output;
        ASSERT_TRUE (run.summary.isObject()) << c.name;
        EXPECT_EQ (run.summary["status"].toString(), c.status) << c.name;
        EXPECT_EQ (run.summary["message"].toString(), c.message) << c.name;
        EXPECT_EQ (run.summary["step"].toString(), "loading the plug-in") << c.name;
        EXPECT_EQ ((int) run.summary["exitCode"], 3) << c.name;
        // A plug-in that dies while loading leaves no curves behind.
        EXPECT_TRUE (run.curvesText.isEmpty()) << c.name;
    }
}

TEST (MeasureCliFaulty, SuccessAndOrdinaryFailuresCarryTheirStatus)
{
    // Gain −6 dB through the reference plug-in should read back as −6 dB on channel 0 to within
    // 0.01.
    const auto done = MeasureRun::run ({ "--plugin", KQ_URI_GAIN, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                         "--analysis", "thd", "--param", "gain=-6" });
    ASSERT_EQ (done.exitCode, 0) << done.output;
    EXPECT_EQ (done.summary["status"].toString(), "ok");
    EXPECT_NEAR ((double) done.summary["channels"][0]["gainDb"], -6.0, 0.01);
    EXPECT_FALSE (done.graphs.empty());

    const auto failed = MeasureRun::run ({ "--plugin", KQ_URI_GAIN, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                           "--analysis", "thd", "--param", "volume=3" });
    // An unknown parameter name is an ordinary failure, exit 1 with status "failed". It is
    // reported at the loading step because parameters are resolved there.
    EXPECT_EQ (failed.exitCode, 1) << failed.output;
    EXPECT_EQ (failed.summary["status"].toString(), "failed");
    EXPECT_TRUE (failed.summary["message"].toString().contains ("Unknown parameter \"volume\""));
    EXPECT_EQ (failed.summary["step"].toString(), "loading the plug-in");
}

TEST (MeasureCliFaulty, InProcessRunsGiveTheSameResults)
{
    const juce::StringArray arguments { "--plugin", KQ_URI_GAIN, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                        "--analysis", "linear-impulse", "--param", "gain=-3" };
    const auto isolated = MeasureRun::run (arguments);
    auto inProcessArguments = arguments;
    inProcessArguments.add ("--in-process");
    const auto inProcess = MeasureRun::run (inProcessArguments);

    ASSERT_EQ (isolated.exitCode, 0) << isolated.output;
    ASSERT_EQ (inProcess.exitCode, 0) << inProcess.output;
    // The curves text must be identical byte for byte between the default run and the --in-process
    // run, so where the plug-in runs does not change the results.
    EXPECT_EQ (isolated.curvesText, inProcess.curvesText);
    EXPECT_FALSE (isolated.curvesText.isEmpty());
}

TEST (MeasureCliFaulty, JsonOnStandardOutputStaysCleanOfWhatThePluginHostPrints)
{
    // JUCE's LADSPA host announces every module it loads; that must not end up in the JSON.
    struct Case { const char* name; juce::StringArray arguments; int exitCode; const char* status; };

    const Case cases[] = {
        { "reference", { "--plugin", juce::String (KLANQUIST_REFERENCE_LADSPA_FILE) + "#Klanquist Reference Gain" }, 0, "ok" },
        { "crash",     { "--plugin", KLANQUIST_FAULTY_LADSPA_CRASH_FILE }, 3, "crashed" },
    };

    for (const auto& c : cases)
    {
        // The program is run directly with only stdout captured, and --json - sends the summary
        // there. All of stdout must then parse as JSON, so any stray line printed by the host
        // breaks the parse. That holds for the crash case as well.
        juce::StringArray command { KLANQUIST_MEASURE_PROGRAM };
        command.addArray (c.arguments);
        command.addArray ({ "--analysis", "thd", "--json", "-" });

        const auto finished = CommandRun::run (command, juce::ChildProcess::wantStdOut);
        ASSERT_TRUE (finished.started) << c.name;
        const auto& output = finished.output;

        EXPECT_EQ (finished.exitCode, c.exitCode) << c.name;
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (output, parsed).wasOk()) << c.name << "\n" << output;
        EXPECT_EQ (parsed["status"].toString(), c.status) << c.name << "\n" << output;
    }
}
