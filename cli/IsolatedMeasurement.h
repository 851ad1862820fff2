#pragma once

#include "cli/MeasurementOutcome.h"

/**
    Runs a measurement in a child process, the measurer itself started again with the same
    arguments (so every option, --block-sizes and --verbose included, reaches it as given)
    and the hidden --child-output and --child-report-fd options. The child writes
    each step it enters to a pipe and its results to a temporary folder; a child that dies
    from a signal becomes a crash in the step it last named, and one that is still running
    at the deadline is killed and becomes a timeout.
*/
namespace IsolatedMeasurement
{
    /** `arguments` are the measurer's own, after the program name. */
    MeasurementOutcome run (const juce::StringArray& arguments, double timeoutSeconds);

    /** Names of the files the child leaves in its output folder. */
    constexpr const char* summaryFileName = "summary.json";
    constexpr const char* curvesFileName = "curves.txt";
    constexpr const char* errorFileName = "error.txt";
    constexpr const char* pictureFileName = "picture.png";

    /** The step the child names last, once the session has ended either way. */
    constexpr const char* closingStep = "closing the plug-in";
}
