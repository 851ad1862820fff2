// The measurer's curve file and the measurement unit driven directly, the way a view drives
// it, give the same curves for the same reference plug-in, rate, quality and settings.

#include "cli/MeasureCommandLine.h"
#include "tests/cli/MeasureRun.h"

#include "analysis/CurveTextFormat.h"
#include "analysis/PerformanceRange.h"
#include "engine/EngineFactory.h"
#include "engine/PluginInstantiation.h"
#include "analysis/SinePeriods.h"
#include "measurements/MeasurementRegistry.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace
{
/** The --out text of the measurer for one analysis, parsed; the level is passed to the
    analyses that read it (the others refuse --level-db). */
MeasureRun runMeasurer (MeasurementAnalysis analysis, const char* uri, double levelDb)
{
    juce::StringArray arguments { "--plugin", uri, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                  "--analysis", MeasurementRegistry::get (analysis).name };
    const auto levelTakers = MeasureCommandLine::getAnalysesTaking ("--level-db");

    if (std::find (levelTakers.begin(), levelTakers.end(), analysis) != levelTakers.end())
        arguments.addArray ({ "--level-db", juce::String (levelDb) });

    return MeasureRun::run (arguments);
}

constexpr float sampleRate = 44100.0f;
constexpr int blockSize = 16384;

/** The unit's curves as the text export writes them, or empty on failure. */
juce::String measureDirectly (MeasurementAnalysis analysis, const char* uri, const MeasurementSettings& settings)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (juce::FileSearchPath (KLANQUIST_REFERENCE_LV2_DIR), true, false);

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, uri);

    if (types.isEmpty())
        return {};

    PluginInstantiation::Failure failure;
    auto plugin = PluginInstantiation::create (format, *types[0], sampleRate, blockSize, failure);

    if (plugin == nullptr)
        return {};

    auto engine = EngineFactory::create (*plugin, sampleRate, blockSize, nullptr, 4);
    EngineFactory::prepare (*engine);
    EngineFactory::setLevel (*engine, settings.levelDb);
    EngineFactory::setSinePeriods (*engine, SinePeriods::forFrequency (1000.0, sampleRate, blockSize));

    auto unit = MeasurementRegistry::create (analysis, settings);
    engine->startThread();
    EngineFactory::setMode (*engine, unit->getAnalysisMode(), unit->getSignalType());
    unit->begin (*engine);

    // A generous deadline: the unit says when it is done, the clock only stops a hang.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 300000.0;

    while (unit->poll (*engine) < 1.0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

    if (unit->waitsForTrailingBlock())
        for (const auto seen = engine->blocksProcessed.load(); engine->blocksProcessed.load() == seen
                                                                 && juce::Time::getMillisecondCounterHiRes() < deadline;)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

    engine->stopThread (5000);

    analysis::PerformanceRange range;
    unit->includeInSharedRange (range);
    auto result = unit->extract ({ *engine, *plugin, Measurement::getNumDrawnChannels (plugin.get()), plugin->getLatencySamples() },
                                 range);
    engine.reset();
    plugin->releaseResources();
    plugin.reset();

    analysis::CurveTextFormat::SourceCurves curves;
    curves.source = analysis::CurveTextFormat::Source::firstSlot;
    curves.curves = std::move (result.curves);
    return analysis::CurveTextFormat::toText ({ curves });
}
} // namespace

