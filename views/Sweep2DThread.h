#pragma once

#include "analysis/Sweep2DImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AudioThread;

/**
    The harmonic view's 2-D sweep worker: while the view shows the 2-D sweep, turns each
    long sweep the source engine publishes into the view's time–frequency image.

    It asks the view what to draw only while holding the message-manager lock, and gives up
    waiting for that lock as soon as it is asked to exit, so the view can stop it from the
    message thread at any time. The owner stops it before it goes.
*/
class Sweep2DThread : public juce::Thread
{
public:
    /** What the worker draws next (see Owner::chooseSweep2DSource). */
    struct Choice
    {
        std::shared_ptr<AudioThread> source;    ///< the engine whose sweep to draw; null: none
        int width = 0, height = 0;              ///< the image's size: the view's graph area
        bool active = false;                    ///< whether the view's tab is the one shown
    };

    /** What the worker needs of the view that shows its image. */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** True while the view shows the long sweep of the harmonic analysis; any thread. */
        virtual bool showsSweep2D() const = 0;

        /** The engine, size and state to draw from now. Called on the worker while it holds
            the message-manager lock, so the view may read and set its controls. */
        virtual Choice chooseSweep2DSource() = 0;

        /** The image the worker writes, and the lock that guards it (see app/LockOrder.h). */
        virtual juce::CriticalSection& getSweep2DLock() = 0;
        virtual juce::Image& getSweep2DImage() = 0;
    };

    explicit Sweep2DThread (Owner& owner);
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

    Owner& view;
    analysis::Sweep2DImage workspace;
    juce::int64 lastGeneration = -1;
    const void* lastEngine = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sweep2DThread)
};
