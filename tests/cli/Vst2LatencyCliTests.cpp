// The measurer's reported latency of a VST2 plug-in that announces its latency only once it
// runs (tests/testplugins/Vst2LatencyFixture.cpp: 480 samples, told with audioMasterIOChanged),
// checked against the latency measured from its impulse response.
#include "tests/cli/MeasureRun.h"

#include <gtest/gtest.h>

// Announced with audioMasterIOChanged, or only written into initialDelay as the plug-in starts
// to run (the second fixture): the measurer reports 480 either way.
TEST (Vst2LatencyCli, ReportedLatencyIsTheOneAnnouncedWhileRunning)
{
    for (const char* fixture : { KLANQUIST_VST2_LATENCY_FIXTURE, KLANQUIST_VST2_SILENT_LATENCY_FIXTURE })
    {
        SCOPED_TRACE (fixture);
        const auto run = MeasureRun::run ({ "--plugin", fixture, "--analysis", "linear-impulse", "--check-latency" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ ((int) run.summary["reportedLatencySamples"], 480);
        EXPECT_NEAR ((double) run.summary["measuredLatencySamples"], 480.0, 0.5);
        EXPECT_EQ ((int) run.summary["latencySamples"], 480);
    }
}
