/*
 * Checks the list of LV2 plug-in URIs the manifest reader finds against two outside tools: serdi,
 * run on the same Turtle text, and lv2ls, run on a temporary folder of bundles. Inline Turtle
 * cases go through findPluginUris with one fixed base URI. Bundle cases are first written to disk
 * by BundleFolder, then checked with findPluginUrisInBundle against what lv2ls lists for that
 * folder. Results are turned into vectors of std::string, so a failed comparison prints the URIs
 * themselves. Both tools are run as child processes and must be installed for the second half of
 * each check to pass.
 */
#include "plugins/Lv2ManifestReader.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/support/CommandRun.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
const char* const base = "file:///lib/lv2/x.lv2/";

// Returns the command's standard output and sets exitCode from the run. A command that did not
// start gives an empty string, so callers decide on exitCode rather than on the text alone.
juce::String runForOutput (const juce::StringArray& command, int& exitCode)
{
    const auto finished = CommandRun::run (command, juce::ChildProcess::wantStdOut);
    exitCode = finished.exitCode;
    return finished.started ? finished.output : juce::String();
}

/** The lv2:Plugin subjects as Debian's serdi parses the text (N-Triples out, document order).
    A text it rejects holds none, as an LV2 host drops a manifest it cannot read. */
juce::StringArray pluginsSerdiReads (const juce::String& turtle, const juce::String& baseUri)
{
    int exitCode = -1;
    // serdi takes the document as a string (-s), with the base URI as its last argument, and
    // writes N-Triples with one triple per line.
    const auto triples = runForOutput ({ "serdi", "-i", "turtle", "-o", "ntriples", "-s", turtle, baseUri }, exitCode);
    juce::StringArray plugins;

    // Any non-zero exit gives an empty list, so a text with an error anywhere counts as holding no
    // plug-ins, even those before the error.
    if (exitCode != 0)
        return plugins;

    // Only lines of the form <subject> rdf:type lv2:Plugin with an IRI subject count; blank-node
    // subjects start with "_:" and are skipped. The URI is the text between the opening '<' and
    // the first '>'. addIfNotAlreadyThere keeps first-seen order when a subject is typed twice.
    for (const auto& line : juce::StringArray::fromLines (triples))
        if (line.startsWithChar ('<')
            && line.endsWith ("> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://lv2plug.in/ns/lv2core#Plugin> ."))
            plugins.addIfNotAlreadyThere (line.substring (1).upToFirstOccurrenceOf (">", false, false));

    return plugins;
}

/** The plug-ins Debian's LV2 host library lists from the bundles of one folder, sorted. */
juce::StringArray pluginsLv2lsLists (const juce::File& folder)
{
    int exitCode = -1;
    // LV2_PATH is set through env for the child alone, so lv2ls sees only the bundles in this
    // folder. It prints one URI per line.
    auto uris = juce::StringArray::fromLines (runForOutput ({ "env", "LV2_PATH=" + folder.getFullPathName(), "lv2ls" }, exitCode));
    // The trailing newline leaves an empty last line, which is dropped. The list is then sorted
    // case-sensitively, because lv2ls's own order is not what is being tested.
    uris.removeEmptyStrings();
    uris.sort (false);
    return uris;
}

/** The URIs as a vector, which a failed comparison prints as text. */
std::vector<std::string> listed (const juce::StringArray& uris)
{
    std::vector<std::string> list;

    for (const auto& uri : uris)
        list.push_back (uri.toStdString());

    return list;
}

// Takes the array by value, so sorting leaves the caller's copy in document order; only the lv2ls
// side of a comparison is sorted.
std::vector<std::string> sorted (juce::StringArray uris)
{
    uris.sort (false);
    return listed (uris);
}

/** A folder of LV2 bundles, deleted with the object. */
struct BundleFolder
{
    // The directory is made at construction and removed with all its contents at destruction, so
    // each case starts from an empty folder.
    BundleFolder()  { folder.createDirectory(); }
    ~BundleFolder() { folder.deleteRecursively(); }

    // Makes a subfolder with the given name and writes manifest.ttl into it. Returns the
    // subfolder, which is the bundle handed to the reader.
    juce::File addBundle (const juce::String& name, const juce::String& manifest) const
    {
        const auto bundle = folder.getChildFile (name);
        bundle.createDirectory();
        bundle.getChildFile ("manifest.ttl").replaceWithText (manifest);
        return bundle;
    }

    /** The folder's file URI, for names that need no escaping. */
    juce::String uri() const    { return "file://" + folder.getFullPathName() + "/"; }

    // createTempFile only supplies a fresh name ending in the suffix; the constructor turns that
    // name into a directory.
    const juce::File folder { juce::File::createTempFile ("-lv2-bundles") };
};
} // namespace

