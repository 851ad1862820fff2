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

        if (auto* plugin = outcome.plugin.get())
        {
            {
                const std::lock_guard<std::mutex> lock (preparingLock);

                if (cancelled)
                    plugin->stopChild();

                preparing = plugin;
            }

            plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
            plugin->prepareToPlay (sampleRate, blockSize);

            {
                const std::lock_guard<std::mutex> lock (preparingLock);
                preparing = nullptr;
            }

            if (plugin->hasFailed())
            {
                // The reader reports how the child ended soon after the failed request.
                plugin->waitUntilGone (5000);
                auto message = plugin->getFaultMessage();

                if (message.isEmpty())
                    message = plugin->getName() + " failed while preparing";

                outcome.failure = { "Plugin could not be loaded", "Error: " + message };
                outcome.childFault = true;
                outcome.plugin.reset();
            }
        }

        triggerAsyncUpdate();
    });
}

ChildProcessPluginLoad::~ChildProcessPluginLoad()
{
    // Killing the child ends every wait of create() and of the prepare after it: the thread
    // is done in a moment.
    cancellation.cancel();

    {
        const std::lock_guard<std::mutex> lock (preparingLock);
        cancelled = true;

        if (preparing != nullptr)
            preparing->stopChild();
    }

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
