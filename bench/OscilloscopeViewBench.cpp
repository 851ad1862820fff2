// oscilloscope_first_frame_ms: one frame's curve computation of the oscilloscope in waveshape
// mode for three live sources (slot 1, slot 2, hardware path) at the largest quality, 65536
// samples per block, right after each engine published a new block: three calculateCurves,
// two transfer curves each. All sources play the shared test sine, so its order is sorted
// once and found again for the other five curves.
// oscilloscope_first_frame_distinct_ms: the same with a different sine in each engine, so
// that each source's input is sorted (its second channel still finds the first's order).
// oscilloscope_cached_frame_ms: the three calls for the frames that follow until the engines
// publish again, which reuse the curves.
// Both run on the render thread under the message-manager lock, so they are GUI latency. The
// figures are the shortest frame in the thread's processor time; the engines are stopped
// once they have published, so that they do not compete for the cores.
#include "bench/CallTimer.h"
#include "tests/views/ReferenceEngine.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "context/UiContext.h"
#include "views/OscilloscopeComponent.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>

namespace
{
    struct OscilloscopeFigures
    {
        double firstFrame = std::numeric_limits<double>::infinity();
        double firstFrameDistinct = std::numeric_limits<double>::infinity();
        double cachedFrame = std::numeric_limits<double>::infinity();

        ~OscilloscopeFigures()
        {
            if (firstFrame < std::numeric_limits<double>::infinity())
                std::printf ("figure oscilloscope_first_frame_ms %.3f ms\nfigure oscilloscope_cached_frame_ms %.4f ms\n",
                             1000.0 * firstFrame, 1000.0 * cachedFrame);

            if (firstFrameDistinct < std::numeric_limits<double>::infinity())
                std::printf ("figure oscilloscope_first_frame_distinct_ms %.3f ms\n", 1000.0 * firstFrameDistinct);
        }
    } figures;

    void oscilloscopeWaveshapeFrame (benchmark::State& state)
    {
        const bool distinct = state.range (0) != 0;
        OscilloscopeComponent view;
        view.setSize (1000, 700);
        view.modeSwitch->setToggleState (true, juce::sendNotificationSync);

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

        if (distinct)
        {
            for (size_t i = 0; i < engines.size(); ++i)
            {
                auto& engine = *engines[i]->engine;
                const auto before = engine.blocksProcessed.load();
                engine.numOfSinePeriods = 1000 + 7 * (int) i;
                engine.updateNotchFilter();

                while (engine.blocksProcessed.load() < before + 3)
                    juce::Thread::yield();
            }
        }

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

        CallTimer first (CallTimer::Clock::threadCpu), cached (CallTimer::Clock::threadCpu);

        for (auto _ : state)
        {
            // Stands for the block each engine publishes next: the view must sort again.
            for (auto& e : engines)
                ++e->engine->blocksProcessed;

            first.time (frame);
            cached.time (frame);
        }

        auto& firstFigure = distinct ? figures.firstFrameDistinct : figures.firstFrame;
        firstFigure = std::min (firstFigure, first.getShortest());
        figures.cachedFrame = std::min (figures.cachedFrame, cached.getShortest());
        state.counters["first_frame_s"] = first.getShortest();
        state.counters["cached_frame_s"] = cached.getShortest();
        engines.clear();
    }
}

BENCHMARK (oscilloscopeWaveshapeFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (200);
