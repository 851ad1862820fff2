#include "plugins/Superprocess.h"

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>


Superprocess::~Superprocess()
{
    killWorkerProcess();

    int pid;
    {
        std::lock_guard<std::mutex> lock (mutex);
        pid = workerPid;
    }

    // A worker stuck in a plug-in may not get to quit: it is killed, and reaped so that it
    // leaves no zombie behind. The coordinator has told it to quit already, so one that was
    // idle loses nothing.
    if (pid > 0)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

bool Superprocess::launch (const juce::File& executable, int readyTimeoutMs)
{
    if (! launchWorkerProcess (executable, "Veltrop", 0, 0))
        return false;

    std::unique_lock<std::mutex> lock (mutex);
    launched = true;
    condition.wait_for (lock, std::chrono::milliseconds (readyTimeoutMs), [this] { return ready || connectionLost; });
    return ready && ! connectionLost;
}

bool Superprocess::isConnected() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return launched && ready && ! connectionLost;
}

Superprocess::Response Superprocess::waitForWorker (int milliseconds, std::unique_ptr<juce::XmlElement>& replyOut)
{
    std::unique_lock<std::mutex> lock (mutex);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    condition.wait_until (lock, deadline, [this] { return gotResult || connectionLost; });

    if (! gotResult && ! connectionLost && workerPid > 0)
    {
        // A worker that died leaves the coordinator's pipe at end-of-file, which the platform
        // notices only when its pings go unanswered, seconds later: ask the system instead.
        if (waitpid (workerPid, nullptr, WNOHANG) == workerPid)
        {
            workerPid = -1;
            connectionLost = true;
        }
    }

    if (! gotResult && ! connectionLost)
        return Response::timeout;

    const auto response = connectionLost ? Response::connectionLost : Response::gotResult;
    gotResult = false;
    replyOut = std::move (reply);
    return response;
}

void Superprocess::handleMessageFromWorker (const juce::MemoryBlock& block)
{
    std::lock_guard<std::mutex> lock (mutex);
    auto document = juce::parseXML (block.toString());

    if (! ready)
    {
        if (document != nullptr && document->hasTagName (readyTag))
        {
            workerPid = document->getIntAttribute ("pid", -1);
            ready = true;
            condition.notify_one();
            return;
        }

        ready = true;   // a worker that doesn't announce itself still answers
    }

    reply = std::move (document);
    gotResult = true;
    condition.notify_one();
}

void Superprocess::handleConnectionLost()
{
    std::lock_guard<std::mutex> lock (mutex);
    connectionLost = true;
    condition.notify_one();
}
