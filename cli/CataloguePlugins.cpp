/*
 * Turns --plugins-from sources into CataloguePlugin records. Folders are searched, list files
 * parsed and the settings' known-plug-in list read; every file, bundle or URI gathered as an Entry
 * is then listed by a child process running this program with --child-list. find splits the
 * entries into batches that worker threads claim from a shared atomic counter. Each batch goes to
 * listBatch, which runs one child through listInOneChild and lists again, alone, any entry a
 * crashed or hung child left unfinished. pluginsOfEntry turns a child's JSON, or how the child
 * ended, into plug-ins, and find merges them with the scanned ones, keeping each id once.
 */
#include "cli/CataloguePlugins.h"
#include "cli/ChildRun.h"
#include "cli/MeasurementSession.h"
#include "cli/PluginNameText.h"
#include "plugins/PluginFileResolver.h"
#include "plugins/PluginSearchPaths.h"
#include "settings/AppSettings.h"
#include "settings/SettingsKeys.h"

#include <atomic>
#include <cstring>
#include <iostream>
#include <map>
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
    // These are the "; name=value" pairs of a list-file line, copied onto every plug-in the entry
    // yields, a broken placeholder included.
    std::vector<std::pair<juce::String, juce::String>> parameters;
};

bool isBundle (const juce::File& file)
{
    return file.isDirectory() && (file.hasFileExtension (".lv2") || file.hasFileExtension (".vst3"));
}

