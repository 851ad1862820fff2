/*
 * A thread started by the constructor waits on the condition variable until the destructor sets
 * finished or the deadline passes. On expiry it hands a timed-out outcome naming the last step set
 * to the handler and ends the process. One mutex guards both finished and step.
 */
#include "cli/MeasurementWatchdog.h"

#include <chrono>
#include <cstdlib>

MeasurementWatchdog::MeasurementWatchdog (double seconds, ExpiryHandler handler)
    : timeoutSeconds (seconds), expire (std::move (handler))
{
    thread = std::thread ([this] { watch(); });
}

MeasurementWatchdog::~MeasurementWatchdog()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        finished = true;
    }

    finishedCondition.notify_all();
    thread.join();
}

void MeasurementWatchdog::setStep (const juce::String& newStep)
{
    const std::lock_guard<std::mutex> lock (mutex);
    step = newStep;
}

void MeasurementWatchdog::watch()
{
    const auto deadline = std::chrono::steady_clock::now()
                        + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (timeoutSeconds));
    std::unique_lock<std::mutex> lock (mutex);

    if (finishedCondition.wait_until (lock, deadline, [this] { return finished; }))
        return;

    const auto outcome = MeasurementOutcome::timedOut (timeoutSeconds, step);
    // Unlocked before the handler runs, so a handler that calls setStep on this thread does not
    // deadlock on the mutex.
    lock.unlock();

    if (expire)
        expire (outcome);

    std::_Exit (outcome.getExitCode());
}