// Each case is checked twice. The reader's list, in document order, must equal the expectation
// exactly, and serdi's reading of the same text must equal it too, so every expectation is also
// held to a real Turtle parser.
TEST (Lv2ManifestReader, FindsPluginSubjectsWrittenInTheUsualWays)
{
    struct Case { const char* name; const char* turtle; juce::StringArray expected; };

    const Case cases[] = {
        { "prefixed class, absolute subject",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
          "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
          "<urn:a:one> a lv2:Plugin ; lv2:binary <one.so> ; rdfs:seeAlso <one.ttl> .\n",
          { "urn:a:one" } },
        { "full class IRI, rdf:type, closing dot touching the name",
          "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
          "<http://example.org/p#amp> rdf:type <http://lv2plug.in/ns/lv2core#Plugin>.\n",
          { "http://example.org/p#amp" } },
        { "prefixed subject, SPARQL prefix, several classes",
          "PREFIX lv2: <http://lv2plug.in/ns/lv2core#>\n"
          "@prefix ex: <http://example.org/plugins/> .\n"
          "ex:delay a lv2:Plugin , lv2:DelayPlugin .\n"
          "ex:ui a <http://lv2plug.in/ns/extensions/ui#X11UI> .\n",
          { "http://example.org/plugins/delay" } },
        { "relative subject against the bundle",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
          "<thing> a lv2:Plugin .\n",
          { "file:///lib/lv2/x.lv2/thing" } },
        { "comments, strings and blank nodes are not subjects",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
          "# <urn:commented> a lv2:Plugin .\n"
          "<urn:a:two> a lv2:Plugin ;\n"
          "    lv2:port [ a lv2:Plugin ; lv2:name \"a lv2:Plugin . ; \" ] ;\n"
          "    lv2:doc \"\"\"long \"text\" with a lv2:Plugin .\"\"\"@en .\n"
          "<urn:a:three> a lv2:Plugin .\n",
          { "urn:a:two", "urn:a:three" } },
        { "no plug-ins", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:x> a lv2:Specification .\n", {} },
    };

    for (const auto& c : cases)
    {
        // In the comments, strings and blank nodes case, "a lv2:Plugin" also appears inside a
        // comment, a string and a blank node; only the two IRI subjects may come back.
        EXPECT_EQ (Lv2ManifestReader::findPluginUris (c.turtle, base), c.expected) << c.name;
        EXPECT_EQ (listed (pluginsSerdiReads (c.turtle, base)), listed (c.expected)) << c.name << ", as serdi reads it";
    }
}

TEST (Lv2ManifestReader, ReadsEscapesRelativeIrisAndErrorsAsTheTurtleParserDoes)
{
    struct Case { const char* name; const char* turtle; juce::StringArray expected; };

    const Case cases[] = {
        { "escapes in IRIs and in local names",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
          "@prefix ex: <http://example.org/> .\n"
          "<urn:\\u0041\\U00000042> a lv2:Plugin .\n"
          "ex:c\\.d a lv2:Plugin .\n",
          { "urn:AB", "http://example.org/c.d" } },
        { "relative IRIs lose their dot segments and may leave the bundle",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
          "<../other.lv2/p> a lv2:Plugin .\n"
          "<./q> a lv2:Plugin .\n"
          "</abs/r> a lv2:Plugin .\n"
          "<//host/s> a lv2:Plugin .\n",
          { "file:///lib/lv2/other.lv2/p", "file:///lib/lv2/x.lv2/q", "file:///abs/r", "file://host/s" } },
        { "each base resolves against the one before it",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
          "@base <sub/> .\n<p> a lv2:Plugin .\n"
          "@base <../up/> .\n<q> a lv2:Plugin .\n"
          "BASE <http://example.org/a/b>\n<c> a lv2:Plugin .\n",
          { "file:///lib/lv2/x.lv2/sub/p", "file:///lib/lv2/x.lv2/up/q", "http://example.org/a/c" } },
        { "a syntax error leaves no plug-ins, not even those before it",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
          "<urn:p> a lv2:Plugin .\n"
          "<urn:q> a lv2 Plugin .\n"
          "<urn:r> a lv2:Plugin .\n",
          {} },
        { "an undefined prefix is an error",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
          "<urn:p> a lv2:Plugin .\n"
          "undefined:q a lv2:Plugin .\n",
          {} },
        { "a missing final dot is an error",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
          "<urn:p> a lv2:Plugin .\n"
          "<urn:q> a lv2:Plugin\n",
          {} },
        { "long strings hold quotes and statements, then the statement goes on",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
          "<urn:p> lv2:n \"\"\"x\"y\"\"z\"\"\" , '''a ' . <urn:z> a lv2:Plugin . ''' ; a lv2:Plugin .\n",
          { "urn:p" } },
    };

    for (const auto& c : cases)
    {
        // Lists are compared as vectors, so a mismatch prints every URI on both sides.
        EXPECT_EQ (listed (Lv2ManifestReader::findPluginUris (c.turtle, base)), listed (c.expected)) << c.name;
        EXPECT_EQ (listed (pluginsSerdiReads (c.turtle, base)), listed (c.expected)) << c.name << ", as serdi reads it";
    }
}

// The expected suffixes are appended to the folder's own URI. Relative subjects resolve against
// the manifest file, so <> is the manifest itself and <#fragment> is manifest.ttl#fragment. A
// space in the folder name appears as %20, and a manifest with an error gives nothing from either
// side.
TEST (Lv2ManifestReader, FindsInABundleWhatTheLv2HostLists)
{
    struct Case { const char* name; const char* bundle; const char* manifest; juce::StringArray expectedInFolder; };

    const Case cases[] = {
        { "relative to the manifest file, not to the bundle folder", "amp.lv2",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
          "<amp> a lv2:Plugin ; lv2:binary <amp.so> .\n"
          "<#fragment> a lv2:Plugin ; lv2:binary <amp.so> .\n"
          "<> a lv2:Plugin ; lv2:binary <amp.so> .\n"
          "<../elsewhere.lv2/gain> a lv2:Plugin ; lv2:binary <amp.so> .\n",
          { "amp.lv2/amp", "amp.lv2/manifest.ttl#fragment", "amp.lv2/manifest.ttl", "elsewhere.lv2/gain" } },
        { "a space in the folder's name", "with space.lv2",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<amp> a lv2:Plugin ; lv2:binary <amp.so> .\n",
          { "with%20space.lv2/amp" } },
        { "a manifest with an error", "broken.lv2",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
          "<urn:klanquist:test:ok> a lv2:Plugin ; lv2:binary <amp.so> .\n"
          "<urn:klanquist:test:bad> a lv2 Plugin .\n",
          {} },
    };

    for (const auto& c : cases)
    {
        // A new folder for each iteration means lv2ls never sees an earlier case's bundles; the
        // folder is deleted when the iteration ends.
        const BundleFolder folder;
        const auto bundle = folder.addBundle (c.bundle, c.manifest);
        juce::StringArray expected;

        for (const auto& suffix : c.expectedInFolder)
            expected.add (folder.uri() + suffix);

        EXPECT_EQ (listed (Lv2ManifestReader::findPluginUrisInBundle (bundle)), listed (expected)) << c.name;
        // lv2ls lists in its own order, so both sides are sorted before comparing.
        EXPECT_EQ (listed (pluginsLv2lsLists (folder.folder)), sorted (expected)) << c.name << ", as lv2ls lists it";
    }
}

// No spelling is written out here: lv2ls's URI is the reference the reader must reproduce for
// these folder names.
TEST (Lv2ManifestReader, EscapesTheBundleFolderAsTheLv2HostDoes)
{
    // How a host spells these characters in a file URI is its own choice; the URIs handed to it
    // must be spelt the same way.
    for (const auto* name : { "hash#and%percent.lv2", "brackets [1] and \xc3\xbc.lv2" })
    {
        const BundleFolder folder;
        const auto bundle = folder.addBundle (juce::String::fromUTF8 (name),
                                              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                              "<amp> a lv2:Plugin ; lv2:binary <amp.so> .\n");

        const auto hostUris = pluginsLv2lsLists (folder.folder);
        // Requiring exactly one host URI means the host really loaded the bundle; otherwise two
        // empty lists would compare equal and the test would pass.
        ASSERT_EQ (hostUris.size(), 1) << name;
        EXPECT_EQ (listed (Lv2ManifestReader::findPluginUrisInBundle (bundle)), listed (hostUris)) << name;
    }
}

TEST (Lv2ManifestReader, ReadsTheReferenceBundle)
{
    // The order of the reader's list is not checked here.
    const auto uris = Lv2ManifestReader::findPluginUrisInBundle (juce::File (KLANQUIST_REFERENCE_LV2_BUNDLE));
    const juce::StringArray expected { KQ_URI_THRU, KQ_URI_GAIN, KQ_URI_DELAY, KQ_URI_DELAY_UNREPORTED,
                                       KQ_URI_TANH, KQ_URI_HAMMERSTEIN, KQ_URI_MONO_GAIN,
                                       KQ_URI_POLYNOMIAL, KQ_URI_ALLOCATING, KQ_URI_BLOCK_COST };

    // Equal sizes plus every expected URI being present means the list is exactly this set, in
    // whatever order.
    EXPECT_EQ (uris.size(), expected.size());

    for (const auto& uri : expected)
        EXPECT_TRUE (uris.contains (uri)) << uri;

    // Given the folder that holds the bundle rather than the bundle itself, the reader must find
    // nothing: it does not descend into subfolders.
    EXPECT_TRUE (Lv2ManifestReader::findPluginUrisInBundle (juce::File (KLANQUIST_REFERENCE_LV2_DIR)).isEmpty());
}
