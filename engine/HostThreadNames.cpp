#include "engine/HostThreadNames.h"

#if JUCE_LINUX
 #include <fcntl.h>
 #include <unistd.h>
#endif

HostThreadNames::Snapshot::Snapshot()
    : unnamed (findUnnamedThreads())
{
}

void HostThreadNames::Snapshot::name (const juce::String& threadName) const
{
   #if JUCE_LINUX
    const auto shortName = threadName.substring (0, 15);

    for (auto id : findUnnamedThreads())
    {
        if (unnamed.contains (id))
            continue;

        // Written in place: the file cannot be replaced the way ordinary files are.
        const auto path = "/proc/self/task/" + juce::String (id) + "/comm";

        if (const int fd = ::open (path.toRawUTF8(), O_WRONLY); fd >= 0)
        {
            const auto* text = shortName.toRawUTF8();
            juce::ignoreUnused (::write (fd, text, strlen (text)));
            ::close (fd);
        }
    }
   #else
    juce::ignoreUnused (threadName);
   #endif
}

juce::Array<int> HostThreadNames::findUnnamedThreads()
{
    juce::Array<int> ids;

   #if JUCE_LINUX
    const auto processName = juce::File ("/proc/self/comm").loadFileAsString().trim();

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        const auto task = entry.getFile();

        if (task.getChildFile ("comm").loadFileAsString().trim() == processName)
            ids.add (task.getFileName().getIntValue());
    }
   #endif

    return ids;
}
