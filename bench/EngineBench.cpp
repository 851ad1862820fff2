// The measurement loop against the processor it drives:
//   engine_overhead              loop period at speed 4 / the same processBlock calls made
//                                directly, with a processor doing about 1 ms of work per call
//   passthrough_realtime_factor  seconds of audio per second of wall time through a
//                                pass-through processor (block 16384, 44100 Hz, speed 4)

#include "AudioThread.h"
#include "CountingProcessor.h"
#include "MinimumTimeReporter.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <memory>

namespace
{
    constexpr float sampleRate = 44100.0f;
    constexpr int blockSize = 16384;
    constexpr int subBlockSize = 1024;
    constexpr int callsPerBlock = blockSize / subBlockSize;
    constexpr int rounds = 3;

    /** Runs an AudioThread over the processor at speed 4 for as long as it lives. */
    struct RunningEngine
    {
        explicit RunningEngine (CountingProcessor& processor)
        {
            processor.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
            processor.resetCount();
            engine = std::make_shared<AudioThread> (&processor, sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
            engine->setAttackReleaseParameters (1.0f, 2.0f, 1.0f, -20.0f, 0.0f, -20.0f);
            engine->speed = 4;
            engine->startThread();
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

    void timeLoop (benchmark::State& state, CountingProcessor& processor)
    {
        RunningEngine running (processor);
        processor.waitForBlockPeriod (2);   // past start-up

        for (auto _ : state)
            state.SetIterationTime (processor.waitForBlockPeriod (1));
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

        for (auto _ : state)
            processOneBlockDirectly (working, block, midi);
    })->UseRealTime()->Iterations (20)->Unit (benchmark::kMillisecond);

    benchmark::RegisterBenchmark ("engine_loop_working", [&working] (benchmark::State& state)
    {
        timeLoop (state, working);
    })->UseManualTime()->Iterations (20)->Unit (benchmark::kMillisecond);

    benchmark::RegisterBenchmark ("engine_loop_passthrough", [&passThrough] (benchmark::State& state)
    {
        timeLoop (state, passThrough);
    })->UseManualTime()->Iterations (200)->Unit (benchmark::kMillisecond);

    MinimumTimeReporter reporter;

    for (int round = 0; round < rounds; ++round)
        benchmark::RunSpecifiedBenchmarks (&reporter);

    const auto blockSeconds = (double) blockSize / (double) sampleRate;

    std::printf ("ratio engine_overhead %.3f\n",
                 reporter.minimumRealSeconds ("engine_loop_working") / reporter.minimumRealSeconds ("processblock_direct"));
    std::printf ("figure passthrough_realtime_factor %.1f x\n",
                 blockSeconds / reporter.minimumRealSeconds ("engine_loop_passthrough"));

    benchmark::Shutdown();
    return 0;
}
