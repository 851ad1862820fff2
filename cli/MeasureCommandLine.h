#pragma once

#include "cli/MeasurementOptions.h"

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

    /** --help was given: print usage, measure nothing. */
    bool helpRequested = false;

    /** Parses the arguments after the program name. On failure the message names the
        argument at fault. */
    juce::Result parse (const juce::StringArray& arguments);

    /** The usage text printed by --help. */
    static juce::String getUsage();
};
