/*
 * Times each processBlock call of the stereo counting effect and groups the calls into measurement
 * blocks that another thread can wait for. Both processBlock overloads run the arithmetic in work
 * between startCall and endCall, which add the call's time to the running block under the mutex.
 * The call that opens the next block publishes the finished block and wakes waitForNextBlock.
 * calibrateWork calls work directly, so its runs are not counted.
 */
#include "bench/CountingProcessor.h"

#include <chrono>

namespace
{
    double nowSeconds()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }
}

CountingProcessor::CountingProcessor (int callsPerMeasurementBlock)
    : PlainAudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      callsPerBlock (callsPerMeasurementBlock)
{
}

template <typename Sample>
void CountingProcessor::work (juce::AudioBuffer<Sample>& buffer) noexcept
{
    if (workIterations <= 0)
        return;

    double acc = 0.0;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // A dependent chain: neither vectorised nor folded, so the cost is linear in
            // workIterations.
            double y = (double) x[i];

            for (int k = 0; k < workIterations; ++k)
                y = y * 0.999 + 1.0e-3;

            acc += y;
        }
    }

    // Storing into the public sink keeps the loop's result observable.
    sink += acc;
}

void CountingProcessor::startCall()
{
    const auto now = nowSeconds();
    const std::lock_guard<std::mutex> lock (mutex);

    // With callsPerBlock 16, the calls counted 0, 16, 32 and so on open a block. Only the first
    // call after a reset has no earlier block to close, which is why calls > 1 is tested after the
    // increment.
    if (calls++ % callsPerBlock == 0)
    {
        if (calls > 1)
        {
            // The period runs from the start of the previous opening call to the start of this
            // one, while processing counts only the time spent inside calls.
            lastCompleted = { now - blockStart, processingInBlock };
            ++completedBlocks;
            blockStarted.notify_all();
        }

        blockStart = now;
        processingInBlock = 0.0;
    }

    callStart = now;
}

void CountingProcessor::endCall()
{
    const auto now = nowSeconds();
    const std::lock_guard<std::mutex> lock (mutex);
    processingInBlock += now - callStart;
}

void CountingProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    startCall();
    work (buffer);
    endCall();
}

void CountingProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    startCall();
    work (buffer);
    endCall();
}

int CountingProcessor::calibrateWork (int numSamples, double targetSeconds)
{
    juce::AudioBuffer<double> buffer (2, numSamples);
    buffer.clear();

    // Scaled from a short run, then corrected from a run near the target, since the cost
    // per iteration is not quite linear at small counts.
    int iterations = 16;

    for (int pass = 0; pass < 3; ++pass)
    {
        setWorkPerCall (iterations);
        double best = 1.0e9;

        for (int round = 0; round < 5; ++round)
        {
            const auto start = nowSeconds();
            work (buffer);
            best = juce::jmin (best, nowSeconds() - start);
        }

        // If 16 iterations took 0.1 ms against a 1 ms target, the next pass tries 160. jmax keeps
        // at least one iteration.
        iterations = juce::jmax (1, (int) ((double) iterations * targetSeconds / best));
    }

    setWorkPerCall (iterations);
    return iterations;
}

void CountingProcessor::resetCount()
{
    const std::lock_guard<std::mutex> lock (mutex);
    calls = 0;
    completedBlocks = 0;
}

CountingProcessor::BlockTiming CountingProcessor::waitForNextBlock()
{
    std::unique_lock<std::mutex> lock (mutex);
    // Aiming one past the current count means a block that finished before this call is not
    // returned; the predicate also absorbs spurious wake-ups.
    const auto target = completedBlocks + 1;

    if (! blockStarted.wait_for (lock, std::chrono::seconds (10), [&] { return completedBlocks >= target; }))
        return {};

    return lastCompleted;
}
