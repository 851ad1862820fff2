/*
 * A plug-in format that hands scanning and description queries to its lister member unchanged and
 * creates instances through LadspaPluginInstance::create. Creation runs with the working directory
 * set to the plug-in file's folder and restored afterwards. It reports through the callback before
 * returning, with an error message when nothing was created. The format is compiled only when
 * JUCE_PLUGINHOST_LADSPA is set.
 */
#include "engine/LadspaPluginFormat.h"
#include "engine/LadspaPluginInstance.h"

#if JUCE_PLUGINHOST_LADSPA

LadspaPluginFormat::LadspaPluginFormat() = default;
LadspaPluginFormat::~LadspaPluginFormat() = default;

//==============================================================================
void LadspaPluginFormat::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& fileOrIdentifier)
{
    lister.findAllTypesForFile (results, fileOrIdentifier);
}

bool LadspaPluginFormat::fileMightContainThisPluginType (const juce::String& fileOrIdentifier)
{
    return lister.fileMightContainThisPluginType (fileOrIdentifier);
}

juce::String LadspaPluginFormat::getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier)
{
    return lister.getNameOfPluginFromIdentifier (fileOrIdentifier);
}

bool LadspaPluginFormat::pluginNeedsRescanning (const juce::PluginDescription& description)
{
    return lister.pluginNeedsRescanning (description);
}

juce::StringArray LadspaPluginFormat::searchPathsForPlugins (const juce::FileSearchPath& directories, bool recursive, bool allowAsync)
{
    return lister.searchPathsForPlugins (directories, recursive, allowAsync);
}

bool LadspaPluginFormat::doesPluginStillExist (const juce::PluginDescription& description)
{
    return lister.doesPluginStillExist (description);
}

juce::FileSearchPath LadspaPluginFormat::getDefaultLocationsToSearch()
{
    return lister.getDefaultLocationsToSearch();
}

//==============================================================================
void LadspaPluginFormat::createPluginInstance (const juce::PluginDescription& description, double initialSampleRate,
                                               int initialBufferSize, PluginCreationCallback callback)
{
    std::unique_ptr<LadspaPluginInstance> result;

    // A file the lister rejects skips creation and goes straight to the error path.
    if (fileMightContainThisPluginType (description.fileOrIdentifier))
    {
        const juce::File file (description.fileOrIdentifier);

        // Some plug-ins find their data files relative to the working directory.
        const auto previousWorkingDirectory = juce::File::getCurrentWorkingDirectory();
        // The working directory belongs to the whole process, so other threads also see the
        // plug-in's folder until it is restored.
        file.getParentDirectory().setAsCurrentWorkingDirectory();

        // A listed description's unique ID is the plug-in's index in its library.
        const auto index = description.uniqueId != 0 ? description.uniqueId : description.deprecatedUid;
        // Uses deprecatedUid when uniqueId is 0.
        result = LadspaPluginInstance::create (file, index, initialSampleRate, initialBufferSize);

        // Restored whether or not creation succeeded.
        previousWorkingDirectory.setAsCurrentWorkingDirectory();
    }

    juce::String error;

    if (result == nullptr)
        error = TRANS ("Unable to load XXX plug-in file").replace ("XXX", "LADSPA");

    // The callback is called synchronously, before this function returns, and receives either the
    // instance or the error message.
    callback (std::move (result), error);
}

bool LadspaPluginFormat::requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const
{
    // Creation finishes inside createPluginInstance, so the message thread need not stay free
    // while it runs.
    return false;
}

#endif
