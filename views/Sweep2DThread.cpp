#include "views/Sweep2DThread.h"
#include "engine/AudioThread.h"
#include "measurements/Sweep2DMeasurement.h"

#include <cstring>

Sweep2DThread::Sweep2DThread (Owner& owner)
    : juce::Thread ("Sweep2DThread"), view (owner)
{
}

Sweep2DThread::~Sweep2DThread()
{
    stopThread (5000);
}

void Sweep2DThread::run()
{
    lastGeneration = -1;
    lastEngine = nullptr;

    while (! threadShouldExit())
    {
        if (! view.showsSweep2D())
            return;

        buildImageIfNew();

        // A long sweep takes tens of milliseconds at the fastest pace and seconds in real
        // time; notify() from stopThread ends the wait at once.
        wait (20);
    }
}

bool Sweep2DThread::buildImageIfNew()
{
    std::shared_ptr<AudioThread> source;
    int width = 0, height = 0;
    bool active = false;

    {
        // Gives up when this thread is asked to exit, so stopping it from the message thread
        // never waits for a lock the message thread holds.
        const juce::MessageManagerLock mml (this);

        if (! mml.lockWasGained())
            return false;

        auto choice = view.chooseSweep2DSource();

        if (choice.source == nullptr)
            return false;

        source = std::move (choice.source);
        width = choice.width;
        height = choice.height;
        active = choice.active;
    }

    if (width < 1 || height < 1)
        return false;

    // A sweep published since the last image, another source, or another size.
    const bool published = source->sweep2DReady.exchange (false);
    const auto generation = source->capturesCompleted.load();
    bool sizeChanged = false;
    {
        const juce::ScopedLock sl (view.getSweep2DLock());
        const auto& image = view.getSweep2DImage();
        sizeChanged = ! image.isValid() || image.getWidth() != width || image.getHeight() != height;
    }

    if (! (published || generation != lastGeneration || source.get() != lastEngine || sizeChanged))
        return false;

    if (! active)
        return false;

    // Copies the whole published sweep (again if the engine published another meanwhile),
    // so that the image never mixes two sweeps.
    if (! Sweep2DMeasurement::computeImage (*source, width, height, workspace))
        return false;

    lastGeneration = generation;
    lastEngine = source.get();
    source.reset();

    const auto& pixels = workspace.getPixels();
    const juce::ScopedLock sl (view.getSweep2DLock());
    auto& image = view.getSweep2DImage();

    if (sizeChanged)
        image = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

        // Both are 0xAARRGGBB words, opaque, top row first.
        for (int y = 0; y < height; ++y)
            std::memcpy (data.getLinePointer (y), pixels.data() + (size_t) y * (size_t) width, (size_t) width * sizeof (uint32_t));
    }

    imageGeneration = generation;
    ++imagesBuilt;
    return true;
}
