#include "app/ReferencePluginDefaults.h"
#include "plugins/PluginFileResolver.h"
#include "plugins/PluginSearchPaths.h"
#include "plugins/Lv2ManifestReader.h"

namespace ReferencePluginDefaults
{

juce::File getDefaultFolder()
{
    // The build tree keeps them in "testplugins" beside the program; an installed program has
    // them in the library folder of its own prefix, never in the tree it was built in.
    const auto buildTree = PluginSearchPaths::getExecutableFolder().getChildFile ("testplugins");

    if (buildTree.isDirectory())
        return buildTree;

    return PluginSearchPaths::getInstalledLibraryFolder();
}

int addTo (juce::KnownPluginList& list, juce::AudioPluginFormatManager& formatManager, const juce::File& folder)
{
    const auto findFormat = [&formatManager] (const juce::String& name) -> juce::AudioPluginFormat*
    {
        for (auto* format : formatManager.getFormats())
            if (format->getName() == name)
                return format;

        return nullptr;
    };

    // Each file is identified through the list, that is by its scanner when it has one: the
    // newcomer's first list comes about as any scan would.
    std::vector<std::pair<juce::String, juce::String>> candidates;   // format, file or identifier

    const auto lv2Bundle = folder.getChildFile ("lv2/klanquist-reference.lv2");
    if (lv2Bundle.isDirectory())
    {
        juce::FileSearchPath lv2Folder;
        lv2Folder.add (lv2Bundle.getParentDirectory());
        PluginSearchPaths::loadLv2Folders (formatManager, lv2Folder);

        for (auto& uri : Lv2ManifestReader::findPluginUrisInBundle (lv2Bundle))
            candidates.emplace_back ("LV2", uri);
    }

    const auto ladspaFile = folder.getChildFile ("ladspa/klanquist-reference.so");
    if (ladspaFile.existsAsFile())
        candidates.emplace_back ("LADSPA", ladspaFile.getFullPathName());

    // "VST3" in the build tree, "vst3" where it is installed; other plug-ins installed there
    // are not ours.
    juce::Array<juce::File> bundles;
    for (auto* name : { "VST3", "vst3" })
        for (auto& bundle : folder.getChildFile (name).findChildFiles (juce::File::findDirectories, false, "KlanquistReference*.vst3"))
            bundles.addIfNotAlreadyThere (bundle);

    for (auto& bundle : bundles)
        candidates.emplace_back ("VST3", bundle.getFullPathName());

    const auto before = list.getNumTypes();

    for (auto& [formatName, identifier] : candidates)
    {
        if (auto* format = findFormat (formatName))
        {
            juce::OwnedArray<juce::PluginDescription> found;
            list.scanAndAddFile (identifier, true, found, *format);
        }
    }

    if (! candidates.empty())
        list.scanFinished();

    return list.getNumTypes() - before;
}

} // namespace ReferencePluginDefaults
