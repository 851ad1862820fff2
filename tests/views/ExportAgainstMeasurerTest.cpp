// The program's text export of a linear view and the measurer's --out for the same reference
// plug-in, rate, quality and settings: the same curves where they are meant to be, and the
// documented difference (the measurer averages noise blocks, the view shows one) where not.
#include <gtest/gtest.h>

#include "testplugins/ReferencePluginBehaviour.h"
#include "ReferencePluginPaths.h"
#include "tests/views/LinearViewFixture.h"
#include "tests/views/ViewEngines.h"
#include "app/Exporter.h"
#include "measurements/LinearMeasurement.h"
#include "tests/cli/MeasureRun.h"

#include <cmath>

namespace
{
    using ExportAgainstMeasurerTest = LinearViewFixture;

    MeasureRun runMeasurer (const char* uri, const char* analysis)
    {
        return MeasureRun::run ({ "--plugin", uri, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                  "--analysis", analysis });
    }

    using ViewEngines::waitForBlocks;

    /** Standard deviation of a curve's levels (dB) between 100 Hz and 10 kHz, and their mean. */
    std::pair<double, double> scatter (const ExportedGraph& graph)
    {
        double sum = 0.0, sumSquares = 0.0;
        int n = 0;

        for (auto [x, y] : graph.points)
            if (x >= 100.0 && x <= 10000.0)
            {
                sum += y;
                sumSquares += y * y;
                ++n;
            }

        if (n < 2)
            return { 0.0, 0.0 };

        const double mean = sum / n;
        return { std::sqrt (std::max (0.0, sumSquares / n - mean * mean)), mean };
    }
}

TEST_F (ExportAgainstMeasurerTest, ImpulseMagnitudeIsTheSameInTheExportAndTheMeasurerFile)
{
    for (auto* uri : { KQ_URI_DELAY, KQ_URI_TANH })
    {
        SCOPED_TRACE (uri);
        TearDown();
        SetUp();

        const auto run = runMeasurer (uri, "linear-impulse");
        ASSERT_EQ (run.exitCode, 0) << run.output;

        auto& e = start (uri, 1);
        ASSERT_TRUE (e.isValid());

        // The impulse repeats block after block; a few more blocks leave the start behind.
        ASSERT_TRUE (waitForBlocks (*e.engine, 4));

        std::vector<ExportedGraph> exported;
        ASSERT_TRUE (MeasureRun::parseGraphs (Exporter::formatCurves (*view), exported));
        ASSERT_EQ (exported.size(), run.graphs.size());
        ASSERT_EQ (exported.size(), 2u) << "both channels";

        for (size_t g = 0; g < exported.size(); ++g)
        {
            EXPECT_EQ (exported[g].header, run.graphs[g].header);
            ASSERT_EQ (exported[g].points.size(), run.graphs[g].points.size());

            for (size_t i = 0; i < exported[g].points.size(); ++i)
            {
                EXPECT_EQ (exported[g].points[i].first, run.graphs[g].points[i].first) << "point " << i;
                EXPECT_NEAR (exported[g].points[i].second, run.graphs[g].points[i].second, 1.0e-3) << "point " << i;
            }
        }
    }
}

TEST_F (ExportAgainstMeasurerTest, MeasurerAveragesNoiseBlocksWhereTheViewShowsOne)
{
    // Pass-through at 0 dB: the truth is the noise's own flat spectrum. One block of it
    // scatters by several dB from bin to bin (the view); the mean of 16 blocks' power
    // scatters about four times less (the measurer): about 5.6 dB against 1.1 dB.
    const auto run = runMeasurer (KQ_URI_GAIN, "linear-noise");
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto* channels = run.summary["channels"].getArray();
    ASSERT_NE (channels, nullptr);

    for (const auto& channel : *channels)
        EXPECT_EQ ((int) channel["blocksAveraged"], LinearMeasurement::noiseBlocks);

    auto& e = start (KQ_URI_GAIN, 1);
    view->magPhaseSwitch->setToggleState (true, juce::sendNotificationSync);
    ASSERT_EQ (view->signalType.load(), SignalType::noise);
    ASSERT_TRUE (waitForBlocks (*e.engine, 4));

    std::vector<ExportedGraph> exported;
    ASSERT_TRUE (MeasureRun::parseGraphs (Exporter::formatCurves (*view), exported));
    ASSERT_EQ (exported.size(), run.graphs.size());
    ASSERT_FALSE (exported.empty());

    for (size_t g = 0; g < exported.size(); ++g)
    {
        ASSERT_EQ (exported[g].points.size(), run.graphs[g].points.size());

        const auto [viewDeviation, viewMean] = scatter (exported[g]);
        const auto [measurerDeviation, measurerMean] = scatter (run.graphs[g]);

        EXPECT_GT (viewDeviation, 3.0) << "one noise block is not smooth";
        EXPECT_LT (measurerDeviation, 0.4 * viewDeviation);

        // Same level: the mean of one block's dB values lies about 2.5 dB under its power's.
        EXPECT_NEAR (viewMean, measurerMean, 4.0);
    }
}
