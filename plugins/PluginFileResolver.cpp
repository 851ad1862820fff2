/*
 * Maps a path or LV2 URI to plug-in descriptions by picking at most one format per input. Text
 * with a URI scheme that is not an absolute path goes to LV2, and a .vst3 path goes to VST3. A
 * file in a folder holding manifest.ttl goes to LV2 through the URIs that manifest declares. A .so
 * goes to LADSPA or VST by the symbols dlopen finds. Each branch returns at once, so later checks
 * never see an earlier match.
 */
#include "plugins/PluginFileResolver.h"
#include "plugins/Lv2ManifestReader.h"
#include "engine/LadspaPluginFormat.h"

#include <dlfcn.h>

namespace
{
// Exact name match; null when the manager lacks the format, which every caller treats as no
// candidates.
juce::AudioPluginFormat* findFormat (juce::AudioPluginFormatManager& manager, const juce::String& name)
{
    for (auto* format : manager.getFormats())
        if (format->getName() == name)
            return format;

    return nullptr;
}

void appendTypes (juce::AudioPluginFormat& format, const juce::String& identifier,
                  juce::Array<juce::PluginDescription>& result)
{
    // The format's own check runs first, so an identifier it rejects is never scanned.
    if (! format.fileMightContainThisPluginType (identifier))
        return;

    juce::OwnedArray<juce::PluginDescription> found;
    // One file may hold several plug-ins; all of them are appended in the order the format reports
    // them.
    format.findAllTypesForFile (found, identifier);

    for (auto* description : found)
        result.add (*description);
}

void appendLv2Types (juce::AudioPluginFormatManager& manager, const juce::StringArray& uris,
                     const juce::StringArray& foldersToLoad, juce::Array<juce::PluginDescription>& result)
{
    auto* lv2 = findFormat (manager, "LV2");

    if (lv2 == nullptr)
        return;

    // JUCE's LV2 host knows only the bundles in the folders it was told to search (its
    // defaults at construction, or the paths of a search); LV2_PATH is not consulted.
    // The default folders were loaded when the format was made; searching them again would
    // only reload every bundle there.
    const auto defaults = lv2->getDefaultLocationsToSearch();
    juce::FileSearchPath searchPath;

    for (const auto& folder : foldersToLoad)
    {
        if (! juce::File::isAbsolutePath (folder) || ! juce::File (folder).isDirectory())
            continue;

        bool isDefault = false;

        // Example: if the format's defaults include /usr/lib/lv2, that folder is skipped, while an
        // existing /opt/lv2 is added once.
        for (int i = 0; i < defaults.getNumPaths(); ++i)
            isDefault = isDefault || defaults[i] == juce::File (folder);

        if (! isDefault)
            searchPath.addIfNotAlreadyThere (juce::File (folder));
    }

    if (searchPath.getNumPaths() > 0)
        lv2->searchPathsForPlugins (searchPath, true, false);

    // URIs are looked up only after the folders are searched, so bundles in those folders are
    // visible to the lookup.
    for (const auto& uri : uris)
        appendTypes (*lv2, uri, result);
}
} // namespace

//==============================================================================
void PluginFileResolver::addFormats (juce::AudioPluginFormatManager& formatManager)
{
   #if JUCE_PLUGINHOST_VST
    formatManager.addFormat (new juce::VSTPluginFormat());
   #endif
   #if JUCE_PLUGINHOST_VST3
    formatManager.addFormat (new juce::VST3PluginFormat());
   #endif
   #if JUCE_PLUGINHOST_LV2
    formatManager.addFormat (new juce::LV2PluginFormat());
   #endif
   #if JUCE_PLUGINHOST_LADSPA
    formatManager.addFormat (new LadspaPluginFormat());
   #endif
}

std::unique_ptr<juce::AudioPluginFormatManager> PluginFileResolver::createFormatManager()
{
    auto manager = std::make_unique<juce::AudioPluginFormatManager>();
    addFormats (*manager);
    return manager;
}

