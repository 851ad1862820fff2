/*
 * Keeps the ids of threads whose /proc comm matches the process's own name, renames those that
 * appear after a Snapshot, and enters the LV2 ones into a four-slot table. On Linux builds without
 * sanitizers, lengthenNap consults that table to turn short naps into 10 ms ones.
 */
#include "engine/HostThreadNames.h"

#include <atomic>
#include <ctime>

#if JUCE_LINUX
 #include <fcntl.h>
 #include <unistd.h>
#endif

#if JUCE_LINUX && ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
 #define KLANQUIST_SLOW_HOST_POLLING 1
#else
 #define KLANQUIST_SLOW_HOST_POLLING 0
#endif

namespace
{
    // The polling threads whose millisecond naps become 10 ms ones (thread ids, 0 = free).
    std::atomic<pid_t> slowedThreads[4] {};

    // Adds the thread to the first free slot unless a slot already holds it; once all four slots
    // hold other ids, the thread is simply not slowed.
    void slowDown (pid_t thread) noexcept
    {
        for (auto& slot : slowedThreads)
        {
            pid_t free = 0;

            if (slot.load() == thread || slot.compare_exchange_strong (free, thread))
                return;
        }
    }
}

#if KLANQUIST_SLOW_HOST_POLLING
namespace
{
    // Cached per thread on first use; the initial-exec model makes each read a fixed-offset
    // access, with no call into the dynamic loader from inside the interposed nanosleep.
    __attribute__ ((tls_model ("initial-exec"))) thread_local pid_t ownThreadId = 0;

    bool isSlowed() noexcept
    {
        if (ownThreadId == 0)
            ownThreadId = ::gettid();

        for (auto& slot : slowedThreads)
            if (slot.load (std::memory_order_relaxed) == ownThreadId)
                return true;

        return false;
    }
}

#endif

const struct timespec* HostThreadNames::lengthenNap (const struct timespec* request, struct timespec& longer) noexcept
{
   #if KLANQUIST_SLOW_HOST_POLLING
    static constexpr long oneMillisecond = 1000000, tenMilliseconds = 10000000;

    // A slowed thread asking for {0, 500000} sleeps 10 ms. A request of {0, 2000000}, or any
    // request with tv_sec above 0, passes through unchanged.
    if (request != nullptr && request->tv_sec == 0 && request->tv_nsec <= oneMillisecond && isSlowed())
    {
        longer = { 0, tenMilliseconds };
        return &longer;
    }
   #else
    juce::ignoreUnused (longer);
   #endif

    return request;
}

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
        // Threads already unnamed at snapshot time are left alone, so only those created since are
        // renamed.
        if (unnamed.contains (id))
            continue;

        if (threadName.startsWith ("LV2"))
            slowDown ((pid_t) id);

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

        // Any thread whose comm equals the process name counts, including one deliberately given
        // that name.
        if (task.getChildFile ("comm").loadFileAsString().trim() == processName)
            ids.add (task.getFileName().getIntValue());
    }
   #endif

    return ids;
}
