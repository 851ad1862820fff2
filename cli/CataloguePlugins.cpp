#include "cli/CataloguePlugins.h"
#include "cli/ChildRun.h"
#include "plugins/PluginFileResolver.h"
#include "plugins/PluginSearchPaths.h"
#include "settings/AppSettings.h"
#include "settings/SettingsKeys.h"

#include <atomic>
#include <cstring>
#include <iostream>
#include <set>
#include <thread>

namespace
{
/** One thing to list: a file, a bundle or a URI, with what its source added to it. */
struct Entry
{
    juce::String path;           ///< what the child lists
    juce::String selector;       ///< "<path>#<name>": only that plug-in
    bool fromFolder = false;     ///< a file found in a folder that holds no plug-in is no fault
    std::vector<std::pair<juce::String, juce::String>> parameters;
};

bool isBundle (const juce::File& file)
{
    return file.isDirectory() && (file.hasFileExtension (".lv2") || file.hasFileExtension (".vst3"));
}

/** The scanner's search of a folder: bundles are not entered; libraries anywhere else. */
void searchFolder (const juce::File& folder, std::vector<Entry>& entries)
{
    auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
    children.sort();

    for (const auto& child : children)
    {
        if (isBundle (child))
            entries.push_back ({ child.getFullPathName(), {}, true, {} });
        else if (child.isDirectory())
            searchFolder (child, entries);
        else if (child.hasFileExtension (".so") || child.hasFileExtension (".vst3"))
            entries.push_back ({ child.getFullPathName(), {}, true, {} });
    }
}

juce::Result readListFile (const juce::File& list, std::vector<Entry>& entries)
{
    juce::StringArray lines;
    list.readLines (lines);
    int lineNumber = 0;

    for (const auto& line : lines)
    {
        ++lineNumber;
        const auto text = line.trim();

        if (text.isEmpty() || text.startsWithChar ('#'))
            continue;

        auto fields = juce::StringArray::fromTokens (text, ";", "");
        Entry entry;
        auto spec = fields[0].trim();

        for (int i = 1; i < fields.size(); ++i)
        {
            const auto assignment = fields[i].trim();

            if (assignment.isEmpty())
                continue;

            if (! assignment.containsChar ('=') || assignment.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                return juce::Result::fail (list.getFullPathName() + " line " + juce::String (lineNumber)
                                           + ": a parameter is <name>=<value>, not \"" + assignment + "\"");

            entry.parameters.emplace_back (assignment.upToFirstOccurrenceOf ("=", false, false).trim(),
                                           assignment.fromFirstOccurrenceOf ("=", false, false).trim());
        }

        // "<path>#<name>" picks one plug-in of the file; a URI keeps its '#'.
        if (! PluginFileResolver::looksLikeUri (spec) || juce::File::isAbsolutePath (spec))
        {
            if (spec.containsChar ('#') && ! list.getParentDirectory().getChildFile (spec).exists())
            {
                entry.selector = spec.fromLastOccurrenceOf ("#", false, false);
                spec = spec.upToLastOccurrenceOf ("#", false, false);
            }

            spec = list.getParentDirectory().getChildFile (spec).getFullPathName();
        }

        entry.path = spec;
        entries.push_back (entry);
    }

    return juce::Result::ok();
}

CataloguePlugin fromDescription (const juce::PluginDescription& description, const juce::String& id)
{
    CataloguePlugin plugin;
    plugin.id = id;
    plugin.name = description.name;
    plugin.format = description.pluginFormatName;

    if (description.isInstrument)
        plugin.skipReason = "an instrument: only effects are measured";
    else if (description.numInputChannels == 0)
        plugin.skipReason = "a generator (no audio input): only effects are measured";

    return plugin;
}

/** The known-plug-in list of the program's settings. */
juce::Result readScanned (std::vector<CataloguePlugin>& plugins, juce::StringArray& lv2Folders)
{
    const auto settingsFile = AppSettings::getSettingsFile();
    juce::PropertiesFile settings (settingsFile, AppSettings::makeOptions());
    const auto xml = settings.getXmlValue (SettingsKeys::pluginList);

    if (xml == nullptr)
        return juce::Result::fail ("--plugins-from scanned: the program has no known-plug-in list in " + settingsFile.getFullPathName()
                                   + " (scan for plug-ins in the program first)");

    juce::KnownPluginList list;
    list.recreateFromXml (*xml);
    const auto types = list.getTypes();

    const auto scanFolders = PluginSearchPaths::getScanFolders (settings, "LV2");

    for (int i = 0; i < scanFolders.getNumPaths(); ++i)
        lv2Folders.addIfNotAlreadyThere (scanFolders[i].getFullPathName());

    for (const auto& type : types)
    {
        int sameFile = 0;

        for (const auto& other : types)
            sameFile += other.fileOrIdentifier == type.fileOrIdentifier ? 1 : 0;

        plugins.push_back (fromDescription (type, sameFile > 1 ? type.fileOrIdentifier + "#" + type.name : type.fileOrIdentifier));
    }

    return juce::Result::ok();
}

/** Lists one entry in a child process. */
std::vector<CataloguePlugin> listEntry (const Entry& entry, const juce::StringArray& lv2Folders, double timeoutSeconds, bool verbose)
{
    const auto output = juce::File::createTempFile ("klanquist-list.json");
    std::vector<std::string> arguments { ChildRun::ownExecutable().toStdString(), "--child-list", entry.path.toStdString() };

    for (const auto& folder : lv2Folders)
    {
        arguments.push_back ("--lv2-path");
        arguments.push_back (folder.toStdString());
    }

    if (verbose)
        arguments.push_back ("--verbose");

    const auto result = ChildRun::run (arguments, output, verbose, timeoutSeconds);
    const auto json = juce::JSON::parse (output.loadFileAsString());
    output.deleteFile();

    std::vector<CataloguePlugin> plugins;
    const auto fileName = juce::File::isAbsolutePath (entry.path) ? juce::File (entry.path).getFileName() : entry.path;

    auto broken = [&] (const juce::String& status, const juce::String& message)
    {
        CataloguePlugin plugin;
        plugin.id = entry.selector.isEmpty() ? entry.path : entry.path + "#" + entry.selector;
        plugin.name = entry.selector.isEmpty() ? fileName : entry.selector;
        plugin.listingStatus = status;
        plugin.listingMessage = message;
        plugin.parameters = entry.parameters;
        plugins.push_back (plugin);
        return plugins;
    };

    if (result.end == ChildRun::End::notStarted)
        return broken ("failed", "Could not start the process that lists the plug-ins of " + entry.path);

    if (result.end == ChildRun::End::timedOut)
        return broken ("timedOut", "Listing the plug-ins of " + entry.path + " took longer than " + juce::String (timeoutSeconds) + " s");

    if (result.end == ChildRun::End::signalled)
        return broken ("crashed", "Listing the plug-ins of " + entry.path + " crashed (signal " + juce::String (result.code) + ", "
                                  + juce::String (::strsignal (result.code)) + ")");

    const auto* found = json.getArray();

    if (result.code != 0 || found == nullptr || found->isEmpty())
    {
        if (entry.fromFolder)
            return plugins;   // a library of the folder that is no plug-in

        return broken ("failed", "No plug-in found in " + entry.path);
    }

    juce::StringArray names;

    for (const auto& item : *found)
    {
        CataloguePlugin plugin;
        const auto name = item["name"].toString();
        names.add (name);

        if (entry.selector.isNotEmpty() && ! name.equalsIgnoreCase (entry.selector))
            continue;

        const bool lv2 = item["format"].toString() == "LV2";
        plugin.id = lv2 ? item["identifier"].toString()
                        : (found->size() > 1 ? entry.path + "#" + name : entry.path);
        plugin.name = name;
        plugin.format = item["format"].toString();
        plugin.parameters = entry.parameters;

        if (lv2 && juce::File::isAbsolutePath (entry.path))
            plugin.lv2Folders.add (PluginFileResolver::findEnclosingLv2Bundle (juce::File (entry.path)).getParentDirectory().getFullPathName());

        if ((bool) item["instrument"])
            plugin.skipReason = "an instrument: only effects are measured";
        else if ((int) item["inputs"] == 0)
            plugin.skipReason = "a generator (no audio input): only effects are measured";

        plugins.push_back (plugin);
    }

    if (plugins.empty())
        return broken ("failed", "No plug-in named \"" + entry.selector + "\" in " + entry.path + "; it holds: " + names.joinIntoString (", "));

    return plugins;
}
} // namespace

int CataloguePlugins::listInChild (const juce::String& path, const juce::StringArray& lv2Folders)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto formats = PluginFileResolver::createFormatManager();
    const auto candidates = PluginFileResolver::findCandidates (*formats, path, lv2Folders);
    juce::Array<juce::var> found;

