// hammerstein_view_analysis_ms: one timer tick of the Hammerstein view that finds a new
// capture on each of two live engines (slot 1: the reference Hammerstein system, slot 2: the
// cubic polynomial) and analyses both at K = 7 (copy of 524288 samples, deconvolution, seven
// windowed harmonic spectra), divided by two: the cost per engine.
// hammerstein_view_curves_ms: one calculateCurves at K = 7 for one engine (the render
// thread's work per frame and engine).
// Both are the shortest call in the calling thread's processor time.

#include "bench/CallTimer.h"
#include "tests/views/ReferenceEngine.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "context/UiContext.h"
#include "views/HammersteinAnalysisComponent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace
{
    bool waitForNewCaptures (const std::vector<AudioThread*>& engines, const std::vector<juce::int64>& seen)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;

        for (size_t i = 0; i < engines.size(); ++i)
            while (engines[i]->capturesCompleted.load() <= seen[i])
                if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (5) && juce::Time::getMillisecondCounterHiRes() > deadline)
                    return false;

        return true;
    }

    void hammersteinView (benchmark::State& state)
    {
        HammersteinAnalysisComponent view;
        view.setSize (1000, 750);
        view.orderSelector.setSelectedId (7, juce::dontSendNotification);

        ReferenceEngine first (KQ_URI_HAMMERSTEIN), second (KQ_URI_POLYNOMIAL);

        if (! first.isValid() || ! second.isValid() || ! first.startFor (view, 1) || ! second.startFor (view, 2))
        {
            state.SkipWithError ("the reference engines did not start");
            return;
        }

        const std::vector<AudioThread*> engines { first.engine.get(), second.engine.get() };
        std::vector<juce::int64> seen { -1, -1 };
        CallTimer tick (CallTimer::Clock::threadCpu), curves (CallTimer::Clock::threadCpu);
        double shortestTickOfTwo = std::numeric_limits<double>::infinity();
        int analysed = 0;

        for (auto _ : state)
        {
            // Wait outside the timing until both engines have published since the last tick.
            if (! waitForNewCaptures (engines, seen))
            {
                state.SkipWithError ("no new capture");
                return;
            }

            seen = { engines[0]->capturesCompleted.load(), engines[1]->capturesCompleted.load() };
            int count = 0;
            const auto seconds = tick.time ([&] { count = view.analyseNow(); });
            analysed += count;

            // Only ticks that analysed both engines count for the figure.
            if (count != 2)
                continue;

            shortestTickOfTwo = std::min (shortestTickOfTwo, seconds);

            for (int i = 0; i < 20; ++i)
                curves.time ([&]
                {
                    const juce::ScopedLock sl (curveComputationLock);
                    int numCurves = 0;
                    benchmark::DoNotOptimize (view.calculateCurves (numCurves, engines[0]));
                });
        }

        state.counters["analysed"] = analysed;
        std::printf ("figure hammerstein_view_analysis_ms %.2f ms\n", 1000.0 * shortestTickOfTwo / 2.0);
        std::printf ("figure hammerstein_view_curves_ms %.2f ms\n", 1000.0 * curves.getShortest());
        std::fflush (stdout);
    }
}

BENCHMARK (hammersteinView)->Iterations (8)->Unit (benchmark::kMillisecond);
