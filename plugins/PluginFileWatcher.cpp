/*
 * Polls stat data for a list of files on a timer and accepts a change only once it has held still.
 * Each tick compares a fresh snapshot with the accepted one (known) and the last differing one
 * (pending). A snapshot that repeats with every file present for settleTimeMs becomes known, and
 * onChange fires. findFilesOf chooses which files to watch for a description.
 */
#include "plugins/PluginFileWatcher.h"
#include "plugins/Lv2ManifestReader.h"
#include "plugins/PluginFileResolver.h"
#include "plugins/PluginSearchPaths.h"

#include <sys/stat.h>

PluginFileWatcher::~PluginFileWatcher()
{
    stopTimer();
}

void PluginFileWatcher::watch (const juce::Array<juce::File>& filesToWatch, int settleMs, int intervalMs)
{
    files = filesToWatch;
    settleTimeMs = settleMs;
    // The current state is the baseline, so files as they are when watching starts never trigger
    // onChange.
    known = stampNow();
    pending.clear();

    if (files.isEmpty())
        stopTimer();
    else
        startTimer (intervalMs);
}

void PluginFileWatcher::stop()
{
    stopTimer();
    files.clear();
    known.clear();
    pending.clear();
}

std::vector<PluginFileWatcher::Stamp> PluginFileWatcher::stampNow() const
{
    std::vector<Stamp> stamps;

    for (auto& file : files)
    {
        Stamp s;
        struct stat info;

        // A file replaced by another (a new inode) counts even when size and time match.
        if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
        {
            s.exists = true;
            s.size = (juce::int64) info.st_size;
            // Nanosecond mtime: 2 s plus 5 ns gives 2000000005, so two writes in the same second
            // still differ.
            s.modified = (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
            s.inode = (juce::int64) info.st_ino;
        }

        stamps.push_back (s);
    }

    return stamps;
}

void PluginFileWatcher::timerCallback()
{
    const auto now = stampNow();
    const auto time = juce::Time::getMillisecondCounterHiRes();

    if (now == known)
    {
        pending.clear();
        return;
    }

    // Any new difference restarts the settle clock; a build writing every 100 ms with settleMs 500
    // keeps resetting pendingSince until its writes stop.
    if (now != pending)
    {
        pending = now;
        pendingSince = time;
        return;
    }

    bool allThere = true;
    for (auto& s : now)
        allThere = allThere && s.exists;

    // A missing file holds the change back however long ago it settled.
    if (! allThere || time - pendingSince < settleTimeMs)
        return;

    known = now;
    pending.clear();

    if (onChange != nullptr)
        onChange();
}

juce::Array<juce::File> PluginFileWatcher::findFilesOf (const juce::PluginDescription& description, const juce::StringArray& lv2Folders)
{
    juce::Array<juce::File> result;
    const auto& id = description.fileOrIdentifier;

    auto addLibrariesIn = [&result] (const juce::File& folder, bool withTurtle)
    {
        for (auto& f : folder.findChildFiles (juce::File::findFiles, true, withTurtle ? "*.so;*.ttl" : "*.so"))
            result.add (f);
    };

    if (description.pluginFormatName == "LV2")
    {
        juce::File bundle;

        // A path identifier is resolved by its own bundle. A URI is sought in each *.lv2 folder
        // directly under the given folders, then the default LV2 folders, stopping at the first
        // manifest that declares it.
        if (! PluginFileResolver::looksLikeUri (id))
        {
            bundle = PluginFileResolver::findEnclosingLv2Bundle (juce::File (id));
        }
        else
        {
            juce::Array<juce::File> folders;
            for (auto& f : lv2Folders)
                folders.add (juce::File (f));

            const auto defaults = PluginSearchPaths::getDefaultFolders ("LV2");
            for (int i = 0; i < defaults.getNumPaths(); ++i)
                folders.add (defaults[i]);

            for (auto& folder : folders)
            {
                for (auto& candidate : folder.findChildFiles (juce::File::findDirectories, false, "*.lv2"))
                {
                    if (Lv2ManifestReader::findPluginUrisInBundle (candidate).contains (id))
                    {
                        bundle = candidate;
                        break;
                    }
                }

                if (bundle != juce::File())
                    break;
            }
        }

        if (bundle.isDirectory())
            addLibrariesIn (bundle, true);

        return result;
    }

    const juce::File file (id);

    // A bundle folder yields every .so under it, recursively; any other existing file is watched
    // as itself.
    if (file.isDirectory())
        addLibrariesIn (file, false);
    else if (file.existsAsFile())
        result.add (file);

    return result;
}
