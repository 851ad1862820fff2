#pragma once

#include "analysis/Sweep2DImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HarmonicAnalysisComponent;

/**
    The harmonic view's 2-D sweep worker: while the view shows the 2-D sweep, turns each
    long sweep the source engine publishes into the view's time–frequency image.

    It reads the view's controls (source box, graph area) only while holding the
    message-manager lock, and gives up waiting for that lock as soon as it is asked to exit,
    so the view can stop it from the message thread at any time. The owner stops it before it
    goes.
*/
class Sweep2DThread : public juce::Thread
{
public:
    explicit Sweep2DThread (HarmonicAnalysisComponent& owner);
    ~Sweep2DThread() override;

    void run() override;

    /** Images built since construction (each from a newly published sweep). */
    std::atomic<int> imagesBuilt { 0 };

    /** The engine's capture count (capturesCompleted) when the latest image was built: the
        image shows that capture or a later one. */
    std::atomic<juce::int64> imageGeneration { -1 };

private:
    /** One pass: true when it built an image. */
    bool buildImageIfNew();

    HarmonicAnalysisComponent& view;
    analysis::Sweep2DImage workspace;
    juce::int64 lastGeneration = -1;
    const void* lastEngine = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sweep2DThread)
};
