#pragma once

#include "engine/AudioThread.h"
#include "engine/EngineSettings.h"

#include <memory>

/**
    How every measurement engine is made, in the program, the measurer, the tests and the
    benchmarks alike: construct it over the processor with the stored settings, give it the
    burst parameters and speed of EngineSettings; then (after the creator has connected it to
    whatever watches it) prepare the processor and start the thread; then the mode.
*/
struct EngineFactory
{
    /** A new engine over the processor (not owned), not started. `properties` is the stored
        settings set (null: the defaults); `speed` replaces the stored pace when given. */
    static std::shared_ptr<AudioThread> create (juce::AudioProcessor& processor, float sampleRate, int blockSize,
                                                const juce::PropertySet* properties = nullptr, int speed = 0);

    /** Prepares the engine's processor for its rate and block size (and takes a VST2
        plug-in's latency as it stands once it runs, see Vst2Latency). A processor that may
        already be prepared (the hardware path) is released first. */
    static void prepare (AudioThread& engine, bool releaseFirst = false);

    /** prepare(), then starts the thread. */
    static void prepareAndStart (AudioThread& engine, bool releaseFirst = false);

    /** Sets the L/R (false) or M/S (true) capture, under the engine's resultLock. */
    static void setMidSide (AudioThread& engine, bool midSide);

    /** The test tone's periods per block, and the notch that follows them. */
    static void setSinePeriods (AudioThread& engine, int periods);

    /** Sine peak and impulse height, dB re full scale. */
    static void setLevel (AudioThread& engine, double levelDb);

    /** Applies an analysis mode (AnalysisMode) and signal type (SignalType). */
    static void setMode (AudioThread& engine, int mode, int signalType);
};
