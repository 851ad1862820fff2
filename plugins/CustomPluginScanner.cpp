/*
 * Identifies the plug-in types in one file, either by asking the format directly or by sending the
 * worker process the format name, the file and the scan folders. It then waits in 10 ms slices for
 * the worker's XML reply. The wait is stamped with an id. A question sent to the message thread
 * after `questionDelayMs` lets the user give up the file, and the answer counts only when it
 * carries the current id. `workerUnavailable` stops further attempts and messages until
 * `scanFinished` clears it.
 */
#include "plugins/CustomPluginScanner.h"
#include "plugins/PluginSearchPaths.h"
#include "plugins/CancelQuestion.h"

CustomPluginScanner::CustomPluginScanner (juce::PropertiesFile* settings, std::function<void (const juce::String&)> log)
    : workerExecutable (PluginSearchPaths::findWorkerExecutable()),
      userSettings (settings),
      writeLog (std::move (log))
{
    // These defaults show messages and questions without waiting. They can be replaced before
    // scanning starts.
    showMessage = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, message);
    };

    askToCancel = [] (std::function<void (int)> callback) { CancelQuestion::show (std::move (callback)); };

    selfReference = this;

    if (userSettings != nullptr)
        userSettings->addChangeListener (this);

    // The mode is read once at start, then again on every change to the settings.
    changeListenerCallback (nullptr);
}

CustomPluginScanner::~CustomPluginScanner()
{
    // Clearing the weak references first means any queued question or answer finds no scanner and
    // does nothing.
    masterReference.clear();

    if (userSettings != nullptr)
        userSettings->removeChangeListener (this);

    superprocess.reset();
}

void CustomPluginScanner::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (userSettings != nullptr)
        scanInProcess = userSettings->getIntValue ("pluginScanMode", 0) == 0;
}

void CustomPluginScanner::scanFinished()
{
    superprocess.reset();
    workerUnavailable = false;
}

bool CustomPluginScanner::findPluginTypesFor (juce::AudioPluginFormat& format,
                                              juce::OwnedArray<juce::PluginDescription>& result,
                                              const juce::String& fileOrIdentifier)
{
    if (format.getName() == "Internal")
        return false;

    // Switching to in-process scanning ends any running worker.
    if (scanInProcess)
    {
        superprocess.reset();
        format.findAllTypesForFile (result, fileOrIdentifier);
        return true;
    }

    if (addPluginDescriptions (format.getName(), fileOrIdentifier, result))
        return true;

    // A failed file drops the worker, so the next file gets a new one.
    superprocess.reset();
    return false;
}

void CustomPluginScanner::reportWorkerFailureOnce (const juce::String& title, const juce::String& message)
{
    writeLog ("CustomPluginScanner: " + title + " (" + workerExecutable.getFullPathName() + ")");

    // Only the first failure shows a message. It goes through the message thread because this runs
    // on the scanning thread.
    if (! workerUnavailable.exchange (true))
    {
        auto show = showMessage;
        juce::MessageManager::callAsync ([show, title, message] { show (title, message); });
    }
}

