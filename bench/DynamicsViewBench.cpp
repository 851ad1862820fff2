// dynamics_attack_release_frame_ms: one frame's curve computation of the dynamics view in
// Att/Rel mode for three live sources (slot 1, slot 2, hardware path) with engines at the
// largest quality (65536) and the default bursts (1, 2, 1 s at 44.1 kHz: 176400 points per
// channel, two channels per source).
// The engine has just written a block into each ring: all curves are computed afresh.
// dynamics_attack_release_cached_frame_ms: the frames that follow until the engines write
// again, which reuse the curves.
// dynamics_ramp_frame_ms: one frame in Ramp mode (101 levels).
// Both run on the render thread under the message-manager lock, so they are GUI latency. The
// figures are the shortest frame in the thread's processor time, with the engines stopped
// once they have run, so that they do not compete for the cores.
#include "bench/CallTimer.h"
#include "tests/views/ReferenceEngine.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "context/UiContext.h"
#include "views/DynamicsComponent.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>

namespace
{
    struct DynamicsFigures
    {
        double frame[2] = { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() };
        double cachedBurstFrame = std::numeric_limits<double>::infinity();

        ~DynamicsFigures()
        {
            if (frame[0] < std::numeric_limits<double>::infinity())
                std::printf ("figure dynamics_ramp_frame_ms %.4f ms\n", 1000.0 * frame[0]);

            if (frame[1] < std::numeric_limits<double>::infinity())
                std::printf ("figure dynamics_attack_release_frame_ms %.3f ms\nfigure dynamics_attack_release_cached_frame_ms %.4f ms\n",
                             1000.0 * frame[1], 1000.0 * cachedBurstFrame);
        }
    } figures;

    void dynamicsFrame (benchmark::State& state)
    {
        const bool bursts = state.range (0) != 0;
        DynamicsComponent view;
        view.setSize (1000, 700);

        std::vector<std::unique_ptr<ReferenceEngine>> engines;
        const char* uris[] = { KQ_URI_TANH, KQ_URI_GAIN, KQ_URI_HAMMERSTEIN };

        for (int slot = 1; slot <= 3; ++slot)
        {
            engines.push_back (std::make_unique<ReferenceEngine> (uris[slot - 1], 0.0, 44100.0f, 65536));

            if (! engines.back()->isValid() || ! engines.back()->startFor (view, slot))
            {
                state.SkipWithError ("no reference engine");
                return;
            }
        }

        if (bursts)
            view.modeSwitch->setToggleState (true, juce::sendNotificationSync);

        for (auto& e : engines)
            e->engine->stopThread (5000);

        auto frame = [&]
        {
            const juce::ScopedLock sl (curveComputationLock);

            for (auto& e : engines)
            {
                int numCurves = 0;
                benchmark::DoNotOptimize (view.calculateCurves (numCurves, e->engine.get()).data());
            }
        };

        CallTimer timer (CallTimer::Clock::threadCpu), cached (CallTimer::Clock::threadCpu);

        for (auto _ : state)
        {
            // Stands for the block each engine writes next.
            for (auto& e : engines)
                ++e->engine->blocksProcessed;

            timer.time (frame);
            cached.time (frame);
        }

        figures.frame[bursts ? 1 : 0] = std::min (figures.frame[bursts ? 1 : 0], timer.getShortest());

        if (bursts)
            figures.cachedBurstFrame = std::min (figures.cachedBurstFrame, cached.getShortest());
        state.counters["frame_s"] = timer.getShortest();
        engines.clear();
    }
}

BENCHMARK (dynamicsFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (100);
