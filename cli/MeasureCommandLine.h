#pragma once

#include "cli/Expectation.h"
#include "cli/RealtimeCheck.h"
#include "cli/MeasurementOptions.h"

#include <vector>

/**
    The command line of klanquist-measure: turns the arguments into MeasurementOptions and
    the output files, or a message saying what is wrong with them.
*/
struct MeasureCommandLine
{
    MeasurementOptions options;

    /** Text export of the curves; empty for none. */
    juce::String curvesFile;

    /** Summary as JSON; "-" for standard output, empty for none. */
    juce::String jsonFile;

    /** The analysis drawn by the program's view, as PNG; empty for none. */
    juce::String pngFile;

    /** The data sheet (--analysis specsheet) as a self-contained HTML page; empty for none. */
    juce::String htmlFile;

    /** The whole measurement's limit in seconds; past it the run ends with exit code 3. */
    double timeoutSeconds = 60.0;

    /** Runs the plug-in in the measurer's own process (for a debugger) rather than in a
        child process that may crash or hang without taking the measurer along. */
    bool inProcess = false;

    /** A curve file (--out) of an earlier run to compare the curves with; empty for none. */
    juce::String compareFile;

    /** Largest difference from the baseline counted as the same: in dB for level curves,
        in degrees for phase curves. */
    double toleranceDb = 0.1;
    double toleranceDegrees = 1.0;

    /** Fails the run (exit 4) when the measured latency differs from the reported one by
        more than a sample. */
    bool checkLatency = false;

    /** Fails the run (exit 4) when the realtime analysis finds a call a real-time thread must
        not make or a denormal slowdown (--check-realtime); with its tolerances
        (--calls-tolerance, --denormal-tolerance). */
    bool checkRealtime = false;
    RealtimeCheck realtimeCheck;

    /** Bounds on figures of the result (--expect); one not met ends the run with exit 4. */
    std::vector<Expectation> expectations;

    /** Lets what the plug-in formats log while loading (module paths and the like) through
        to stderr. */
    bool verbose = false;

    /** Hidden options of the child process that runs the plug-in: the folder its results
        go to and the pipe its steps are written to. */
    juce::String childOutputFolder;
    int childReportFd = -1;

    //==============================================================================
    /** Catalogue runs: many plug-ins, analyses and sample rates in one command. */

    /** --plugins-from, as given: folders, list files or "scanned". */
    juce::StringArray pluginSources;

    /** --analyses (or a single --analysis with --plugins-from), in the order given. */
    std::vector<MeasurementAnalysis> analyses;

    /** --sample-rates (or a single --sample-rate), in Hz, in the order given. */
    std::vector<double> sampleRates;

    /** Cases run at once (-j); 0 for the number of cores. */
    int jobs = 0;

    /** --shard I/N: this run takes share I (1 … N) of the cases; 0/0 for all. */
    int shardIndex = 0;
    int shardCount = 0;

    /** Earlier runs' --json reports to merge instead of measuring. */
    juce::StringArray mergeReports;

    /** JUnit XML of a catalogue run; empty for none. */
    juce::String junitFile;

    /** Folder of an HTML report (index.html, the JSON and the pictures); empty for none. */
    juce::String reportFolder;

    /** Folder of one curve file per case: written with --update-baselines, else compared. */
    juce::String baselineFolder;
    bool updateBaselines = false;

    /** The options given that each case of a catalogue run receives (--level-db, --param,
        --expect …), in the order given, each with its value (empty for a flag). */
    std::vector<std::pair<juce::String, juce::String>> caseOptions;

    /** Hidden option of the child process that lists the plug-ins a file holds. */
    juce::String childListPath;

    /** Hidden option of the child process that measures several cases of one plug-in in
        sequence: the file of their arguments. */
    juce::String childCasesPath;

    /** True for a run over many plug-ins (--plugins-from) or a merge of reports. */
    bool isCatalogue() const    { return ! pluginSources.isEmpty() || ! mergeReports.isEmpty(); }

    /** --help was given: print usage, measure nothing. */
    bool helpRequested = false;

    /** Parses the arguments after the program name. On failure the message names the
        argument at fault and what it accepts: an unknown option, a bad value, an option
        given twice that can be given once, or one that means nothing with the analysis
        chosen or without its partner (see getAnalysesTaking). */
    juce::Result parse (const juce::StringArray& arguments);

    /** The analyses an option applies to, for the options that apply to some analyses only
        (--level-db, --frequency, --display, --order, --check-latency, --block-sizes,
        --check-realtime and its tolerances); empty
        for every other option. The one table of what each analysis reads. */
    static std::vector<MeasurementAnalysis> getAnalysesTaking (const juce::String& option);

    /** The usage text printed by --help. */
    static juce::String getUsage();
};
