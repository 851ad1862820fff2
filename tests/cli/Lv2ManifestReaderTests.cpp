#include "plugins/Lv2ManifestReader.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

namespace
{
const char* const base = "file:///lib/lv2/x.lv2/";
}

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
        EXPECT_EQ (Lv2ManifestReader::findPluginUris (c.turtle, base), c.expected) << c.name;
}

TEST (Lv2ManifestReader, ReadsTheReferenceBundle)
{
    const auto uris = Lv2ManifestReader::findPluginUrisInBundle (juce::File (KLANQUIST_REFERENCE_LV2_BUNDLE));
    const juce::StringArray expected { KQ_URI_THRU, KQ_URI_GAIN, KQ_URI_DELAY, KQ_URI_DELAY_UNREPORTED,
                                       KQ_URI_TANH, KQ_URI_HAMMERSTEIN, KQ_URI_MONO_GAIN,
                                       KQ_URI_POLYNOMIAL, KQ_URI_ALLOCATING, KQ_URI_BLOCK_COST };

    EXPECT_EQ (uris.size(), expected.size());

    for (const auto& uri : expected)
        EXPECT_TRUE (uris.contains (uri)) << uri;

    EXPECT_TRUE (Lv2ManifestReader::findPluginUrisInBundle (juce::File (KLANQUIST_REFERENCE_LV2_DIR)).isEmpty());
}
