#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

#include "engine/AudioThread.h"

class ParentTabComponent;

/** A reference plug-in (LV2, by URI) measured by a running engine, made the way the program
    makes it: an instance at 44100 Hz prepared for 16384-sample blocks, the engine at the
    fastest pace, handed to the view before it starts, then given the view's mode. */
class ReferenceEngine
{
public:
    static constexpr float sampleRate = 44100.0f;
    static constexpr int blockSize = 16384;

    /** gainDb is applied to the plug-in's first parameter when it has one. Other rates and
        block sizes than the defaults serve the low-rate and largest-quality cases. */
    explicit ReferenceEngine (const juce::String& uri, double gainDb = 0.0,
                              float rate = sampleRate, int numSamples = blockSize);
    ~ReferenceEngine();

    /** Hands the engine to the view as slot 1 (1), slot 2 (2) or hardware path (3), starts it in
        the view's mode and waits until a processed block with signal in it is published. */
    bool startFor (ParentTabComponent& view, int slot);

    /** Waits until the published output block holds signal again after a change. */
    bool waitForOutput (int timeoutMs = 20000);

    bool isValid() const noexcept   { return plugin != nullptr; }

    const float engineRate;
    const int engineBlockSize;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::shared_ptr<AudioThread> engine;
    juce::String error;

    /** Releases the shared LV2 world (before JUCE shuts down). */
    static void releaseFormats();
};
