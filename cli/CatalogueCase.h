#pragma once

#include "measurements/MeasurementAnalysis.h"

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

/**
    One plug-in of a catalogue run, as found in a folder, a list file or the known-plug-in
    list: what --plugin takes to load it, and what the run needs to know before loading it.
*/
struct CataloguePlugin
{
    /** What --plugin takes: an LV2 URI, a file, or "<file>#<name>" for one of several. */
    juce::String id;

    /** The plug-in's own name and format ("LV2", "LADSPA", "VST", "VST3"); the id where the
        plug-in could not be listed. */
    juce::String name;
    juce::String format;

    /** Folders of LV2 bundles the child needs to find the URI. */
    juce::StringArray lv2Folders;

    /** Parameters set for this plug-in (a list file's "; name=value"). */
    std::vector<std::pair<juce::String, juce::String>> parameters;

    /** Why it is not measured (an instrument, a generator); empty when it is. */
    juce::String skipReason;

    /** When listing it failed: the status ("failed", "crashed", "timedOut") and message
        every case of it carries. */
    juce::String listingStatus;
    juce::String listingMessage;
};

/**
    One case of a catalogue run: a plug-in, an analysis and a sample rate, and how it ended.
*/
struct CatalogueCase
{
    CataloguePlugin plugin;
    MeasurementAnalysis analysis = MeasurementAnalysis::thd;
    double sampleRate = 44100.0;

    //==============================================================================
    /** "ok", "failed", "crashed", "timedOut", "outside" (a baseline, --expect or latency
        check not met) or "skipped". */
    juce::String status;
    juce::String message;
    juce::String step;
    double seconds = 0.0;

    /** The measurement's JSON summary (void when it produced none). */
    juce::var summary;

    /** The curves in the text export format, when done. */
    std::string curvesText;

    /** The picture's file name in the report's folder, when one was drawn. */
    juce::String pictureFile;

    /** Against the baseline folder: "", "new", "same", "changed", "written"; and why. */
    juce::String baseline;
    juce::String baselineMessage;

    //==============================================================================
    /** The case's name, stable across runs: "<plug-in id> <analysis> <rate>". */
    juce::String getName() const;

    /** "thd", or "thd @ 96000 Hz" where a run has several rates: a JUnit testsuite. */
    juce::String getSuiteName (bool withRate) const;

    /** "Klanquist Reference Gain (LV2)". */
    juce::String getDisplayName() const;

    /** A file name made of the case's name: safe characters and a hash of the whole name. */
    juce::String getFileStem() const;

    /** The exit code this case alone would give: 0 ok or skipped, 1 failed, 3 crashed or
        timed out, 4 outside. */
    int getExitCode() const;

    /** A few figures of the summary for a table ("thdDb -93.2, gainDb 0.00"). */
    juce::String getKeyFigures() const;

    juce::var toJson() const;
    static CatalogueCase fromJson (const juce::var& json);

    /** A stable hash of a text (FNV-1a), the same on every machine and run. */
    static juce::uint64 stableHash (const juce::String& text);
};
