/*
 * Maps a format name to a new format object, each case compiled in only when the build hosts that
 * format; any other name yields null.
 */
#include "worker/PluginFormatByName.h"
#include "engine/LadspaPluginFormat.h"

std::unique_ptr<juce::AudioPluginFormat> PluginFormatByName::create (const juce::String& formatName)
{
   #if JUCE_PLUGINHOST_VST
    if (formatName == "VST")    return std::make_unique<juce::VSTPluginFormat>();
   #endif
   #if JUCE_PLUGINHOST_VST3
    if (formatName == "VST3")   return std::make_unique<juce::VST3PluginFormat>();
   #endif
   #if JUCE_PLUGINHOST_LV2
    if (formatName == "LV2")    return std::make_unique<juce::LV2PluginFormat>();
   #endif
   #if JUCE_PLUGINHOST_LADSPA
    if (formatName == "LADSPA") return std::make_unique<LadspaPluginFormat>();
   #endif

    // Keeps formatName used when no format is compiled in.
    juce::ignoreUnused (formatName);
    return nullptr;
}
