// performance_view_curves_ms: calculateCurves of the performance view for three live sources
// (slot 1, slot 2 and the hardware path, each an engine at quality 65536 that has measured a
// whole series), the render thread's work for one frame: the shortest in the calling
// thread's processor time.

#include "bench/CallTimer.h"
#include "tests/views/ReferenceEngine.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "context/UiContext.h"
#include "views/PerformanceComponent.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
    // Loads three reference engines into the view's three slots, lets each measure one whole
    // performance series, then times one frame per iteration as the three calculateCurves calls
    // together; the shortest of these frames is the printed figure.
    void performanceView (benchmark::State& state)
    {
        PerformanceComponent view;
        view.setSize (1000, 750);

        std::vector<std::unique_ptr<ReferenceEngine>> engines;

        for (const char* uri : { KQ_URI_THRU, KQ_URI_GAIN, KQ_URI_BLOCK_COST })
        {
            engines.push_back (std::make_unique<ReferenceEngine> (uri, 0.0, ReferenceEngine::sampleRate, 65536));

            if (! engines.back()->isValid())
            {
                state.SkipWithError ("a reference plug-in did not load");
                return;
            }
        }

        // The engines are attached to the view before their threads start, and the view's mode is
        // applied only after both.
        view.setFirstSlotThread (engines[0]->engine);
        view.setSecondSlotThread (engines[1]->engine);
        view.setHardwareThread (engines[2]->engine);

        for (auto& e : engines)
            e->engine->startThread();

        view.applyModeToThreads();

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;

        // The message loop runs in 5 ms steps until every engine has completed a series. Past the
        // 120 s deadline, the wait for that engine stops and timing goes ahead anyway.
        for (auto& e : engines)
            while (e->engine->performanceSeriesCompleted.load() < 1)
                if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (5) && juce::Time::getMillisecondCounterHiRes() > deadline)
                    break;

        CallTimer timer (CallTimer::Clock::threadCpu);

        for (auto _ : state)
        {
            timer.time ([&]
            {
                for (auto& e : engines)
                {
                    // The lock is taken anew for each engine's call, and taking it counts toward
                    // the timed frame.
                    const juce::ScopedLock sl (curveComputationLock);
                    int numCurves = 0;
                    benchmark::DoNotOptimize (view.calculateCurves (numCurves, e->engine.get()));
                }
            });
        }

        std::printf ("figure performance_view_curves_ms %.3f ms\n", 1000.0 * timer.getShortest());
        std::fflush (stdout);
    }
}

BENCHMARK (performanceView)->Iterations (200)->Unit (benchmark::kMillisecond);
