#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Finds the plug-ins a file, an LV2 bundle or an LV2 URI holds, as descriptions that the
    format manager can instantiate. The program's file loading and the command-line
    measurer both go through here, so they accept the same things.

    - a `.vst3` bundle: its VST3 plug-ins;
    - a `.so`: LADSPA or VST2, told apart by the entry point the library exports
      (ladspa_descriptor, or VSTPluginMain / main); only that format scans it;
    - an LV2 bundle folder, or any file inside one (manifest.ttl, the binary): the plug-ins
      its manifest declares;
    - an LV2 URI: that plug-in, from the default LV2 folders and the extra folders given.

    The scans are the formats' own: a LADSPA or VST2 scan runs the library's code (JUCE
    instantiates to describe), an LV2 one reads only Turtle. Call from the message thread.
*/
class PluginFileResolver
{
public:
    //==============================================================================
    /** What a library exports. */
    enum class SharedObjectKind { notLoadable, ladspa, vst2, other };

    /** Adds the formats hosted on Linux in the program's order: VST, VST3, LV2, LADSPA. */
    static void addFormats (juce::AudioPluginFormatManager& formatManager);

    /** A new manager holding addFormats()'s formats. */
    static std::unique_ptr<juce::AudioPluginFormatManager> createFormatManager();

    //==============================================================================
    /** The candidates `pathOrUri` holds, in the order the format lists them; empty when
        there are none (no such file, not a plug-in, a format the manager lacks).
        `extraLv2Folders` are folders of LV2 bundles searched besides the default ones when
        an LV2 URI is given. */
    static juce::Array<juce::PluginDescription> findCandidates (juce::AudioPluginFormatManager& formatManager,
                                                                const juce::String& pathOrUri,
                                                                const juce::StringArray& extraLv2Folders = {});

    /** Opens the library without binding its symbols and looks up the entry points. Runs the
        library's initialisers, as every format's scan of it would. */
    static SharedObjectKind classifySharedObject (const juce::File& library);

    /** The LV2 bundle `file` is or lies in (a folder holding manifest.ttl), or none. */
    static juce::File findEnclosingLv2Bundle (const juce::File& file);

    /** True when the text is a URI (a scheme followed by a colon), not a path. */
    static bool looksLikeUri (const juce::String& text);
};
