// The measurement loop against the processor it drives. Each figure comes from the
// shortest measurement block seen (loop periods read from the processor's side):
//   engine_overhead              loop period at speed 4 / the same processBlock calls made
//                                directly, with a processor doing about 1 ms of work per call
//   passthrough_realtime_factor  seconds of audio per second of wall time through a
//                                pass-through processor (block 16384, 44100 Hz, speed 4)

#include "engine/AudioThread.h"
#include "engine/EngineFactory.h"
#include "bench/CallTimer.h"
#include "bench/CountingProcessor.h"
#include "bench/MinimumTimeReporter.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
    constexpr float sampleRate = 44100.0f;
    constexpr int blockSize = 16384;
    constexpr int subBlockSize = 1024;
    constexpr int callsPerBlock = blockSize / subBlockSize;
    constexpr int rounds = 5;

    /** Runs an AudioThread over the processor at speed 4 for as long as it lives. */
    struct RunningEngine
    {
        explicit RunningEngine (CountingProcessor& processor)
        {
            processor.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
            processor.resetCount();
            engine = EngineFactory::create (processor, sampleRate, blockSize, nullptr, 4);
            engine->setAttackReleaseParameters (1.0f, 2.0f, 1.0f, -20.0f, 0.0f, -20.0f);
            EngineFactory::prepareAndStart (*engine);
        }

        ~RunningEngine()    { engine->stopThread (5000); }

        std::shared_ptr<AudioThread> engine;
    };

    // One measurement block's worth of processBlock calls, made the way the loop makes
    // them: 1024-sample views into one stereo block buffer.
    void processOneBlockDirectly (CountingProcessor& processor, juce::AudioBuffer<double>& block, juce::MidiBuffer& midi)
    {
        for (int start = 0; start < blockSize; start += subBlockSize)
        {
            juce::AudioBuffer<double> chunk (block.getArrayOfWritePointers(), block.getNumChannels(), start, subBlockSize);
            processor.processBlock (chunk, midi);
        }
    }

    // Per block, the time outside processBlock (signal generation, copies, capture, notch,
    // pacing) and the whole period; their shortest values over many blocks are what the
    // loop costs when nothing else on the machine interferes.
    void timeLoop (benchmark::State& state, CountingProcessor& processor)
    {
        RunningEngine running (processor);
        processor.waitForNextBlock();   // past start-up
        processor.waitForNextBlock();

        double shortestPeriod = 1.0e9, shortestOutside = 1.0e9;

        for (auto _ : state)
        {
            const auto block = processor.waitForNextBlock();
            shortestPeriod = std::min (shortestPeriod, block.period);
            shortestOutside = std::min (shortestOutside, block.period - block.processing);
            state.SetIterationTime (block.period);
        }

        state.counters["block_s"] = shortestPeriod;
        state.counters["outside_s"] = shortestOutside;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    CountingProcessor working (callsPerBlock), passThrough (callsPerBlock);
    working.calibrateWork (subBlockSize, 0.001);

    // Plans the transforms once, so that every engine made below gets them from wisdom.
    FixedLengthFFT warmUp;

    benchmark::RegisterBenchmark ("processblock_direct", [&working] (benchmark::State& state)
    {
        juce::AudioBuffer<double> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        CallTimer timer;

        for (auto _ : state)
            timer.time ([&] { processOneBlockDirectly (working, block, midi); });

        state.counters["block_s"] = timer.getShortest();
    })->UseRealTime()->Iterations (30)->Unit (benchmark::kMillisecond);

    benchmark::RegisterBenchmark ("engine_loop_working", [&working] (benchmark::State& state)
    {
        timeLoop (state, working);
    })->UseManualTime()->Iterations (30)->Unit (benchmark::kMillisecond);

    benchmark::RegisterBenchmark ("engine_loop_passthrough", [&passThrough] (benchmark::State& state)
    {
        timeLoop (state, passThrough);
    })->UseManualTime()->Iterations (200)->Unit (benchmark::kMillisecond);

    MinimumTimeReporter reporter;

    for (int round = 0; round < rounds; ++round)
        benchmark::RunSpecifiedBenchmarks (&reporter);

    const auto blockSeconds = (double) blockSize / (double) sampleRate;

    // The loop period of an undisturbed block is the bare processing plus the loop's own
    // time outside processBlock; taking the two shortest separately keeps a preempted
    // 17 ms stretch of processing from deciding the figure.
    const auto bare = reporter.minimumCounter ("processblock_direct", "block_s");
    std::printf ("ratio engine_overhead %.3f\n",
                 (bare + reporter.minimumCounter ("engine_loop_working", "outside_s")) / bare);
    std::printf ("figure passthrough_realtime_factor %.1f x\n",
                 blockSeconds / reporter.minimumCounter ("engine_loop_passthrough", "block_s"));

    benchmark::Shutdown();
    return 0;
}
