#pragma once

#include "cli/MeasurementOutcome.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/**
    The timeout of a measurement that runs in the measurer's own process (--in-process): a
    thread that waits for the deadline and, if the run has not finished by then, hands the
    timeout to `expire` and ends the process with exit code 3. A hung plug-in cannot be
    unwound from its thread, so ending the process is the only way out.
*/
class MeasurementWatchdog
{
public:
    using ExpiryHandler = std::function<void (const MeasurementOutcome&)>;

    MeasurementWatchdog (double timeoutSeconds, ExpiryHandler expire);

    /** Stops watching; called when the run is over. */
    ~MeasurementWatchdog();

    /** The step the run is in now, named in the timeout message. */
    void setStep (const juce::String& step);

private:
    void watch();

    const double timeoutSeconds;
    const ExpiryHandler expire;
    std::mutex mutex;
    std::condition_variable finishedCondition;
    bool finished = false;
    juce::String step { "starting the measurement" };
    std::thread thread;
};
