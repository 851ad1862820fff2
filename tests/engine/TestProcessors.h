#pragma once

#include "tests/engine/TestProcessorBase.h"
#include <atomic>
#include <cmath>
#include <vector>

/**
    Small processors with known responses for the engine tests.

    Each one handles both precisions through one per-frame function, counts the samples
    it has processed, and can make its engine thread exit after a whole number of blocks
    (the loop then finishes that block, bookkeeping included, and returns), which makes
    every test run a known number of blocks without any timing.
*/
class TestProcessor : public TestProcessorBase
{
public:
    TestProcessor (int inputs, int outputs, bool useDoublePrecision = false)
        : TestProcessorBase (makeBuses (inputs, outputs)),
          wantsDouble (useDoublePrecision)
    {
    }

    /** What the engine's creator does before starting it. */
    void prepareFor (double sampleRate, int blockSize)
    {
        if (wantsDouble)
            setProcessingPrecision (doublePrecision);

        setRateAndBufferSizeDetails (sampleRate, blockSize);
        prepareToPlay (sampleRate, blockSize);
    }

    /** The thread is asked to exit once this many samples (or calls, for the performance
        mode) have been processed. */
    void stopAfterSamples (juce::Thread* thread, juce::int64 samples)
    {
        samplesProcessed = 0;
        calls = 0;
        stopAtSamples = samples;
        stopAtCalls = -1;
        threadToStop = thread;
    }

    void stopAfterCalls (juce::Thread* thread, juce::int64 numCalls)
    {
        samplesProcessed = 0;
        calls = 0;
        stopAtSamples = -1;
        stopAtCalls = numCalls;
        threadToStop = thread;
    }

    /** Processes one frame of channel values in place (numChannels = buffer channels). */
    virtual void processFrame (double* frame, int numChannels) { juce::ignoreUnused (frame, numChannels); }

    /** Called at the start of every processBlock, on the engine thread. */
    virtual void beforeProcessing (juce::int64 callIndex) { juce::ignoreUnused (callIndex); }

    //==============================================================================
    const juce::String getName() const override     { return "Test"; }
    void prepareToPlay (double, int) override       {}
    bool supportsDoublePrecisionProcessing() const override { return wantsDouble; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override   { processAny (buffer); }
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) override  { processAny (buffer); }

    std::atomic<juce::int64> samplesProcessed { 0 }, calls { 0 };

protected:
    /** False: processBlock leaves the buffer as it is and only counts. */
    bool frameByFrame = true;

private:
    template <typename Sample>
    void processAny (juce::AudioBuffer<Sample>& buffer)
    {
        beforeProcessing (calls.load());

        const int numChannels = juce::jmin (buffer.getNumChannels(), 8);
        double frame[8];

        for (int n = 0; frameByFrame && n < buffer.getNumSamples(); ++n)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                frame[ch] = (double) buffer.getSample (ch, n);

            processFrame (frame, numChannels);

            for (int ch = 0; ch < numChannels; ++ch)
                buffer.setSample (ch, n, (Sample) frame[ch]);
        }

        samplesProcessed += buffer.getNumSamples();
        ++calls;

        if (threadToStop != nullptr
            && ((stopAtSamples >= 0 && samplesProcessed.load() >= stopAtSamples)
                || (stopAtCalls >= 0 && calls.load() >= stopAtCalls)))
            threadToStop->signalThreadShouldExit();
    }

    const bool wantsDouble;
    juce::Thread* threadToStop = nullptr;
    juce::int64 stopAtSamples = -1, stopAtCalls = -1;
};

//==============================================================================
/** y = x, without touching the buffer: a processBlock that costs next to nothing. */
class EmptyProcessor : public TestProcessor
{
public:
    EmptyProcessor (int channels, bool useDoublePrecision)
        : TestProcessor (channels, channels, useDoublePrecision)
    {
        frameByFrame = false;
    }
};

/** y = x. */
class PassThroughProcessor : public TestProcessor
{
public:
    using TestProcessor::TestProcessor;
};

/** y = g · x on every channel. */
class GainProcessor : public TestProcessor
{
public:
    GainProcessor (double gainToUse, int channels = 2, bool useDouble = false)
        : TestProcessor (channels, channels, useDouble), gain (gainToUse) {}

    void processFrame (double* frame, int numChannels) override
    {
        for (int ch = 0; ch < numChannels; ++ch)
            frame[ch] *= gain.load();
    }

    std::atomic<double> gain;
};

/** y = x + a·x² + b·x³ on every channel. */
class PolynomialProcessor : public TestProcessor
{
public:
    PolynomialProcessor (double quadratic, double cubic, int channels = 2, bool useDouble = false)
        : TestProcessor (channels, channels, useDouble), a (quadratic), b (cubic) {}

    void processFrame (double* frame, int numChannels) override
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const double x = frame[ch];
            frame[ch] = x + a.load() * x * x + b.load() * x * x * x;
        }
    }

    std::atomic<double> a, b;
};

/** y = tanh (x) on every channel. */
class TanhProcessor : public TestProcessor
{
public:
    explicit TanhProcessor (int channels = 2, bool useDouble = false)
        : TestProcessor (channels, channels, useDouble) {}

    void processFrame (double* frame, int numChannels) override
    {
        for (int ch = 0; ch < numChannels; ++ch)
            frame[ch] = std::tanh (frame[ch]);
    }
};

/** A pure delay of D samples that reports D as its latency. */
class DelayProcessor : public TestProcessor
{
public:
    DelayProcessor (int delaySamples, int channels = 2, bool useDouble = false)
        : TestProcessor (channels, channels, useDouble),
          delay (delaySamples),
          lines ((size_t) channels, std::vector<double> ((size_t) delaySamples + 1, 0.0))
    {
        setLatencySamples (delaySamples);
    }

    void processFrame (double* frame, int numChannels) override
    {
        for (int ch = 0; ch < numChannels && ch < (int) lines.size(); ++ch)
        {
            auto& line = lines[(size_t) ch];
            line[(size_t) pos] = frame[ch];
            frame[ch] = line[(size_t) ((pos + 1) % (delay + 1))];
        }

        pos = (pos + 1) % (delay + 1);
    }

private:
    const int delay;
    int pos = 0;
    std::vector<std::vector<double>> lines;
};

/** Stereo; the right output gets c times the left input added: y0 = x0, y1 = x1 + c·x0. */
class CrossFeedProcessor : public TestProcessor
{
public:
    explicit CrossFeedProcessor (double feed) : TestProcessor (2, 2), c (feed) {}

    void processFrame (double* frame, int numChannels) override
    {
        if (numChannels > 1)
            frame[1] += c * frame[0];
    }

    const double c;
};

/** No input bus; writes a constant to every output. */
class GeneratorProcessor : public TestProcessor
{
public:
    explicit GeneratorProcessor (double valueToWrite, bool useDouble = false)
        : TestProcessor (0, 2, useDouble), value (valueToWrite) {}

    void processFrame (double* frame, int numChannels) override
    {
        for (int ch = 0; ch < numChannels; ++ch)
            frame[ch] = value;
    }

    const double value;
};

/** One input, two outputs: y0 = x0, y1 = a constant. */
class MonoToStereoProcessor : public TestProcessor
{
public:
    explicit MonoToStereoProcessor (bool useDouble = false) : TestProcessor (1, 2, useDouble) {}

    void processFrame (double* frame, int numChannels) override
    {
        if (numChannels > 1)
            frame[1] = 0.75;
    }
};
