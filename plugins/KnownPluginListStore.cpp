/*
 * Restores a known-plug-in list from one settings value. Text that does not parse to a
 * KNOWNPLUGINS element is removed from the settings. Types the format manager reports as gone are
 * pruned from the list, and only a pruned list is written back. In both cases the raw stored text
 * is first copied to a sibling file.
 */
#include "plugins/KnownPluginListStore.h"

juce::File KnownPluginListStore::getKeptAsideFile (const juce::PropertiesFile& settings, const juce::String& what)
{
    const auto file = settings.getFile();
    // Example: for a settings file app.settings and what "pruned", the copy is
    // app.settings.pluginList.pruned in the same folder.
    return file.getSiblingFile (file.getFileName() + ".pluginList." + what);
}

KnownPluginListStore::Result KnownPluginListStore::restore (juce::KnownPluginList& list, juce::PropertiesFile& settings,
                                                            juce::AudioPluginFormatManager& formats, const juce::String& key)
{
    Result result;

    if (! settings.containsKey (key))
        return result;

    result.wasStored = true;
    const auto stored = settings.getValue (key);
    auto xml = juce::parseXML (stored);

    const auto keepAside = [&] (const juce::String& what)
    {
        auto aside = getKeptAsideFile (settings, what);
        aside.getParentDirectory().createDirectory();

        if (aside.replaceWithText (stored))
            result.keptAside = aside;
    };

    if (xml == nullptr || ! xml->hasTagName ("KNOWNPLUGINS"))
    {
        result.unreadable = true;
        keepAside ("unreadable");
        settings.removeValue (key);
        return result;
    }

    list.recreateFromXml (*xml);

    for (auto& type : list.getTypes())
    {
        if (! formats.doesPluginStillExist (type))
        {
            list.removeType (type);
            ++result.numPruned;
        }
    }

    if (result.numPruned > 0)
    {
        keepAside ("pruned");

        // Writing the pruned list back means the next restore starts from it and does not prune
        // the same types again.
        if (auto pruned = list.createXml())
            settings.setValue (key, pruned.get());
    }

    return result;
}
