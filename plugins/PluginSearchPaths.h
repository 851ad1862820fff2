#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Where plug-ins and the program's own helpers live on Linux.

    Scan folders follow the usual conventions of each format; the worker and the reference
    plug-ins are found relative to the running executable only (never in the working folder or
    another writable place), so the build tree and an installed prefix both work.
*/
class PluginSearchPaths
{
public:
    //==============================================================================
    /** The folders a scan of this format searches by default:
        VST3 ~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3;
        LV2 the folders of LV2_PATH, ~/.lv2, /usr/lib/lv2, /usr/local/lib/lv2;
        LADSPA the folders of LADSPA_PATH, /usr/lib/ladspa, /usr/local/lib/ladspa, ~/.ladspa;
        VST ~/.vst, /usr/lib/vst, /usr/lib/lxvst, /usr/local/lib/vst.
        Empty for other formats. */
    static juce::FileSearchPath getDefaultFolders (const juce::String& formatName);

    /** The settings key under which the platform's scan dialog keeps a format's folders. */
    static juce::String getScanPathKey (const juce::String& formatName);

    /** Stores the default folders for every format that has none stored yet, so the scan
        dialog opens with them. */
    static void storeDefaultsWhereMissing (juce::PropertySet& settings, juce::AudioPluginFormatManager& formats);

    /** The scan folders of a format: the stored ones, else the defaults. */
    static juce::FileSearchPath getScanFolders (const juce::PropertySet& settings, const juce::String& formatName);

    /** Makes the LV2 host know the bundles in these folders besides its own defaults
        (JUCE's LV2 host ignores LV2_PATH). Only Turtle is read. */
    static void loadLv2Folders (juce::AudioPluginFormatManager& formats, const juce::FileSearchPath& folders);

    /** The first of `candidates`' scan folders that exists, for a file chooser to open in;
        none when no plug-in folder exists. */
    static juce::File findExistingPluginFolder (const juce::PropertySet& settings, juce::AudioPluginFormatManager& formats);

    //==============================================================================
    /** The scanner worker: "Veltrop" beside the running program (build tree), else in the
        program's private folder of the install prefix (<prefix>/libexec/klanquist). Returns the
        first of them that exists, or the install location when neither does. */
    static juce::File findWorkerExecutable();

    /** The library folder of the install prefix the running program belongs to
        (<prefix>/lib): where `cmake --install` puts the reference plug-ins. */
    static juce::File getInstalledLibraryFolder();

    /** The folder of the running executable. */
    static juce::File getExecutableFolder();
};
