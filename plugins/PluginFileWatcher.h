#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

/**
    Watches the files a loaded plug-in is made of, so that a slot can load it again after
    the developer rebuilt it.

    The files' modification times, sizes and inodes are polled on the message thread. A change counts
    once the files have all existed, unchanged, for `settleMs` (a build or copy still writing
    does not trigger a load of half a file); onChange is then called once, and watching goes on
    from the new state.
*/
class PluginFileWatcher : private juce::Timer
{
public:
    PluginFileWatcher() = default;
    ~PluginFileWatcher() override;

    /** Called on the message thread after a settled change. */
    std::function<void()> onChange;

    /** Starts watching these files (as they are now), polling every intervalMs. */
    void watch (const juce::Array<juce::File>& files, int settleMs = 500, int intervalMs = 100);

    /** Stops watching. */
    void stop();

    bool isWatching() const noexcept        { return ! files.isEmpty(); }

    /** The files of a plug-in: a LADSPA or VST2 library itself; every shared library in a VST3
        bundle; the binaries and Turtle files of the LV2 bundle that declares the plug-in's URI
        (looked for in `lv2Folders` and the default LV2 folders). Empty when none is found. */
    static juce::Array<juce::File> findFilesOf (const juce::PluginDescription& description, const juce::StringArray& lv2Folders);

private:
    struct Stamp
    {
        bool exists = false;
        juce::int64 size = 0, modified = 0, inode = 0;
        bool operator== (const Stamp& other) const noexcept    { return exists == other.exists && size == other.size && modified == other.modified && inode == other.inode; }
        bool operator!= (const Stamp& other) const noexcept    { return ! operator== (other); }
    };

    std::vector<Stamp> stampNow() const;
    void timerCallback() override;

    juce::Array<juce::File> files;
    std::vector<Stamp> known, pending;
    double pendingSince = 0.0;
    int settleTimeMs = 500;

    JUCE_DECLARE_NON_COPYABLE (PluginFileWatcher)
};
