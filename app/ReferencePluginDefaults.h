#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The reference plug-ins the project builds next to the program (pass-through, gain, delay,
    tanh drive, Hammerstein system, mono gain): a newcomer with no plug-ins of their own finds
    them among the known plug-ins and can measure something at once.
*/
namespace ReferencePluginDefaults
{
    /** The folder the build puts them in ("testplugins" beside the program), or, for an
        installed program, the library folder of its install prefix. */
    juce::File getDefaultFolder();

    /** Adds every reference plug-in found under `folder` (its lv2/, ladspa/ and VST3/ or
        vst3/ sub-folders) to the list; returns how many it added. Faulty fixtures are never added. */
    int addTo (juce::KnownPluginList& list, juce::AudioPluginFormatManager& formatManager, const juce::File& folder);
}
