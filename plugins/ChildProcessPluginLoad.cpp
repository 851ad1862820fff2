#include "plugins/ChildProcessPluginLoad.h"

ChildProcessPluginLoad::ChildProcessPluginLoad (const juce::PluginDescription& descriptionToLoad, double sampleRate, int blockSize,
                                                const ChildProcessPlugin::Options& options, std::function<void (Outcome)> callback)
    : description (descriptionToLoad), onFinished (std::move (callback))
{
    thread = std::thread ([this, sampleRate, blockSize, options]
    {
        juce::Thread::setCurrentThreadName ("Child load");
        outcome.plugin = ChildProcessPlugin::create (description, sampleRate, blockSize, options, outcome.failure,
                                                     &outcome.childFault, &cancellation);
        triggerAsyncUpdate();
    });
}

ChildProcessPluginLoad::~ChildProcessPluginLoad()
{
    // Killing the child ends every wait of create(): the thread is done in a moment.
    cancellation.cancel();

    if (thread.joinable())
        thread.join();

    cancelPendingUpdate();
}

void ChildProcessPluginLoad::handleAsyncUpdate()
{
    if (thread.joinable())
        thread.join();   // it has triggered this as its last act

    // The callback may let go of this object: nothing here is touched after it.
    auto callback = std::move (onFinished);
    auto result = std::move (outcome);

    if (callback != nullptr)
        callback (std::move (result));
}