/** The scanner's search of a folder: bundles are not entered; libraries anywhere else. */
void searchFolder (const juce::File& folder, std::vector<Entry>& entries)
{
    // The children are sorted so that entries, and so plug-ins and cases, come in the same order
    // on every run, whatever order the file system returns.
    auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
    children.sort();

    for (const auto& child : children)
    {
        // A .lv2 or .vst3 directory is one entry and is not entered. A .vst3 that is a plain file
        // counts as a library, and any other directory is searched recursively.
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
    // Every line is counted, blank and comment lines too, so an error names the line as an editor
    // shows it.
    int lineNumber = 0;

    for (const auto& line : lines)
    {
        ++lineNumber;
        const auto text = line.trim();

        if (text.isEmpty() || text.startsWithChar ('#'))
            continue;

        // No quote characters are given, so every ';' splits. The first field is the plug-in and
        // the rest are parameters; an empty field, such as one left by a trailing ';', is skipped.
        auto fields = juce::StringArray::fromTokens (text, ";", "");
        Entry entry;
        auto spec = fields[0].trim();

        for (int i = 1; i < fields.size(); ++i)
        {
            const auto assignment = fields[i].trim();

            if (assignment.isEmpty())
                continue;

            // One bad parameter fails the whole list file, and find then fails the run. A value
            // may be empty ("gain=" gives ""), but a name may not. A value may itself hold '=',
            // because only the first one splits.
            if (! assignment.containsChar ('=') || assignment.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                return juce::Result::fail (list.getFullPathName() + " line " + juce::String (lineNumber)
                                           + ": a parameter is <name>=<value>, not \"" + assignment + "\"");

            entry.parameters.emplace_back (assignment.upToFirstOccurrenceOf ("=", false, false).trim(),
                                           assignment.fromFirstOccurrenceOf ("=", false, false).trim());
        }

        // "<path>#<name>" picks one plug-in of the file; a URI keeps its '#'.
        if (! PluginFileResolver::looksLikeUri (spec) || juce::File::isAbsolutePath (spec))
        {
            // The spec is split only when no file of that whole name exists beside the list, so a
            // file whose name contains '#' is kept. The last '#' splits: "fx/multi.so#Chorus"
            // gives the selector "Chorus" and the path "fx/multi.so".
            if (spec.containsChar ('#') && ! list.getParentDirectory().getChildFile (spec).exists())
            {
                entry.selector = spec.fromLastOccurrenceOf ("#", false, false);
                spec = spec.upToLastOccurrenceOf ("#", false, false);
            }

            // A relative path is resolved from the list's folder and an absolute one is kept. A
            // URI skips this block and stays as written.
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

    // Instruments and generators are still returned, with a reason, so the run reports them as
    // skipped rather than dropping them.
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

    // The program's LV2 scan folders go into lv2Folders, which find later gives every plug-in so
    // that children can resolve LV2 URIs.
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

/** Lists entries in one child process: what it found for each entry it finished (by path),
    and how it ended. */
ChildRun::Result listInOneChild (const std::vector<const Entry*>& entries, const juce::StringArray& lv2Folders, double timeoutSeconds,
                                 bool verbose, std::map<juce::String, juce::var>& found)
{
    // Two temporary files carry the exchange: the paths the child lists, one per line, and the
    // output read back once the child has ended. Both are deleted before returning.
    const auto paths = juce::File::createTempFile ("klanquist-list.txt");
    const auto output = juce::File::createTempFile ("klanquist-list.json");
    juce::StringArray lines;

    for (const auto* entry : entries)
        lines.add (entry->path);

    paths.replaceWithText (lines.joinIntoString ("\n") + "\n");
    std::vector<std::string> arguments { ChildRun::ownExecutable().toStdString(), "--child-list", paths.getFullPathName().toStdString() };

    for (const auto& folder : lv2Folders)
    {
        arguments.push_back ("--lv2-path");
        arguments.push_back (folder.toStdString());
    }

    if (verbose)
        arguments.push_back ("--verbose");

    // The deadline is given once for the whole child, not per entry. If it runs out, listBatch
    // lists again, alone, each entry that has no line.
    const auto result = ChildRun::run (arguments, output, verbose, timeoutSeconds);

    // One line an entry, written as each is listed: a child that crashed or hung on an entry
    // still leaves the entries before it.
    juce::StringArray listed;
    output.readLines (listed);

    for (const auto& line : listed)
    {
        const auto json = juce::JSON::parse (line);

        // Lines that are not a complete object with a "plugins" array, such as one cut short by a
        // crash, are ignored. The map is keyed by path, so a path listed twice keeps its last
        // line.
        if (json.isObject() && json["plugins"].isArray())
            found[json["path"].toString()] = json["plugins"];
    }

    paths.deleteFile();
    output.deleteFile();
    return result;
}

/** The plug-ins of one entry from what its child found, or how that child ended. */
std::vector<CataloguePlugin> pluginsOfEntry (const Entry& entry, const juce::var& listing, const ChildRun::Result& result,
                                             double timeoutSeconds)
{
    std::vector<CataloguePlugin> plugins;
    // A URI has no file name, so the whole spec names a broken placeholder.
    const auto fileName = juce::File::isAbsolutePath (entry.path) ? juce::File (entry.path).getFileName() : entry.path;

    // This makes the entry's single placeholder, which carries the listing's status and message so
    // that every case of it ends that way. Its id keeps the selector, so it names what was asked
    // for.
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

    // Without a listing, the way the child ended picks the status. A child that exited normally
    // falls through to the no-plug-in case below.
    if (! listing.isArray())
    {
        if (result.end == ChildRun::End::notStarted)
            return broken ("failed", "Could not start the process that lists the plug-ins of " + entry.path);

        if (result.end == ChildRun::End::timedOut)
            return broken ("timedOut", "Listing the plug-ins of " + entry.path + " took longer than " + juce::String (timeoutSeconds) + " s");

        if (result.end == ChildRun::End::signalled)
            return broken ("crashed", "Listing the plug-ins of " + entry.path + " crashed (signal " + juce::String (result.code) + ", "
                                      + juce::String (::strsignal (result.code)) + ")");
    }

    const auto* found = listing.getArray();

    if (found == nullptr || found->isEmpty())
    {
        // A folder's library that lists nothing is dropped quietly. The same result for a
        // list-file line or a path named directly is a failure.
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

        // A selector matches names case-insensitively, so "#chorus" picks "Chorus". Every name is
        // still collected for the error below.
        if (entry.selector.isNotEmpty() && ! name.equalsIgnoreCase (entry.selector))
            continue;

        const bool lv2 = item["format"].toString() == "LV2";
        // An LV2 plug-in's id is the URI the child reported. Others use the path, with "#<name>"
        // when the file holds more than one plug-in, counted before the selector filters.
        plugin.id = lv2 ? item["identifier"].toString()
                        : (found->size() > 1 ? entry.path + "#" + name : entry.path);
        plugin.name = name;
        plugin.format = item["format"].toString();
        plugin.parameters = entry.parameters;

        // An LV2 plug-in found by path also needs the folder that holds its bundle, so the child
        // measuring it can resolve the URI.
        if (lv2 && juce::File::isAbsolutePath (entry.path))
            plugin.lv2Folders.add (PluginFileResolver::findEnclosingLv2Bundle (juce::File (entry.path)).getParentDirectory().getFullPathName());

        if ((bool) item["instrument"])
            plugin.skipReason = "an instrument: only effects are measured";
        else if ((int) item["inputs"] == 0)
            plugin.skipReason = "a generator (no audio input): only effects are measured";

        plugins.push_back (plugin);
    }

    // A selector that matched nothing becomes one failed placeholder whose message lists what the
    // file holds.
    if (plugins.empty())
        return broken ("failed", "No plug-in named \"" + entry.selector + "\" in " + entry.path + "; it holds: " + names.joinIntoString (", "));

    return plugins;
}

/** Lists a batch of entries in one child; where that child crashed or hung, the entries it
    did not finish are listed again each in a child of its own, so that only the faulty one
    carries the crash or the timeout. */
void listBatch (const std::vector<Entry>& entries, size_t begin, size_t end, const juce::StringArray& lv2Folders, double timeoutSeconds,
                bool verbose, std::vector<std::vector<CataloguePlugin>>& listed)
{
    std::vector<const Entry*> batch;

    for (auto i = begin; i < end; ++i)
        batch.push_back (&entries[i]);

    std::map<juce::String, juce::var> found;
    const auto result = listInOneChild (batch, lv2Folders, timeoutSeconds, verbose, found);
    // Only a child that exited with code 0 counts as whole, so an entry missing from its output
    // truly held nothing.
    const bool whole = result.end == ChildRun::End::exited && result.code == 0;

    // Each worker writes only the elements of listed in its own range, so no two threads share an
    // element.
    for (auto i = begin; i < end; ++i)
    {
        const auto& entry = entries[i];

        // An entry that has a line of its own is taken from this child, even if the child crashed
        // later.
        if (const auto it = found.find (entry.path); it != found.end())
        {
            listed[i] = pluginsOfEntry (entry, it->second, result, timeoutSeconds);
        }
        else if (whole || batch.size() == 1)
        {
            // For a whole child, or a batch of one, the entry takes this child's ending with an
            // empty listing. That becomes a crash, a timeout, a failed start or, for an exited
            // child, no plug-in found.
            listed[i] = pluginsOfEntry (entry, {}, result, timeoutSeconds);
        }
        else
        {
            std::map<juce::String, juce::var> alone;
            // Otherwise the child died before reaching this entry, so it is listed in a child of
            // its own. Where one entry hangs, only that one times out while the entries after it
            // are listed. These lone children run one after another on this worker's thread.
            const auto own = listInOneChild ({ &entry }, lv2Folders, timeoutSeconds, verbose, alone);
            listed[i] = pluginsOfEntry (entry, alone.count (entry.path) > 0 ? alone[entry.path] : juce::var(), own, timeoutSeconds);
        }
    }
}
} // namespace

int CataloguePlugins::listInChild (const juce::String& pathsFile, const juce::StringArray& lv2Folders)
{
    juce::StringArray paths;
    juce::File (pathsFile).readLines (paths);
    paths.removeEmptyStrings();

    // JUCE is initialised for the child's whole run, before the format manager is made from the
    // paths.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto formats = MeasurementSession::createFormatManager (paths);

    for (const auto& path : paths)
    {
        const auto candidates = PluginFileResolver::findCandidates (*formats, path, lv2Folders);
        juce::Array<juce::var> found;

        for (const auto& candidate : candidates)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("name", PluginNameText::repair (candidate.name));
            object->setProperty ("format", candidate.pluginFormatName);
            object->setProperty ("identifier", candidate.fileOrIdentifier);
            object->setProperty ("instrument", candidate.isInstrument);
            object->setProperty ("inputs", candidate.numInputChannels);
            found.add (juce::var (object));
        }

        auto* line = new juce::DynamicObject();
        line->setProperty ("path", path);
        line->setProperty ("plugins", found);
        // std::endl flushes each line, so a crash on a later path still leaves this one for the
        // parent. The JSON is written on one line because the parent parses line by line.
        std::cout << juce::JSON::toString (juce::var (line), true) << std::endl;
    }

    // The child returns 0 even for paths that held nothing; an empty "plugins" array tells the
    // parent so.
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
        // Sources are resolved from the working directory. The word "scanned" is tested first, so
        // it never names a file or folder of that name.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (source);

        if (source == "scanned")
        {
            if (auto read = readScanned (scanned, folders); read.failed())
                return read;
        }
        else if (file.isDirectory() && ! isBundle (file))
        {
            // A directory that is not a bundle is searched. A bundle falls through to the
            // single-entry case below.
            searchFolder (file, entries);
        }
        else if (file.existsAsFile() && ! file.hasFileExtension (".so") && ! file.hasFileExtension (".vst3"))
        {
            // Any existing file other than a .so or .vst3 library is read as a list file.
            if (auto read = readListFile (file, entries); read.failed())
                return read;
        }
        else if (file.exists())
        {
            entries.push_back ({ file.getFullPathName(), {}, false, {} });
        }
        else
        {
            // The first bad source ends the search before any child runs, and plugins is left
            // unchanged.
            return juce::Result::fail ("--plugins-from " + source + ": no such folder or list file (or \"scanned\" for the program's list)");
        }
    }

    // A folder's LV2 bundles find each other's URIs through their folders.
    for (const auto& entry : entries)
        if (juce::File::isAbsolutePath (entry.path))
            if (const auto bundle = PluginFileResolver::findEnclosingLv2Bundle (juce::File (entry.path)); bundle.exists())
                folders.addIfNotAlreadyThere (bundle.getParentDirectory().getFullPathName());

    // Batches of entries, each listed by one child: enough batches to keep every job busy,
    // small enough that a faulty entry costs little to list again.
    std::vector<std::vector<CataloguePlugin>> listed (entries.size());
    // The aim is two batches per job, at most 32 entries each. With 4 jobs, 100 entries give 100 /
    // 8 = 12 per batch, 1000 entries give 32 and 5 entries give 1. A job count of 0 or less counts
    // as 1.
    const auto batchSize = juce::jlimit<size_t> (1, 32, entries.size() / (size_t) juce::jmax (1, jobs * 2));
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;

    for (int i = 0; i < juce::jmax (1, jobs); ++i)
        workers.emplace_back ([&]
        {
            // Each += reserves the next batch atomically and returns the new total, so subtracting
            // batchSize gives the batch's first entry. A worker stops once that lies past the end,
            // and no two workers get the same range.
            for (auto begin = (next += batchSize) - batchSize; begin < entries.size(); begin = (next += batchSize) - batchSize)
                listBatch (entries, begin, juce::jmin (begin + batchSize, entries.size()), folders, timeoutSeconds, verbose, listed);
        });

    for (auto& worker : workers)
        worker.join();

    // Each id is kept once and the first occurrence wins. Listed entries, in source order, come
    // before scanned plug-ins, so a plug-in found both ways keeps the listed form and its
    // parameters.
    std::set<juce::String> seen;

    auto add = [&] (CataloguePlugin plugin)
    {
        if (! seen.insert (plugin.id).second)
            return;

        // Every plug-in gets every LV2 folder known here: given ones, scanned ones and those found
        // around bundles.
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
