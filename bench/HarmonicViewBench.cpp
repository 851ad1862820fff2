// Cost of one harmonic-view frame's curves: calculateCurves for three live sources (slot 1,
// slot 2, hardware path) at the largest block (65536), for the sine spectrum and for the
// stepped THD sweep. The render thread runs it under the message-manager lock, so it is GUI
// latency. The figure is the shortest frame of the run (see CallTimer).
#include <benchmark/benchmark.h>
#include <cstdio>

#include "bench/CallTimer.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/views/ReferenceEngine.h"
#include "context/UiContext.h"
#include "views/HarmonicAnalysisComponent.h"

namespace
{
    struct ThreeSources
    {
        ThreeSources()
        {
            view.setSize (1000, 700);
            const char* uris[] = { KQ_URI_TANH, KQ_URI_GAIN, KQ_URI_THRU };

            for (int slot = 1; slot <= 3; ++slot)
            {
                engines.push_back (std::make_unique<ReferenceEngine> (uris[slot - 1], 0.0, 44100.0f, 65536));
                auto& e = *engines.back();

                if (! e.isValid() || ! e.startFor (view, slot))
                    error = "engine " + std::to_string (slot) + ": " + e.error.toStdString();
                else
                    e.engine->speed = 1;   // realtime: leave the cores to the frames timed
            }
        }

        ~ThreeSources()
        {
            view.setFirstSlotThread (nullptr);
            view.setSecondSlotThread (nullptr);
            view.setHardwareThread (nullptr);
            engines.clear();
        }

        /** One frame: the curves of every live source, as the renderer asks for them. With
            `newBlocks`, as the frame after every engine published a block (the view keeps a
            spectrum until the engine's block count moves on). */
        int frame (bool newBlocks)
        {
            int total = 0;
            const juce::ScopedLock sl (curveComputationLock);

            for (auto& e : engines)
            {
                if (newBlocks)
                    e->engine->blocksProcessed.fetch_add (1);

                int numCurves = 0;
                auto& curves = view.calculateCurves (numCurves, e->engine.get());
                total += numCurves > 0 ? (int) curves[0].size() : 0;
            }

            return total;
        }

        HarmonicAnalysisComponent view;
        std::vector<std::unique_ptr<ReferenceEngine>> engines;
        std::string error;
    };

    void run (benchmark::State& state, bool stepped, bool newBlocks, const char* figure)
    {
        ThreeSources sources;

        if (! sources.error.empty())
        {
            state.SkipWithError (sources.error.c_str());
            return;
        }

        if (stepped)
            sources.view.sweepSwitch->setToggleState (true, juce::sendNotificationSync);

        // The render thread's processor time: on a machine shared with other jobs, wall time
        // would count the time others ran.
        CallTimer timer (CallTimer::Clock::threadCpu);
        int points = 0;

        for (auto _ : state)
            timer.time ([&] { points = sources.frame (newBlocks); });

        benchmark::DoNotOptimize (points);
        state.counters["frame_ms"] = 1000.0 * timer.getShortest();
        std::printf ("figure %s %.2f ms\n", figure, 1000.0 * timer.getShortest());
    }

    void harmonicViewSine (benchmark::State& state)           { run (state, false, true, "harmonic_view_sine_65536_ms"); }
    void harmonicViewSineSameBlock (benchmark::State& state)  { run (state, false, false, "harmonic_view_sine_65536_same_block_ms"); }
    void harmonicViewStepped (benchmark::State& state)        { run (state, true, true, "harmonic_view_stepped_65536_ms"); }
}

BENCHMARK (harmonicViewSine)->Iterations (200)->Unit (benchmark::kMillisecond);
BENCHMARK (harmonicViewSineSameBlock)->Iterations (200)->Unit (benchmark::kMillisecond);
BENCHMARK (harmonicViewStepped)->Iterations (200)->Unit (benchmark::kMillisecond);
