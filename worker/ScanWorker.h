#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <map>

/**
    The worker side of the scanner: receives one request per file (format name, file or
    identifier, and the format's scan folders, each a zero-terminated UTF-8 string) and answers
    with an XML document whose children are the descriptions of the plug-ins found.

    Requests arrive on the connection thread and are scanned on the message thread, so the
    connection thread keeps reading the coordinator's pings however long a plug-in takes: a
    worker that scanned inside its message callback would miss them and drop the connection
    after the ping time-out. Losing the connection ends the process at once, even while a
    plug-in hangs in the scan.
*/
class ScanWorker : public juce::ChildProcessWorker
{
public:
    ScanWorker() = default;

    void handleConnectionMade() override;
    void handleMessageFromCoordinator (const juce::MemoryBlock&) override;
    void handleConnectionLost() override;

    /** The reply document for one request; public for the worker's own use on the message thread. */
    std::unique_ptr<juce::XmlElement> scan (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                            const juce::String& scanFolders);

private:
    juce::AudioPluginFormat* getFormat (const juce::String& formatName);

    // Made on first use: an LV2 host reads every bundle of its folders when it is made,
    // which a worker asked only about LADSPA files need not wait for.
    std::map<juce::String, std::unique_ptr<juce::AudioPluginFormat>> formats;
    juce::StringArray loadedLv2Folders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanWorker)
};
