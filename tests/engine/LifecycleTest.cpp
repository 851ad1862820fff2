// Stop/change/restart semantics, change messages, the performance mode and the hardware
// processor's contract with the engine.

#include "tests/engine/EngineTestSupport.h"

#include "engine/HardwareCallbackProcessor.h"

#include <thread>

namespace
{
    /** Starts the engine with no block limit and waits until it has processed a block. */
    void startAndWaitForABlock (AudioThread& engine, TestProcessor& processor)
    {
        processor.stopAfterSamples (nullptr, -1);
        ASSERT_TRUE (engine.startThread());

        while (processor.samplesProcessed.load() < engine.blockSize)
            juce::Thread::sleep (1);
    }
}

TEST (Lifecycle, SameSignalTypeWhileRunningChangesNothing)
{
    PassThroughProcessor processor (2, 2);
    auto engine = makeEngine (processor);
    engine->speed = 1;   // paced in real time: a burst cycle lasts seconds, however fast the machine
    engine->applyAnalysisMode (3, 7);
    ChangeCounter changes (*engine);
    startAndWaitForABlock (*engine, processor);

    engine->setSignalType (7);
    engine->applyAnalysisMode (3, 7);
    engine->stopThread (5000);

    // No change message, and no restart: a restart would have reset the burst time base,
    // which otherwise counts every sample since the start (fewer than one cycle here).
    EXPECT_EQ (changes.delivered(), 0);
    ASSERT_LT (processor.samplesProcessed.load(), 6 * 44100);
    EXPECT_EQ (engine->sampleCounter.load(), processor.samplesProcessed.load());
}

TEST (Lifecycle, NewSignalTypeWhileRunningRestartsTheLoopAndTellsTheListeners)
{
    PassThroughProcessor processor (2, 2);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    ChangeCounter changes (*engine);
    startAndWaitForABlock (*engine, processor);

    engine->setSignalType (4);

    EXPECT_EQ (engine->getSignalType(), 4);
    EXPECT_TRUE (engine->isThreadRunning());
    EXPECT_EQ (changes.delivered(), 1);
    EXPECT_FALSE (engine->frequencyTableRebuilding.load());
    EXPECT_GT (engine->sweepFrequencies.size(), 50);
    engine->stopThread (5000);
}

TEST (Lifecycle, ModeChangeOnAStoppedEngineIsStoredWithoutStartingIt)
{
    PassThroughProcessor processor (2, 2);
    auto engine = makeEngine (processor);
    ChangeCounter changes (*engine);

    engine->applyAnalysisMode (3, 6);

    EXPECT_EQ (engine->getAnalysisMode(), 3);
    EXPECT_EQ (engine->getSignalType(), 6);
    EXPECT_FALSE (engine->isThreadRunning());
    EXPECT_GE (changes.delivered(), 1);
}

TEST (Lifecycle, ModeChangeWhileRunningRestartsInTheNewMode)
{
    PassThroughProcessor processor (2, 2);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (0, 0);
    startAndWaitForABlock (*engine, processor);

    engine->applyAnalysisMode (1, 2);
    EXPECT_TRUE (engine->isThreadRunning());
    EXPECT_EQ (engine->getAnalysisMode(), 1);

    const auto processed = processor.samplesProcessed.load();

    while (processor.samplesProcessed.load() < processed + 2 * engine->blockSize)
        juce::Thread::sleep (1);

    engine->stopThread (5000);

    // The sine of the harmonic mode, not the impulse of the linear one.
    EXPECT_NEAR (engine->outputLeft[100], std::sin (2.0 * juce::MathConstants<double>::pi * 371.0 * 100 / 16384), 1.0e-6);
}

TEST (Lifecycle, ResizingCallsStopAndRestartARunningEngine)
{
    PassThroughProcessor processor (2, 2);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (3, 7);
    startAndWaitForABlock (*engine, processor);

    engine->setAttackReleaseParameters (0.5f, 0.5f, 0.5f, -10.0f, 0.0f, -10.0f);
    EXPECT_TRUE (engine->isThreadRunning());
    EXPECT_EQ (engine->attackReleaseBuffer.getNumSamples(), (int) (3.5f / (1.0 / 44100.0f)));

    engine->setDynamicResponseRange (-50.0f, -10.0f, 10.0f);
    EXPECT_TRUE (engine->isThreadRunning());
    EXPECT_EQ (engine->dynamicResponseSteps.load(), 5);
    EXPECT_EQ (engine->dynamicResponseLeft.size(), 5u);
    engine->stopThread (5000);
}

TEST (Lifecycle, ThreadIsNamedAfterItsProcessor)
{
    PassThroughProcessor processor (2, 2);
    AudioThread engine (&processor, 44100.0f, 16384);
    EXPECT_EQ (engine.getThreadName(), juce::String ("QUIB Audio Thread Test"));
}

//==============================================================================
TEST (Performance, TwoHundredGrowingBuffersAreTimed)
{
    for (bool useDouble : { false, true })
    {
        PassThroughProcessor processor (2, 2, useDouble);
        auto engine = makeEngine (processor);
        engine->applyAnalysisMode (4, 0);

        processor.stopAfterCalls (engine.get(), 200);
        ASSERT_TRUE (engine->startThread());
        ASSERT_TRUE (engine->waitForThreadToExit (60000));

        // One call per buffer of 81, 162 … 16200 samples, the whole series.
        EXPECT_EQ (processor.calls.load(), 200);
        EXPECT_EQ (processor.samplesProcessed.load(), (juce::int64) 81 * 200 * 201 / 2);

        for (int i = 0; i < 200; ++i)
            ASSERT_GT (engine->performanceTimes[i], 0.0) << i;
    }
}

