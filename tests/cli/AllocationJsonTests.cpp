// The measurer's real-time safety figure: heap allocations the plug-in makes inside one
// processBlock call, for reference plug-ins whose behaviour is known (one malloc per run
// call, or none), in both plug-in formats, in the child process and in process.

#include "tests/cli/MeasureRun.h"
#include "engine/AllocationCounter.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

namespace
{
    struct AllocationCase
    {
        const char* plugin;       // LV2 URI or "<LADSPA file>#<name>"
        const char* analysis;
        bool inProcess;
        int expected;
    };

    const juce::String ladspaAllocating = juce::String (KLANQUIST_REFERENCE_LADSPA_FILE) + "#Klanquist Reference Allocating";
    const juce::String ladspaThru = juce::String (KLANQUIST_REFERENCE_LADSPA_FILE) + "#Klanquist Reference Thru";
}

TEST (MeasureCliAllocations, AllocationsPerBlockReadWhatThePluginDoes)
{
    const AllocationCase cases[] = {
        { KQ_URI_ALLOCATING, "thd", false, 1 },
        { KQ_URI_ALLOCATING, "linear-impulse", true, 1 },
        { KQ_URI_THRU, "thd", false, 0 },
        { KQ_URI_POLYNOMIAL, "hammerstein", false, 0 },
        { nullptr, "linear-impulse", false, 1 },    // LADSPA allocating
        { nullptr, "thd", true, 0 },                // LADSPA thru
    };

    for (const auto& c : cases)
    {
        const juce::String plugin = c.plugin != nullptr ? juce::String (c.plugin) : c.expected == 1 ? ladspaAllocating : ladspaThru;
        SCOPED_TRACE (plugin + " " + c.analysis + (c.inProcess ? " in process" : ""));

        juce::StringArray arguments { "--plugin", plugin, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR, "--analysis", c.analysis };

        if (c.inProcess)
            arguments.add ("--in-process");

        const auto run = MeasureRun::run (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        ASSERT_TRUE (run.summary.isObject()) << run.output;

        if (! AllocationCounter::isAvailable())
        {
            // A sanitizer build owns malloc: the figure says so instead of a wrong 0.
            EXPECT_EQ (run.summary["allocationsPerBlock"].toString(), "unavailable");
            continue;
        }

        ASSERT_TRUE (run.summary["allocationsPerBlock"].isInt()) << juce::JSON::toString (run.summary);
        EXPECT_EQ ((int) run.summary["allocationsPerBlock"], c.expected);
    }
}

TEST (MeasureCliAllocations, EachSlotReadsItsOwnPlugin)
{
    const auto run = MeasureRun::run ({ "--plugin", KQ_URI_THRU, "--plugin2", KQ_URI_ALLOCATING,
                                        "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR, "--analysis", "thd" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "a sanitizer build cannot count allocations";

    EXPECT_EQ ((int) run.summary["allocationsPerBlock"], 0);
    EXPECT_EQ ((int) run.summary["slot2"]["allocationsPerBlock"], 1);
}

TEST (MeasureCliAllocations, BlockCostTimesRiseWithTheBufferSize)
{
    // 64 dependent multiply-adds per sample: the largest buffers take far longer than the
    // smallest, whatever the machine. Medians of 20 sizes at each end, so that one delayed
    // call cannot decide.
    const auto run = MeasureRun::run ({ "--plugin", KQ_URI_BLOCK_COST, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                        "--analysis", "performance" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto* points = run.summary["performance"].getArray();
    ASSERT_TRUE (points != nullptr);
    ASSERT_EQ (points->size(), 200);

    auto median = [&] (int from)
    {
        std::vector<double> times;

        for (int i = from; i < from + 20; ++i)
            times.push_back ((double) (*points)[i]["milliseconds"]);

        std::nth_element (times.begin(), times.begin() + 10, times.end());
        return times[10];
    };

    EXPECT_GT (median (180), 4.0 * median (0));
}