//==============================================================================
PluginFileResolver::SharedObjectKind PluginFileResolver::classifySharedObject (const juce::File& library)
{
    // RTLD_LAZY: no symbol is bound, and nothing of the plug-in runs beyond its library
    // initialisers, which the format's own scan would run as well. RTLD_LOCAL keeps its
    // symbols out of the process's namespace.
    auto* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);

    if (handle == nullptr)
        return SharedObjectKind::notLoadable;

    auto kind = SharedObjectKind::other;

    // ladspa_descriptor is tested first, so a library that exports both it and a VST entry point
    // is classed as LADSPA.
    if (dlsym (handle, "ladspa_descriptor") != nullptr)
        kind = SharedObjectKind::ladspa;
    else if (dlsym (handle, "VSTPluginMain") != nullptr || dlsym (handle, "main") != nullptr
             || dlsym (handle, "main_plugin") != nullptr)
        kind = SharedObjectKind::vst2;

    dlclose (handle);
    return kind;
}

juce::File PluginFileResolver::findEnclosingLv2Bundle (const juce::File& file)
{
    // Only the file's own folder is checked, so manifest.ttl or a binary beside it finds the
    // bundle, but a binary in a subfolder of the bundle does not.
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();

    if (folder.getChildFile ("manifest.ttl").existsAsFile())
        return folder;

    return {};
}

bool PluginFileResolver::looksLikeUri (const juce::String& text)
{
    // RFC 3986 scheme: a letter, then letters, digits, "+", "-" or "."; then a colon.
    const auto colon = text.indexOfChar (':');

    // Example: "urn:amp" has its colon at 3 and a letters-only scheme, so it is a URI. ":x" (colon
    // at 0) is not, and neither is "1a:b" (starts with a digit). Text with no colon gives -1.
    if (colon < 1 || ! juce::CharacterFunctions::isLetter (text[0]))
        return false;

    return text.substring (0, colon).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
}

juce::Array<juce::PluginDescription> PluginFileResolver::findCandidates (juce::AudioPluginFormatManager& formatManager,
                                                                         const juce::String& pathOrUri,
                                                                         const juce::StringArray& extraLv2Folders)
{
    juce::Array<juce::PluginDescription> result;

    if (pathOrUri.isEmpty())
        return result;

    if (! juce::File::isAbsolutePath (pathOrUri) && looksLikeUri (pathOrUri))
    {
        appendLv2Types (formatManager, { pathOrUri }, extraLv2Folders, result);
        return result;
    }

    // Relative paths resolve against the current working folder; getChildFile leaves an absolute
    // path as it is.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (pathOrUri);

    if (! file.exists())
        return result;

    // A .vst3 path goes to VST3 only, and returns even when the manager lacks that format.
    if (file.hasFileExtension (".vst3"))
    {
        if (auto* vst3 = findFormat (formatManager, "VST3"))
            appendTypes (*vst3, file.getFullPathName(), result);

        return result;
    }

    if (const auto bundle = findEnclosingLv2Bundle (file); bundle != juce::File())
    {
        // The bundle's parent folder is passed as the folder to load, so the LV2 format learns
        // this bundle before its declared URIs are looked up.
        appendLv2Types (formatManager, Lv2ManifestReader::findPluginUrisInBundle (bundle),
                        { bundle.getParentDirectory().getFullPathName() }, result);
        return result;
    }

    if (file.existsAsFile() && file.hasFileExtension (".so"))
    {
        // Both formats claim every .so; asking the wrong one to scan would load the library
        // as something it is not.
        const auto kind = classifySharedObject (file);
        // Libraries classed other or notLoadable get no format, so the result stays empty.
        const char* formatName = kind == SharedObjectKind::ladspa ? "LADSPA"
                               : kind == SharedObjectKind::vst2   ? "VST"
                                                                  : nullptr;

        if (formatName != nullptr)
            if (auto* format = findFormat (formatManager, formatName))
                appendTypes (*format, file.getFullPathName(), result);
    }

    return result;
}