bool CustomPluginScanner::addPluginDescriptions (const juce::String& formatName,
                                                 const juce::String& fileOrIdentifier,
                                                 juce::OwnedArray<juce::PluginDescription>& result)
{
    // A worker that cannot run is not the plug-in's fault: nothing is blacklisted, and the
    // user hears of it once per scan.
    if (workerUnavailable)
        return true;

    writeLog ("CustomPluginScanner: trying " + fileOrIdentifier + " in format " + formatName);
    // The wait time counts from the start of this attempt, including the worker's launch. It is
    // stamped again before waiting.
    waitStartMs = juce::Time::getMillisecondCounter();

    if (superprocess == nullptr)
    {
        auto newProcess = std::make_unique<Superprocess>();

        if (! workerExecutable.existsAsFile())
        {
            reportWorkerFailureOnce ("Scanner not found",
                                     "The background scan app was not found, please rerun the necessary installer...");
            return true;
        }

        if (! newProcess->launch (workerExecutable))
        {
            reportWorkerFailureOnce ("Background scanning process could not be started", "Please try to use in-process scanning.");
            return true;
        }

        superprocess = std::move (newProcess);
        writeLog ("CustomPluginScanner:: starting new superprocess");
    }

    // The format's scan folders travel along: an LV2 URI means something only to a host
    // that has loaded the bundle's folder.
    juce::MemoryOutputStream request;
    request.writeString (formatName);
    request.writeString (fileOrIdentifier);
    auto folders = userSettings != nullptr ? PluginSearchPaths::getScanFolders (*userSettings, formatName)
                                           : PluginSearchPaths::getDefaultFolders (formatName);
    if (formatName == "LV2")
        for (int i = 0; i < extraLv2Folders.getNumPaths(); ++i)
            folders.addIfNotAlreadyThere (extraLv2Folders[i]);

    request.writeString (folders.toString());

    // A worker that has disconnected or cannot be sent to is reported, but the file is not
    // blacklisted.
    if (! superprocess->isConnected() || ! superprocess->sendMessageToWorker (request.getMemoryBlock()))
    {
        writeLog ("CustomPluginScanner: failed to send message to worker");
        superprocess.reset();
        reportWorkerFailureOnce ("Cannot communicate with background scanner", "Please try to use in-process scanning instead.");
        return true;
    }

    // This wait's id lets a late "Yes" about an earlier file go unheeded. A new id also clears any
    // question still waiting from a previous file.
    const auto waitId = ++currentWaitId;
    askingUser = false;
    waitStartMs = juce::Time::getMillisecondCounter();

    for (;;)
    {
        if (shouldExit())
            return true;

        if (cancelledWaitId == waitId)
            return false;

        std::unique_ptr<juce::XmlElement> reply;
        // Short slices: a "Yes" or a stopped scan ends the wait within one of them.
        const auto response = superprocess->waitForWorker (10, reply);

        if (response == Superprocess::Response::timeout)
        {
            // The unsigned subtraction stays correct when the millisecond counter wraps. The
            // exchange lets only one question be open at a time. With the default delay of 60000
            // ms, the question comes after about 6000 empty slices.
            if (juce::Time::getMillisecondCounter() - waitStartMs > (juce::uint32) questionDelayMs.load()
                && ! askingUser.exchange (true))
            {
                writeLog ("CustomPluginScanner: asking whether to give up " + fileOrIdentifier);
                auto weakThis = selfReference;
                auto ask = askToCancel;

                juce::MessageManager::callAsync ([weakThis, ask, waitId]
                {
                    if (weakThis == nullptr)
                        return;

                    ask ([weakThis, waitId] (int answer)
                    {
                        if (auto* scanner = weakThis.get())
                            scanner->questionAnswered (answer, waitId);
                    });
                });
            }

            continue;
        }

        // The reply's children are parsed whatever the response was. Elements that do not load as
        // descriptions are skipped.
        if (reply != nullptr)
        {
            writeLog ("CustomPluginScanner: got response!");
            writeLog (reply->toString());

            for (auto* child : reply->getChildIterator())
            {
                auto description = std::make_unique<juce::PluginDescription>();

                if (description->loadFromXml (*child))
                    result.add (description.release());
            }
        }

        // Only a full result counts as success; any other response blacklists the file.
        return response == Superprocess::Response::gotResult;
    }
}

void CustomPluginScanner::questionAnswered (int answer, juce::uint32 waitId)
{
    // Only the file the question was about: by now another may be waited on.
    if (waitId != currentWaitId)
    {
        writeLog ("CustomPluginScanner: answer to an earlier file's question ignored");
        return;
    }

    writeLog (answer == 1 ? "CustomPluginScanner: the user gave the file up" : "CustomPluginScanner: the user waits on");

    // "Yes" marks this wait as cancelled, and the scanning loop sees that within one slice and
    // returns false. "No" restarts the clock, so the question can come again after another delay.
    if (answer == 1)
    {
        cancelledWaitId = waitId;
    }
    else
    {
        waitStartMs = juce::Time::getMillisecondCounter();
        askingUser = false;
    }
}
