#pragma once

#include "cli/CatalogueCase.h"

#include <vector>

/**
    The reports of a catalogue run, all made from its cases: the JSON with every case (which
    --merge-reports reads back), JUnit XML for CI test report viewers, an HTML folder that
    opens from the file system, and the summary table.
*/
namespace CatalogueReports
{
    /** The run's exit code: the highest of its cases' (0, 1, 3 or 4). */
    int getExitCode (const std::vector<CatalogueCase>& cases);

    juce::var toJson (const std::vector<CatalogueCase>& cases, const juce::StringArray& missingBaselines);

    /** Reads a --json report back; false with a message when it is none. */
    juce::Result readJson (const juce::File& file, std::vector<CatalogueCase>& cases, juce::StringArray& missingBaselines);

    /** testsuites / testsuite per analysis (and rate, where there are several) / testcase per
        plug-in, with failure (outside tolerance), error (failed, crashed, timed out) and
        skipped elements and the time of each case. */
    juce::String toJUnit (const std::vector<CatalogueCase>& cases);

    /** index.html (a sortable table, thumbnails of the pictures), report.json and the pictures. */
    juce::Result writeHtml (const juce::File& folder, const std::vector<CatalogueCase>& cases, const juce::StringArray& missingBaselines);

    /** The table printed at the end: one line a case, then the count of each status. */
    juce::String getSummary (const std::vector<CatalogueCase>& cases, const juce::StringArray& missingBaselines);
}