    for (const auto& candidate : candidates)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("name", candidate.name);
        object->setProperty ("format", candidate.pluginFormatName);
        object->setProperty ("identifier", candidate.fileOrIdentifier);
        object->setProperty ("instrument", candidate.isInstrument);
        object->setProperty ("inputs", candidate.numInputChannels);
        found.add (juce::var (object));
    }

    std::cout << juce::JSON::toString (found, true) << std::endl;
    return 0;
}

juce::Result CataloguePlugins::find (const juce::StringArray& sources, const juce::StringArray& lv2Folders, int jobs,
                                     double timeoutSeconds, bool verbose, std::vector<CataloguePlugin>& plugins)
{
    std::vector<Entry> entries;
    std::vector<CataloguePlugin> scanned;
    auto folders = lv2Folders;

    for (const auto& source : sources)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (source);

        if (source == "scanned")
        {
            if (auto read = readScanned (scanned, folders); read.failed())
                return read;
        }
        else if (file.isDirectory() && ! isBundle (file))
        {
            searchFolder (file, entries);
        }
        else if (file.existsAsFile() && ! file.hasFileExtension (".so") && ! file.hasFileExtension (".vst3"))
        {
            if (auto read = readListFile (file, entries); read.failed())
                return read;
        }
        else if (file.exists())
        {
            entries.push_back ({ file.getFullPathName(), {}, false, {} });
        }
        else
        {
            return juce::Result::fail ("--plugins-from " + source + ": no such folder or list file (or \"scanned\" for the program's list)");
        }
    }

    // A folder's LV2 bundles find each other's URIs through their folders.
    for (const auto& entry : entries)
        if (juce::File::isAbsolutePath (entry.path))
            if (const auto bundle = PluginFileResolver::findEnclosingLv2Bundle (juce::File (entry.path)); bundle.exists())
                folders.addIfNotAlreadyThere (bundle.getParentDirectory().getFullPathName());

    std::vector<std::vector<CataloguePlugin>> listed (entries.size());
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;

    for (int i = 0; i < juce::jmax (1, jobs); ++i)
        workers.emplace_back ([&]
        {
            for (auto index = next++; index < entries.size(); index = next++)
                listed[index] = listEntry (entries[index], folders, timeoutSeconds, verbose);
        });

    for (auto& worker : workers)
        worker.join();

    std::set<juce::String> seen;

    auto add = [&] (CataloguePlugin plugin)
    {
        if (! seen.insert (plugin.id).second)
            return;

        for (const auto& folder : folders)
            plugin.lv2Folders.addIfNotAlreadyThere (folder);

        plugins.push_back (plugin);
    };

    for (auto& group : listed)
        for (auto& plugin : group)
            add (plugin);

    for (auto& plugin : scanned)
        add (plugin);

    return juce::Result::ok();
}
