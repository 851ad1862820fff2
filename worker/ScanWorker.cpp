/*
 * Answers the scan coordinator: on connection it sends a single-line ready element with the
 * process id, and each request is read as two or three strings and scanned later on the message
 * thread. The resulting XML goes back as UTF-8 bytes. Formats are made by name on first use and
 * kept; for LV2, scanned folders outside the format's defaults are searched once per worker.
 */
#include "worker/ScanWorker.h"
#include "worker/PluginFormatByName.h"
#include "plugins/Superprocess.h"

#include <unistd.h>

void ScanWorker::handleConnectionMade()
{
    juce::XmlElement ready (Superprocess::readyTag);
    ready.setAttribute ("pid", (int) getpid());
    const auto text = ready.toString (juce::XmlElement::TextFormat().singleLine());
    sendMessageToCoordinator (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

void ScanWorker::handleMessageFromCoordinator (const juce::MemoryBlock& block)
{
    juce::MemoryInputStream stream (block, false);
    const auto formatName = stream.readString();
    const auto fileOrIdentifier = stream.readString();
    // A request of only two strings leaves scanFolders empty, which skips the LV2 folder step in
    // scan.
    const auto scanFolders = stream.isExhausted() ? juce::String() : stream.readString();

    // The strings are captured by value because the block belongs to the caller and may be gone
    // when the lambda runs.
    juce::MessageManager::callAsync ([this, formatName, fileOrIdentifier, scanFolders]
    {
        auto reply = scan (formatName, fileOrIdentifier, scanFolders);
        const auto text = reply->toString();
        sendMessageToCoordinator (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    });
}

void ScanWorker::handleConnectionLost()
{
    // The coordinator is gone or wants us gone; a plug-in stuck on the message thread must
    // not keep the process alive.
    std::_Exit (0);
}

juce::AudioPluginFormat* ScanWorker::getFormat (const juce::String& formatName)
{
    // operator[] inserts a null entry for an unknown name, so a failed create is tried again on
    // the next request.
    auto& format = formats[formatName];

    if (format == nullptr)
        format = PluginFormatByName::create (formatName);

    return format.get();
}

std::unique_ptr<juce::XmlElement> ScanWorker::scan (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                                    const juce::String& scanFolders)
{
    auto reply = std::make_unique<juce::XmlElement> ("PLUGINS");
    auto* format = getFormat (formatName);

    // An unknown format still gets an answer: an empty PLUGINS element.
    if (format == nullptr)
        return reply;

    if (formatName == "LV2" && scanFolders.isNotEmpty())
    {
        // The host knows the bundles of its default folders; those the program scanned are
        // loaded once per worker.
        juce::FileSearchPath toLoad;
        const juce::FileSearchPath folders (scanFolders);
        const auto defaults = format->getDefaultLocationsToSearch();

        for (int i = 0; i < folders.getNumPaths(); ++i)
        {
            const auto path = folders[i].getFullPathName();
            bool isDefault = false;

            for (int j = 0; j < defaults.getNumPaths(); ++j)
                isDefault = isDefault || defaults[j] == folders[i];

            // A folder that is not yet a directory is not recorded, so it is checked again on a
            // later request.
            if (! isDefault && ! loadedLv2Folders.contains (path) && folders[i].isDirectory())
            {
                toLoad.add (folders[i]);
                loadedLv2Folders.add (path);
            }
        }

        if (toLoad.getNumPaths() > 0)
            format->searchPathsForPlugins (toLoad, true, false);
    }

    juce::OwnedArray<juce::PluginDescription> found;

    if (format->fileMightContainThisPluginType (fileOrIdentifier))
        format->findAllTypesForFile (found, fileOrIdentifier);

    for (auto* description : found)
        reply->addChildElement (description->createXml().release());

    return reply;
}
