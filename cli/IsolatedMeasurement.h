#pragma once

#include "cli/MeasurementOutcome.h"

#include <functional>
#include <vector>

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

    /** Several measurements of one plug-in, in sequence, in one child process (the
        hidden --child-cases option): one process start and one reading of the LV2 world for
        all of them. Each case has the whole timeout to itself, from the moment the child
        starts it. A case that crashes or hangs ends as it would in a child of its own, and
        the cases after it are measured in a new child; so every case ends as if it had
        run alone. `caseArguments` are each case's measurer arguments (as for run());
        `onCase` is called with each case's index, outcome and seconds as it ends. */
    void runCases (const std::vector<juce::StringArray>& caseArguments, double timeoutSeconds,
                   const std::function<void (size_t index, MeasurementOutcome outcome, double seconds)>& onCase);

    /** Names of the files the child leaves in its output folder. */
    constexpr const char* summaryFileName = "summary.json";
    constexpr const char* curvesFileName = "curves.txt";
    constexpr const char* errorFileName = "error.txt";
    constexpr const char* pictureFileName = "picture.png";
    constexpr const char* exitCodeFileName = "exit-code.txt";
    constexpr const char* casesFileName = "cases.json";

    /** The step the child names last, once the session has ended either way. */
    constexpr const char* closingStep = "closing the plug-in";
}
