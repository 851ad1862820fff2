#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Builds that host no LADSPA plug-ins (JUCE_PLUGINHOST_LADSPA 0) have no such format.
#if JUCE_PLUGINHOST_LADSPA

/**
    The "LADSPA" plug-in format, whose instances run their plug-in at the sample rate they are
    given: the plug-in is instantiated at the rate passed to createPluginInstance, and anew
    (control values carried over) when prepareToPlay comes with another one. A LADSPA plug-in
    learns its rate only from instantiate(), so a plug-in made once at a fixed rate would
    compute its filters and delays for that rate whatever rate it is fed.

    Everything else is as JUCE's own LADSPA host does it, so that stored plug-in lists, sessions
    and states stay valid: finding and listing the plug-ins of a file (JUCE's format does it),
    the description of an instance, one parameter per control port (ID: the port index) with
    JUCE's mapping of the 0 … 1 value onto the port's range, defaults and value text, the state
    as the parameters' 0 … 1 values in float, no latency, processing in place in single
    precision.
*/
class LadspaPluginFormat final : public juce::AudioPluginFormat
{
public:
    LadspaPluginFormat();
    ~LadspaPluginFormat() override;

    //==============================================================================
    juce::String getName() const override                                   { return "LADSPA"; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String& fileOrIdentifier) override;
    bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) override;
    juce::String getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier) override;
    bool pluginNeedsRescanning (const juce::PluginDescription&) override;
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool recursive, bool allowAsync) override;
    bool doesPluginStillExist (const juce::PluginDescription&) override;
    juce::FileSearchPath getDefaultLocationsToSearch() override;
    bool canScanForPlugins() const override                                 { return true; }
    bool isTrivialToScan() const override                                   { return false; }

private:
    void createPluginInstance (const juce::PluginDescription&, double initialSampleRate, int initialBufferSize,
                               PluginCreationCallback) override;
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override;

    /** Lists plug-ins and answers the questions about files. */
    juce::LADSPAPluginFormat lister;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LadspaPluginFormat)
};

#endif
