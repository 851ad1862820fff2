#pragma once

#include <juce_core/juce_core.h>

#include <string>

/**
    How one measurement ended, wherever it ran: the figures and curves when it was done, or
    what went wrong and in which step.
*/
struct MeasurementOutcome
{
    enum class Status { done, failed, badArguments, crashed, timedOut };

    Status status = Status::failed;

    /** For anything but done: the message for the user. */
    juce::String message;

    /** The step the run was in when it ended ("loading the plug-in", …). */
    juce::String step;

    /** When done: the JSON summary and the curves in the text export format. */
    juce::var summary;
    std::string curvesText;

    /** When done and a picture was asked for: the view's picture as PNG bytes. */
    juce::MemoryBlock picture;

    /** "ok", "failed" (also for bad arguments), "crashed" or "timedOut": the JSON status. */
    juce::String getStatusName() const;

    /** 0 done, 1 failed, 2 bad arguments (a parameter value the plug-in cannot take), 3 crashed or timed out. */
    int getExitCode() const noexcept;

    static MeasurementOutcome timedOut (double seconds, const juce::String& step);
    static MeasurementOutcome crashed (int signal, const juce::String& step);
};