TEST (Performance, EvenACallThatDoesNothingReadsAboveZero)
{
    // A processBlock that returns at once takes far less than a microsecond; the series is
    // drawn on a logarithmic axis, where a 0 has no place.
    for (bool useDouble : { false, true })
    {
        EmptyProcessor processor (2, useDouble);
        auto engine = makeEngine (processor);
        engine->applyAnalysisMode (4, 0);

        processor.stopAfterCalls (engine.get(), 200);
        ASSERT_TRUE (engine->startThread());
        ASSERT_TRUE (engine->waitForThreadToExit (60000));
        ASSERT_EQ (processor.calls.load(), 200);

        for (int i = 0; i < 200; ++i)
            ASSERT_GT (engine->performanceTimes[i], 0.0) << i << (useDouble ? " double" : " float");
    }
}

TEST (Performance, TimesAreWrittenUnderTheResultLockInBothPrecisions)
{
    // The first timed call waits inside processBlock until the test holds resultLock. The
    // engine may then finish that call but must not store its time while the lock is held:
    // the array stays as the reader found it, and no further call starts.
    struct FirstCallWaits : public EmptyProcessor
    {
        using EmptyProcessor::EmptyProcessor;

        void beforeProcessing (juce::int64 callIndex) override
        {
            if (callIndex != 0)
                return;

            inFirstCall = true;

            while (! lockTaken.load())
                juce::Thread::yield();
        }

        std::atomic<bool> inFirstCall { false }, lockTaken { false };
    };

    for (bool useDouble : { false, true })
    {
        const char* precision = useDouble ? "double" : "float";
        FirstCallWaits processor (2, useDouble);
        auto engine = makeEngine (processor);
        engine->applyAnalysisMode (4, 0);

        for (auto& time : engine->performanceTimes)
            time = -1.0;

        processor.stopAfterCalls (engine.get(), 200);
        ASSERT_TRUE (engine->startThread());

        while (! processor.inFirstCall.load())
            juce::Thread::yield();

        {
            const juce::ScopedLock sl (engine->resultLock);
            processor.lockTaken = true;

            while (processor.calls.load() < 1)
                juce::Thread::yield();

            // A writer that ignores the lock carries on through the series; give it every
            // chance to show itself (one that takes the lock stays after its first call).
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + 500.0;

            while (processor.calls.load() < 3 && juce::Time::getMillisecondCounterHiRes() < deadline)
                juce::Thread::yield();

            EXPECT_EQ (processor.calls.load(), 1) << precision;

            for (int i = 0; i < 200; ++i)
                ASSERT_EQ (engine->performanceTimes[i], -1.0) << i << " " << precision;
        }

        ASSERT_TRUE (engine->waitForThreadToExit (60000));
        ASSERT_EQ (processor.calls.load(), 200) << precision;

        for (int i = 0; i < 200; ++i)
            ASSERT_GT (engine->performanceTimes[i], 0.0) << i << " " << precision;
    }
}

//==============================================================================
TEST (Hardware, EngineRecognisesTheProcessorAndDrivesItOnlyWhileRunning)
{
    juce::AudioDeviceManager devices;
    HardwareCallbackProcessor hardware (&devices);
    EXPECT_EQ (hardware.getName(), juce::String ("HardwareCallback"));
    EXPECT_TRUE (hardware.stopped.load());

    auto engine = std::make_shared<AudioThread> (&hardware, 44100.0f, 16384);
    hardware.setRateAndBufferSizeDetails (44100.0, 16384);
    hardware.prepareToPlay (44100.0, 16384);
    engine->applyAnalysisMode (1, 2);
    ASSERT_TRUE (engine->startThread());

    while (hardware.stopped.load())
        juce::Thread::sleep (1);

    engine->stopThread (5000);
    EXPECT_TRUE (hardware.stopped.load());

    // No device ran: nothing was played or recorded, the path returned silence.
    EXPECT_LT (engine->getGainAtTestFrequency (0), -200.0);
}

TEST (Hardware, LatencyRequestIsRefusedWhileNothingRuns)
{
    juce::AudioDeviceManager devices;

    for (bool withManager : { false, true })
    {
        HardwareCallbackProcessor hardware (withManager ? &devices : nullptr);

        // Stopped: refused at once.
        EXPECT_FALSE (hardware.measureLatency (100000));
        EXPECT_FALSE (hardware.measureLatencyRequest.load());

        // Driven by an engine, but the device does not call back: refused too.
        hardware.stopped = false;
        EXPECT_FALSE (hardware.measureLatency (100000));
        EXPECT_FALSE (hardware.measureLatencyRequest.load());
    }
}

TEST (Hardware, LatencyWaitEndsWhenTheDeviceGivesUpOrTimesOut)
{
    juce::AudioDeviceManager devices;
    HardwareCallbackProcessor hardware (&devices);
    hardware.stopped = false;
    hardware.setLatencySamples (123);
    hardware.audioDeviceAboutToStart (nullptr);

    // A device that never calls back: the time-out ends the wait and clears the request.
    EXPECT_FALSE (hardware.measureLatency (20));
    EXPECT_FALSE (hardware.measureLatencyRequest.load());

    // A device that calls back: the processor cannot measure yet and gives up.
    std::atomic<bool> running { true };
    std::thread device ([&]
    {
        float left[64] {}, right[64] {};
        float* outputs[] { left, right };
        const float* inputs[] { left, right };

        while (running.load())
        {
            hardware.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, 64, {});
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    EXPECT_FALSE (hardware.measureLatency (100000));
    EXPECT_FALSE (hardware.measureLatencyRequest.load());
    EXPECT_EQ (hardware.getLatencySamples(), 123);

    running = false;
    device.join();
    hardware.audioDeviceStopped();
    EXPECT_FALSE (hardware.isDeviceRunning());
}
