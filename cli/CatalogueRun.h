#pragma once

#include "cli/CatalogueCase.h"
#include "cli/MeasureCommandLine.h"
#include "cli/MeasurementOutcome.h"

#include <vector>

/**
    A catalogue run: every plug-in of --plugins-from × --analyses × --sample-rates, each case
    measured in a child process of its own (the isolated measurement) with the usual
    deadline, -j at once; then checked against --expect, --check-latency and the baseline
    folder, and reported. The figures of a case do not depend on how many run at once.
*/
class CatalogueRun
{
public:
    explicit CatalogueRun (const MeasureCommandLine& commandLine);

    /** Finds the plug-ins and makes the cases (this shard's); false with a message for a
        source that cannot be read. */
    juce::Result prepare();

    /** Measures every case, with progress on stderr. */
    void measure();

    /** Compares with or writes the baselines; false with a message when they cannot be written. */
    juce::Result applyBaselines();

    std::vector<CatalogueCase>& getCases()  { return cases; }

    /** Baselines of the folder no case of this run matched (named by their case). */
    juce::StringArray missingBaselines;

    /** The arguments the child of a case is started with (after the program's name). */
    juce::StringArray getCaseArguments (const CatalogueCase& c) const;

private:
    /** Takes the outcome of a case's measurement, then checks it. */
    void takeOutcome (CatalogueCase& c, MeasurementOutcome outcome, double seconds) const;
    void checkCase (CatalogueCase& c) const;

    const MeasureCommandLine& commandLine;
    std::vector<CatalogueCase> cases;
};
