// The performance analysis names the buffer sizes the engine timed, the same in the figures
// and in the curve file, and times the sizes hosts use when asked to, apart from its series.

#include "tests/cli/MeasureRun.h"

#include "analysis/PerformanceRange.h"
#include "engine/EngineFactory.h"
#include "engine/PluginInstantiation.h"
#include "measurements/PerformanceMeasurement.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>
#include <cmath>

TEST (MeasureCliPerformance, FiguresAndCurveFileGiveTheSameBufferSizes)
{
    const auto run = MeasureRun::run ({ "--plugin", KQ_URI_THRU, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                        "--analysis", "performance" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto* points = run.summary["performance"].getArray();
    ASSERT_NE (points, nullptr);
    ASSERT_EQ (run.graphs.size(), 1u);
    ASSERT_EQ ((int) run.graphs[0].points.size(), points->size());

    // The engine's series at quality 1: 1 … 200 chunks of floor (16384 / 200) = 81 samples.
    for (int i = 0; i < points->size(); ++i)
    {
        EXPECT_EQ ((int) (*points)[i]["bufferSize"], (i + 1) * 81) << i;
        EXPECT_EQ (run.graphs[0].points[(size_t) i].first, (double) (int) (*points)[i]["bufferSize"]) << i;
    }

    EXPECT_EQ (run.graphs[0].points.back().first, 16200.0);
}

TEST (MeasurementUnits, PerformanceTimesTheHostBufferSizesApartFromItsSeries)
{
    constexpr float sampleRate = 44100.0f;
    constexpr int blockSize = 16384;
    const std::vector<int> hostSizes { 64, 128, 256, 512, 1024, blockSize + 1 };

    juce::ScopedJuceInitialiser_GUI gui;
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (juce::FileSearchPath (KLANQUIST_REFERENCE_LV2_DIR), true, false);
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, KQ_URI_THRU);
    ASSERT_FALSE (types.isEmpty());

    PluginInstantiation::Failure failure;
    auto plugin = PluginInstantiation::create (format, *types[0], sampleRate, blockSize, failure);
    ASSERT_NE (plugin, nullptr);

    auto engine = EngineFactory::create (*plugin, sampleRate, blockSize, nullptr, 4);
    EngineFactory::prepare (*engine);

    MeasurementSettings settings;
    settings.blockSizes = hostSizes;
    PerformanceMeasurement unit (settings);

    engine->startThread();
    EngineFactory::setMode (*engine, unit.getAnalysisMode(), unit.getSignalType());
    unit.begin (*engine);

    // The unit says when its series are complete; the deadline only stops a hang.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 300000.0;

    while (unit.poll (*engine) < 1.0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

    engine->stopThread (5000);
    analysis::PerformanceRange range;
    unit.includeInSharedRange (range);
    const auto result = unit.extract ({ *engine, *plugin, 2, 0 }, range);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;

    // The series stays as it was; the host sizes come as an array and a curve of their own.
    EXPECT_EQ (result.figures->getProperty ("performance").size(), analysis::PerformanceRange::numTimes);
    const auto sizes = result.figures->getProperty ("blockSizes");
    ASSERT_EQ (sizes.size(), (int) hostSizes.size());
    ASSERT_EQ (result.curves.size(), 2u);
    ASSERT_EQ (result.curves[1].size(), hostSizes.size() - 1);

    for (size_t i = 0; i < hostSizes.size(); ++i)
    {
        const auto entry = sizes[(int) i];
        EXPECT_EQ ((int) entry["bufferSize"], hostSizes[i]);

        if (hostSizes[i] > blockSize)
        {
            // Beyond what the plug-in was prepared for: not timed, and said so.
            EXPECT_TRUE (entry["milliseconds"].isVoid());
            EXPECT_TRUE (entry["millisecondsReason"].toString().contains ("prepared for")) << entry["millisecondsReason"].toString();
            continue;
        }

        const double ms = entry["milliseconds"];
        EXPECT_GT (ms, 0.0) << hostSizes[i];
        EXPECT_TRUE (std::isfinite (ms)) << hostSizes[i];
        EXPECT_EQ (result.curves[1][i].x, (float) hostSizes[i]);
        EXPECT_EQ (result.curves[1][i].y, (float) ms);
    }

    engine.reset();
    plugin->releaseResources();
}
