// The measurer's realtime analysis end to end on the real-time fixtures: the JSON names what
// each fixture does (and nothing for the clean one), --check-realtime exits 4 naming the
// function, its tolerances let a count through, and the block times stand against the budget
// the block size and sample rate give.

#include "tests/cli/MeasureRun.h"
#include "engine/RealtimeCallCounter.h"

#include "RealtimeFixturePaths.h"

#include <gtest/gtest.h>

namespace
{
    juce::StringArray realtimeArguments (const char* plugin, bool inProcess)
    {
        juce::StringArray arguments { "--plugin", plugin, "--analysis", "realtime" };

        if (inProcess)
            arguments.add ("--in-process");

        return arguments;
    }
}

TEST (MeasureCliRealtime, CleanFixtureReportsNothingAndItsBlockTimesAgainstTheBudget)
{
    const auto run = MeasureRun::run (realtimeArguments (KLANQUIST_REALTIME_CLEAN_FILE, false));
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto& s = run.summary;

    // The call counts and functionsSeen are checked only when the counter is available in this
    // build; the block times below are checked either way.
    if (RealtimeCallCounter::isAvailable())
    {
        // The plug-in's own counts and the host's counts must all be zero for the clean fixture,
        // and the whole summary is printed if one is not.
        for (const auto* figure : { "allocationsPerBlock", "locksPerBlock", "systemCallsPerBlock", "threadsCreated",
                                    "hostAllocationsPerBlock", "hostLocksPerBlock", "hostSystemCallsPerBlock" })
            EXPECT_EQ ((int) s[figure], 0) << figure << ": " << juce::JSON::toString (s);

        ASSERT_TRUE (s["functionsSeen"].isArray());
        EXPECT_EQ (s["functionsSeen"].size(), 0);
    }

    // Block sizes are expected in this order, and each budget is the block's length in
    // milliseconds at 44100 Hz: for example, 256 samples gives 1000·256/44100 ≈ 5.805 ms.
    const int sizes[] = { 64, 256, 1024 };
    ASSERT_EQ (s["blockTimes"].size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto times = s["blockTimes"][i];
        EXPECT_EQ ((int) times["blockSize"], sizes[i]);
        EXPECT_NEAR ((double) times["budgetMs"], 1000.0 * sizes[i] / 44100.0, 1.0e-9);
        // The median, the 99th percentile and the maximum must come in that order.
        EXPECT_LE ((double) times["medianMs"], (double) times["p99Ms"]);
        EXPECT_LE ((double) times["p99Ms"], (double) times["maxMs"]);
    }

    EXPECT_TRUE (s["denormalSlowdown"].isDouble()) << juce::JSON::toString (s);
    EXPECT_TRUE (s["denormalSlowdownWithFlushToZero"].isDouble()) << juce::JSON::toString (s);

    // Three curves against block size and the budget line.
    ASSERT_EQ (run.graphs.size(), 4u);
    EXPECT_EQ (run.graphs[3].points.size(), 3u);
}

TEST (MeasureCliRealtime, CheckRealtimeFailsNamingTheFunctionAndTheToleranceLetsItThrough)
{
    if (! RealtimeCallCounter::isAvailable())
        GTEST_SKIP() << "this build does not interpose the C library's functions (sanitizer build)";

    struct Case { const char* plugin; bool inProcess; const char* figure; const char* function; };
    // Each fixture is paired with the figure it raises and the function it calls once per block,
    // and only the file-writing fixture runs in process.
    const Case cases[] =
    {
        { KLANQUIST_REALTIME_MUTEX_FILE,      false, "locksPerBlock",       "pthread_mutex_lock" },
        { KLANQUIST_REALTIME_FILE_WRITE_FILE, true,  "systemCallsPerBlock", "write" },
        { KLANQUIST_REALTIME_ALLOCATION_FILE, false, "allocationsPerBlock", "malloc" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plugin);
        auto arguments = realtimeArguments (c.plugin, c.inProcess);
        arguments.add ("--check-realtime");

        const auto run = MeasureRun::run (arguments);
        // Exit code 4 is a failed realtime check, unlike the 2 that a refused command line gives
        // below.
        EXPECT_EQ (run.exitCode, 4) << run.output;
        // The expected text reads, for example, "locksPerBlock 1: pthread_mutex_lock x1 (plugin)":
        // the figure, the count, then the function, its calls and who made them.
        EXPECT_TRUE (run.output.contains (juce::String (c.figure) + " 1: " + c.function + " x1 (plugin)")) << run.output;
        EXPECT_EQ ((int) run.summary[c.figure], 1);
        ASSERT_EQ (run.summary["functionsSeen"].size(), 1);
        EXPECT_EQ (run.summary["functionsSeen"][0]["name"].toString(), c.function);

        // One call per block accepted: the same run passes.
        arguments.addArray ({ "--calls-tolerance", "1" });
        // The arguments still hold --check-realtime, so this reruns the same check with a
        // tolerance that a count of 1 stays within.
        EXPECT_EQ (MeasureRun::run (arguments).exitCode, 0);
    }
}

TEST (MeasureCliRealtime, ToleranceWithoutTheCheckAndTheCheckWithAnotherAnalysisAreRefused)
{
    auto arguments = realtimeArguments (KLANQUIST_REALTIME_CLEAN_FILE, true);
    arguments.addArray ({ "--denormal-tolerance", "5" });
    // runPlain is used for these two runs, where the command line is refused with exit code 2.
    const auto alone = MeasureRun::runPlain (arguments);
    EXPECT_EQ (alone.exitCode, 2);
    // The refusal must name the option that the tolerance depends on.
    EXPECT_TRUE (alone.output.contains ("--check-realtime")) << alone.output;

    // The check given with the thd analysis is also refused, and the message names the realtime
    // analysis.
    const auto other = MeasureRun::runPlain ({ "--plugin", KLANQUIST_REALTIME_CLEAN_FILE, "--analysis", "thd", "--check-realtime" });
    EXPECT_EQ (other.exitCode, 2);
    EXPECT_TRUE (other.output.contains ("realtime")) << other.output;
}
