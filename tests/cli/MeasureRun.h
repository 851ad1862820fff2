#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One curve of a text export as read back: its header line and its points. */
struct ExportedGraph
{
    juce::String header;
    std::vector<std::pair<double, double>> points;
};

/**
    Runs the built klanquist-measure in a child process with a JSON summary and a curve file
    in a fresh temporary folder, and reads both back.
*/
struct MeasureRun
{
    int exitCode = -1;                   ///< 128 + n after a death by signal n
    juce::String output;                 ///< stdout and stderr together
    juce::var summary;                   ///< parsed --json file (void when none was written)
    juce::String curvesText;             ///< the --out file as written
    std::vector<ExportedGraph> graphs;   ///< the --out file parsed

    /** Runs the program with `arguments` plus --json and --out into a temporary folder. */
    static MeasureRun run (const juce::StringArray& arguments);

    /** Runs the program with exactly `arguments`. */
    static MeasureRun runPlain (const juce::StringArray& arguments);

    /** Parses the text export: "Graph #…" headers, then "x y" lines; false on any other line. */
    static bool parseGraphs (const juce::String& text, std::vector<ExportedGraph>& graphs);
};
