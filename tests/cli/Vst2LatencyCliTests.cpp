// The measurer's reported latency of a VST2 plug-in that announces its latency only once it
// runs (tests/testplugins/Vst2LatencyFixture.cpp: 480 samples, told with audioMasterIOChanged),
// checked against the latency measured from its impulse response.
#include "tests/cli/MeasureRun.h"

#include <gtest/gtest.h>

TEST (Vst2LatencyCli, ReportedLatencyIsTheOneAnnouncedWhileRunning)
{
    const auto run = MeasureRun::run ({ "--plugin", KLANQUIST_VST2_LATENCY_FIXTURE, "--analysis", "linear-impulse",
                                        "--check-latency" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ ((int) run.summary["reportedLatencySamples"], 480);
    EXPECT_NEAR ((double) run.summary["measuredLatencySamples"], 480.0, 0.5);
    EXPECT_EQ ((int) run.summary["latencySamples"], 480);
}
