#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The hosting format a plug-in description names ("VST", "VST3", "LV2", "LADSPA"), made
    afresh; null for a name this build does not host. Worker processes make only the formats
    they are asked for. */
struct PluginFormatByName
{
    static std::unique_ptr<juce::AudioPluginFormat> create (const juce::String& formatName);
};