TEST (MeasurementUnits, MeasurerAndUnitGiveTheSameCurves)
{
    struct Case { MeasurementAnalysis analysis; const char* uri; double levelDb; };

    // Signals that repeat block after block, so that any settled block gives the same curve.
    const Case cases[] = {
        { MeasurementAnalysis::linearImpulse, KQ_URI_DELAY,  0.0 },
        { MeasurementAnalysis::thd,           KQ_URI_TANH,  -6.0 },
        { MeasurementAnalysis::imd,           KQ_URI_TANH,   0.0 },
        { MeasurementAnalysis::scope,         KQ_URI_TANH,   0.0 },
        { MeasurementAnalysis::waveshape,     KQ_URI_TANH,   0.0 },
        { MeasurementAnalysis::dynamicsRamp,  KQ_URI_GAIN,   0.0 },
        { MeasurementAnalysis::thdSweep,      KQ_URI_TANH,  -6.0 },
        { MeasurementAnalysis::gainSweep,     KQ_URI_GAIN,   0.0 },
        { MeasurementAnalysis::hammerstein,   KQ_URI_HAMMERSTEIN, 0.0 },
        { MeasurementAnalysis::attackRelease, KQ_URI_GAIN,   0.0 },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (MeasurementRegistry::get (c.analysis).name);
        SCOPED_TRACE (name);

        const auto run = runMeasurer (c.analysis, c.uri, c.levelDb);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        MeasurementSettings settings;
        settings.levelDb = c.levelDb;
        const auto direct = measureDirectly (c.analysis, c.uri, settings);

        ASSERT_TRUE (direct.isNotEmpty());
        std::vector<ExportedGraph> directGraphs;
        ASSERT_TRUE (MeasureRun::parseGraphs (direct, directGraphs));
        ASSERT_EQ (run.graphs.size(), directGraphs.size());

        // Same points; spectra agree to rounding above the transform's noise floor, whose
        // bins differ from block to block in the last bits.
        for (size_t g = 0; g < directGraphs.size(); ++g)
        {
            EXPECT_EQ (run.graphs[g].header, directGraphs[g].header);
            ASSERT_EQ (run.graphs[g].points.size(), directGraphs[g].points.size());

            for (size_t i = 0; i < directGraphs[g].points.size(); ++i)
            {
                const auto [x, y] = run.graphs[g].points[i];
                const auto [directX, directY] = directGraphs[g].points[i];
                EXPECT_EQ (x, directX);

                if (y > -150.0 || directY > -150.0)
                    EXPECT_NEAR (y, directY, 1.0e-3) << "point " << i << " of graph " << g;
            }
        }
    }
}

TEST (MeasurementUnits, MeasurerAndUnitGiveTheSamePerformanceAxis)
{
    // Processing times differ from run to run; the buffer sizes measured and the point count
    // do not, and every time is a real, positive one.
    const auto run = runMeasurer (MeasurementAnalysis::performance, KQ_URI_GAIN, 0.0);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto direct = measureDirectly (MeasurementAnalysis::performance, KQ_URI_GAIN, {});
    ASSERT_TRUE (direct.isNotEmpty());
    std::vector<ExportedGraph> directGraphs;
    ASSERT_TRUE (MeasureRun::parseGraphs (direct, directGraphs));
    ASSERT_EQ (run.graphs.size(), directGraphs.size());
    ASSERT_FALSE (directGraphs.empty());

    for (size_t g = 0; g < directGraphs.size(); ++g)
    {
        EXPECT_EQ (run.graphs[g].header, directGraphs[g].header);
        ASSERT_EQ (run.graphs[g].points.size(), directGraphs[g].points.size());
        ASSERT_FALSE (directGraphs[g].points.empty());

        for (size_t i = 0; i < directGraphs[g].points.size(); ++i)
        {
            EXPECT_EQ (run.graphs[g].points[i].first, directGraphs[g].points[i].first) << "point " << i;
            EXPECT_GT (run.graphs[g].points[i].second, 0.0) << "point " << i;
            EXPECT_GT (directGraphs[g].points[i].second, 0.0) << "point " << i;
        }
    }
}

TEST (MeasurementUnits, TwoDimensionalSweepOfAPassThroughFollowsTheSweepsFrequencyLaw)
{
    const auto run = runMeasurer (MeasurementAnalysis::sweep2D, KQ_URI_THRU, 0.0);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_FALSE (run.graphs.empty()) << run.curvesText;

    // The exponential sweep from 20 Hz to half the rate over T = 262144 / fs seconds.
    const double fs = 44100.0, T = 262144.0 / fs, f1 = 20.0, f2 = fs / 2.0;
    const double rowStep = f2 / 256.0;
    const auto& ridge = run.graphs[0].points;
    ASSERT_EQ (ridge.size(), 512u);

    int checked = 0;
    for (size_t i = ridge.size() / 10; i < ridge.size() * 9 / 10; ++i)
    {
        const auto [t, f] = ridge[i];
        const double expected = f1 * std::pow (f2 / f1, t / T);
        // A row is rowStep wide and a 2048-sample frame spans a stretch of the sweep.
        const double sweptInFrame = expected * std::log (f2 / f1) / T * (2048.0 / fs);
        EXPECT_NEAR (f, expected, 2.0 * rowStep + sweptInFrame) << "at " << t << " s";
        ++checked;
    }

    EXPECT_GT (checked, 400);
}
