#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Restores the known-plug-in list from the settings at start-up without trusting what an
    older run stored: a value that is not a plug-in list leaves the list empty, and plug-ins
    whose files (or LV2 URIs) are gone are dropped. In both cases the stored value is first
    written to a file beside the settings file, so nothing the user had is lost silently.
*/
class KnownPluginListStore
{
public:
    struct Result
    {
        bool wasStored = false;     ///< the settings held a value under the key
        bool unreadable = false;    ///< it was not a plug-in list: the list stays empty
        int numPruned = 0;          ///< plug-ins dropped because they no longer exist
        juce::File keptAside;       ///< where the original value was written, if anywhere
    };

    /** Fills `list` from the value under `key`. Call after the formats know every folder
        their plug-ins may come from (LV2 bundles outside the host's defaults). */
    static Result restore (juce::KnownPluginList& list, juce::PropertiesFile& settings,
                           juce::AudioPluginFormatManager& formats, const juce::String& key = "pluginList");

    /** The file a stored value is kept in: beside the settings file, named after it and
        `what` ("unreadable" or "pruned"). */
    static juce::File getKeptAsideFile (const juce::PropertiesFile& settings, const juce::String& what);
};
