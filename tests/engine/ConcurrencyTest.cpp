// One thread reconfigures a running engine in every way the views do while another reads
// its results under the engine's locks. Meant to be run under ThreadSanitizer as well.

#include "tests/engine/EngineTestSupport.h"

#include <thread>

// Applies 60 random reconfigurations to the running engine from the main thread while a second
// thread keeps reading results. The test passes when the engine thread stops and the reader has
// completed at least one pass.
TEST (Concurrency, ReconfiguringWhileReadingResultsIsRaceFree)
{
    PolynomialProcessor processor (0.05, 0.1, 2, false);
    auto engine = makeEngine (processor);
    engine->setAttackReleaseParameters (0.1f, 0.1f, 0.1f, -20.0f, 0.0f, -20.0f);
    engine->setHammersteinSweep (0.5, 20.0, 20000.0);
    engine->applyAnalysisMode (1, 2);
    processor.stopAfterSamples (nullptr, -1);
    ASSERT_TRUE (engine->startThread());

    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };

    // The reader takes resultLock and signalLock in separate scopes, so it never holds both at
    // once.
    std::thread reader ([&]
    {
        double sink = 0.0;

        while (! done.load())
        {
            {
                const juce::ScopedLock sl (engine->resultLock);
                sink += engine->getOutputSpectrum (0)[371] + engine->getOutputSpectrum (1)[8192 + 371];
                sink += engine->getResidualSpectrum (0)[100];
                sink += engine->outputLeft[5] + engine->residualRight[7];
                sink += engine->dynamicResponseLeft.empty() ? 0.0 : engine->dynamicResponseLeft.front();
                sink += engine->performanceTimes[0] + engine->performanceTimes[199];
            }

            {
                const juce::ScopedLock sl (engine->signalLock);
                sink += engine->inputCopy.getNumChannels() > 0 ? engine->inputCopy.getSample (0, 3) : 0.0;
                sink += engine->attackReleaseBuffer.getSample (0, engine->attackReleaseWritePos);
            }

            // These getters are called with neither lock held.
            sink += engine->getThd() + engine->getThdN() + engine->getGainAtTestFrequency (1);
            sink += engine->getTestBin();
            ++reads;
        }

        // Storing the sum into a volatile keeps the compiler from discarding the reads above as
        // unused.
        static volatile double keep;
        keep = sink;
    });

    juce::Random random (42);
    // The ten (mode, type) pairs match random.nextInt (10) below, which picks index 0 to 9.
    const std::pair<int, int> modes[] { { 0, 0 }, { 0, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 }, { 1, 5 },
                                        { 2, 0 }, { 3, 6 }, { 3, 7 }, { 4, 0 } };

    for (int i = 0; i < 60; ++i)
    {
        // nextInt (6) gives 0 to 5. Cases 0 and 1 both change the mode, so mode changes come about
        // twice as often as the others, and 5 falls to default.
        switch (random.nextInt (6))
        {
            case 0:
            case 1:
            {
                const auto mode = modes[random.nextInt (10)];
                engine->applyAnalysisMode (mode.first, mode.second);
                break;
            }
            case 2:
                // This yields signal types 2 to 7.
                engine->setSignalType (2 + random.nextInt (6));
                break;
            case 3:
                engine->numOfSinePeriods = 100 + random.nextInt (500);
                engine->updateNotchFilter();
                engine->harmonicAmplitude = 0.1 + random.nextDouble();
                break;
            case 4:
            {
                // The flip is a separate load and store, made under the same lock the reader takes
                // for its results.
                const juce::ScopedLock sl (engine->resultLock);
                engine->midSide = ! engine->midSide.load();
                break;
            }
            default:
                engine->setDynamicResponseRange (-60.0f + (float) random.nextInt (20), 0.0f, 1.0f + (float) random.nextInt (4));
                engine->setAttackReleaseParameters (0.1f, 0.05f + 0.1f * random.nextFloat(), 0.1f, -20.0f, 0.0f, -20.0f);
                engine->holdLength = random.nextInt (4);
                break;
        }

        // Let the loop run a few blocks in each configuration.
        const auto processed = processor.samplesProcessed.load();

        // Waits for two blocks' worth of samples in each configuration. Mode 4 is not waited on by
        // sample count; it gets a fixed 20 ms sleep instead.
        while (processor.samplesProcessed.load() < processed + 2 * engine->blockSize && engine->getAnalysisMode() != 4)
            juce::Thread::sleep (1);

        if (engine->getAnalysisMode() == 4)
            juce::Thread::sleep (20);
    }

    // The reader is joined before the engine is stopped, so every read overlaps a running engine.
    done = true;
    reader.join();
    engine->stopThread (5000);

    EXPECT_FALSE (engine->isThreadRunning());
    EXPECT_GT (reads.load(), 0);
}
