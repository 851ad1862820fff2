/*
 * Builds per-format folder lists from fixed Linux locations and, for LV2 and LADSPA, the matching
 * environment variable. Stored settings override these per format, under keys from getScanPathKey.
 * The file also feeds non-default folders to the LV2 format. It locates the Veltrop worker and the
 * library folder relative to the executable's resolved location. The KLANQUIST_BIN_TO_LIBEXEC and
 * KLANQUIST_BIN_TO_LIB offsets default to ../libexec and ../lib unless defined at build time.
 */
#include "plugins/PluginSearchPaths.h"

#ifndef KLANQUIST_BIN_TO_LIBEXEC
 #define KLANQUIST_BIN_TO_LIBEXEC "../libexec"
#endif
#ifndef KLANQUIST_BIN_TO_LIB
 #define KLANQUIST_BIN_TO_LIB "../lib"
#endif

namespace
{
juce::FileSearchPath fromEnvironment (const char* variable)
{
    // Colon-separated, as in the shell; relative entries are skipped, since they would depend
    // on the folder the program happens to be started from.
    juce::FileSearchPath result;

    // Each entry is trimmed before the checks, so " /opt/lv2 " yields /opt/lv2 and an empty entry
    // is dropped.
    for (auto& entry : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable (variable, {}), ":", {}))
        if (entry.trim().isNotEmpty() && juce::File::isAbsolutePath (entry.trim()))
            result.addIfNotAlreadyThere (juce::File (entry.trim()));

    return result;
}

void addAll (juce::FileSearchPath& path, std::initializer_list<const char*> folders)
{
    for (auto* folder : folders)
        path.addIfNotAlreadyThere (juce::File (juce::String (folder).replace ("~", juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName())));
}
} // namespace

juce::FileSearchPath PluginSearchPaths::getDefaultFolders (const juce::String& formatName)
{
    juce::FileSearchPath path;

    if (formatName == "VST3")
    {
        addAll (path, { "~/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3" });
    }
    else if (formatName == "LV2")
    {
        // The environment's folders come first and fixed ones are added only if absent, so
        // LV2_PATH decides the order.
        path = fromEnvironment ("LV2_PATH");
        addAll (path, { "~/.lv2", "/usr/lib/lv2", "/usr/local/lib/lv2" });
    }
    else if (formatName == "LADSPA")
    {
        path = fromEnvironment ("LADSPA_PATH");
        addAll (path, { "/usr/lib/ladspa", "/usr/local/lib/ladspa", "~/.ladspa" });
    }
    else if (formatName == "VST")
    {
        addAll (path, { "~/.vst", "/usr/lib/vst", "/usr/lib/lxvst", "/usr/local/lib/vst" });
    }

    return path;
}

juce::String PluginSearchPaths::getScanPathKey (const juce::String& formatName)
{
    // For example "LV2" gives "lastPluginScanPath_LV2".
    return "lastPluginScanPath_" + formatName;
}

void PluginSearchPaths::storeDefaultsWhereMissing (juce::PropertySet& settings, juce::AudioPluginFormatManager& formats)
{
    for (auto* format : formats.getFormats())
    {
        const auto key = getScanPathKey (format->getName());
        const auto defaults = getDefaultFolders (format->getName());

        // A value of only whitespace counts as missing, and formats without defaults leave their
        // setting untouched.
        if (defaults.getNumPaths() > 0 && settings.getValue (key).trim().isEmpty())
            settings.setValue (key, defaults.toString());
    }
}

juce::FileSearchPath PluginSearchPaths::getScanFolders (const juce::PropertySet& settings, const juce::String& formatName)
{
    const auto stored = settings.getValue (getScanPathKey (formatName)).trim();
    return stored.isNotEmpty() ? juce::FileSearchPath (stored) : getDefaultFolders (formatName);
}

void PluginSearchPaths::loadLv2Folders (juce::AudioPluginFormatManager& formats, const juce::FileSearchPath& folders)
{
    for (auto* format : formats.getFormats())
    {
        if (format->getName() != "LV2")
            continue;

        // The host's own defaults are loaded when it is made; loading them again would only
        // reload every bundle there.
        const auto defaults = format->getDefaultLocationsToSearch();
        juce::FileSearchPath extra;

        for (int i = 0; i < folders.getNumPaths(); ++i)
        {
            bool isDefault = false;

            // Example: given /usr/lib/lv2 and /opt/lv2, with /usr/lib/lv2 among the format's
            // defaults, only /opt/lv2 is searched, and only if it is a folder.
            for (int j = 0; j < defaults.getNumPaths(); ++j)
                isDefault = isDefault || defaults[j] == folders[i];

            if (! isDefault && folders[i].isDirectory())
                extra.addIfNotAlreadyThere (folders[i]);
        }

        if (extra.getNumPaths() > 0)
            format->searchPathsForPlugins (extra, true, false);
    }
}

juce::File PluginSearchPaths::findExistingPluginFolder (const juce::PropertySet& settings, juce::AudioPluginFormatManager& formats)
{
    for (auto* format : formats.getFormats())
    {
        const auto folders = getScanFolders (settings, format->getName());

        // Formats are tried in the manager's order, and each one's folders in order, so the first
        // existing folder of the earliest format wins.
        for (int i = 0; i < folders.getNumPaths(); ++i)
            if (folders[i].isDirectory())
                return folders[i];
    }

    return {};
}

//==============================================================================
juce::File PluginSearchPaths::getExecutableFolder()
{
    // The executable's real location: a symbolic link to the program elsewhere still finds
    // the helpers installed with it.
    auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    while (exe.isSymbolicLink())
    {
        auto target = exe.getLinkedTarget();

        // A link whose target resolves to itself ends the loop instead of repeating forever.
        if (target == exe)
            break;

        exe = target;
    }

    return exe.getParentDirectory();
}

juce::File PluginSearchPaths::findWorkerExecutable()
{
    const auto folder = getExecutableFolder();
    const juce::File candidates[] = { folder.getChildFile ("Veltrop"),
                                      folder.getChildFile (KLANQUIST_BIN_TO_LIBEXEC).getChildFile ("klanquist/Veltrop") };

    for (auto& candidate : candidates)
        if (candidate.existsAsFile())
            return candidate;

    // When neither candidate exists the install location is still returned, so the result may not
    // exist.
    return candidates[1];
}

juce::File PluginSearchPaths::getInstalledLibraryFolder()
{
    // The macro is a relative step from the executable's folder, as in <prefix>/bin/../lib.
    return getExecutableFolder().getChildFile (KLANQUIST_BIN_TO_LIB);
}
