#pragma once

#include <gtest/gtest.h>
#include <cmath>
#include <memory>

#include "engine/EngineFactory.h"
#include "tests/engine/TestProcessors.h"

/** Makes an engine the way its owner does: through the factory at the fastest pace, then
    prepares the processor. */
inline std::shared_ptr<AudioThread> makeEngine (TestProcessor& processor, float sampleRate = 44100.0f,
                                                int blockSize = 16384, const juce::PropertySet* settings = nullptr)
{
    auto engine = EngineFactory::create (processor, sampleRate, blockSize, settings, 4);
    processor.prepareFor (sampleRate, blockSize);
    return engine;
}

/** Starts the engine in its current mode and lets it run exactly this many blocks. */
inline bool runBlocks (AudioThread& engine, TestProcessor& processor, int blocks)
{
    processor.stopAfterSamples (&engine, (juce::int64) blocks * engine.blockSize);

    if (! engine.startThread())
        return false;

    return engine.waitForThreadToExit (120000);
}

/** Magnitude of bin k (1 ≤ k < N/2) in the real-FFT layout. */
inline double binMagnitude (const double* spectrum, int blockSize, int k)
{
    return std::hypot (spectrum[k], spectrum[blockSize / 2 + k]);
}

inline double toDb (double x)   { return 20.0 * std::log10 (x); }

/** Counts the change messages an engine delivers when asked to dispatch them. */
struct ChangeCounter : public juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b)   { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override                                              { broadcaster.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override         { ++count; }

    int delivered()
    {
        broadcaster.dispatchPendingMessages();
        return count;
    }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};
