#pragma once

#include "cli/CatalogueCase.h"

#include <vector>

/**
    The plug-ins of a catalogue run's sources (--plugins-from):
    - a folder: searched recursively like the scanner searches its folders, every format at
      once (LV2 and VST3 bundles, LADSPA and VST2 libraries); every plug-in of a file that
      holds several, each as "<file>#<name>";
    - a list file: one plug-in a line (a path, "<path>#<name>" or an LV2 URI; relative paths
      from the list's folder), blank lines and lines starting with "#" ignored, parameters
      after ";" ("<plug-in>; gain=-6; drive=2");
    - "scanned": the program's own known-plug-in list, from its settings file.
    A LADSPA or VST2 library runs code while it is listed, so files are listed by child
    processes (this program with --child-list), a batch each, with a deadline: a file that
    crashes or hangs is listed again alone and becomes that plug-in's crashed or timed-out
    cases. Instruments and generators are
    kept with the reason they are skipped.
*/
namespace CataloguePlugins
{
    /** Fails (a bad argument) when a source is none of the three or cannot be read. */
    juce::Result find (const juce::StringArray& sources, const juce::StringArray& lv2Folders, int jobs, double timeoutSeconds,
                       bool verbose, std::vector<CataloguePlugin>& plugins);

    /** The child's side: for each path of the file `pathsFile` (one a line), prints a line of
        JSON with the path and the plug-ins it holds, as soon as it is listed; exit code 0. */
    int listInChild (const juce::String& pathsFile, const juce::StringArray& lv2Folders);
}
