/*
 * Maps a measurement's status to the status text of the JSON summary and to the process exit code.
 * It also builds the outcomes of a run that timed out or crashed, with a message naming the step
 * the run was in.
 */
#include "cli/MeasurementOutcome.h"

#include <cmath>

juce::String MeasurementOutcome::getStatusName() const
{
    switch (status)
    {
        case Status::done:          return "ok";
        // Both statuses read "failed" in the JSON, but getExitCode still tells them apart (1
        // against 2).
        case Status::failed:
        case Status::badArguments:  return "failed";
        case Status::crashed:       return "crashed";
        case Status::timedOut:      return "timedOut";
    }

    // Reached only for a value outside the enumerators, which the switch covers one by one.
    return "failed";
}

int MeasurementOutcome::getExitCode() const noexcept
{
    switch (status)
    {
        case Status::done:          return 0;
        case Status::failed:        return 1;
        case Status::badArguments:  return 2;
        case Status::crashed:       return 3;
        case Status::timedOut:      return 3;
    }

    return 1;
}

MeasurementOutcome MeasurementOutcome::timedOut (double seconds, const juce::String& step)
{
    MeasurementOutcome outcome;
    outcome.status = Status::timedOut;
    outcome.step = step;

    // Whole seconds lose their decimals: 60.0 reads "60", 2.5 reads "2.5".
    const auto shown = seconds == std::trunc (seconds) ? juce::String ((juce::int64) seconds) : juce::String (seconds);
    outcome.message = "timed out after " + shown + " s while " + step;
    return outcome;
}

MeasurementOutcome MeasurementOutcome::crashed (int signal, const juce::String& step)
{
    MeasurementOutcome outcome;
    outcome.status = Status::crashed;
    outcome.step = step;
    outcome.message = "the plug-in crashed (signal " + juce::String (signal) + ") while " + step;
    return outcome;
}
