#include "plugins/Lv2ManifestReader.h"

// serd here is the copy JUCE's LV2 host compiles into juce_audio_processors (0.30.10, with that
// copy's serd.h), not Debian's libserd-0. Both define the same C names with default visibility:
// linking both reports no duplicate, the executable takes every serd_* from JUCE's copy and
// exports them, and at run time libserd-0's own internal calls (and those of anything loaded
// with it) bind to that other version. One copy is also the very parser the host reads with.
#include <serd/serd.h>

namespace
{
const char* const lv2PluginClass = "http://lv2plug.in/ns/lv2core#Plugin";
const char* const rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

struct EnvDeleter    { void operator() (SerdEnv* env) const       { serd_env_free (env); } };
struct ReaderDeleter { void operator() (SerdReader* reader) const { serd_reader_free (reader); } };

const uint8_t* utf8 (const juce::String& text)
{
    return reinterpret_cast<const uint8_t*> (text.toRawUTF8());
}

juce::String toString (const SerdNode& node)
{
    return node.buf != nullptr ? juce::String::fromUTF8 (reinterpret_cast<const char*> (node.buf), (int) node.n_bytes)
                               : juce::String();
}

struct ManifestScan
{
    std::unique_ptr<SerdEnv, EnvDeleter> env;
    juce::StringArray plugins;

    /** The absolute IRI a node names; empty for blank nodes, literals and undefined prefixes. */
    juce::String expand (const SerdNode& node) const
    {
        if (node.type != SERD_URI && node.type != SERD_CURIE)
            return {};

        auto expanded = serd_env_expand_node (env.get(), &node);
        const auto text = toString (expanded);
        serd_node_free (&expanded);
        return text;
    }
};

SerdStatus onBase (void* handle, const SerdNode* uri)
{
    return serd_env_set_base_uri (static_cast<ManifestScan*> (handle)->env.get(), uri);
}

SerdStatus onPrefix (void* handle, const SerdNode* name, const SerdNode* uri)
{
    return serd_env_set_prefix (static_cast<ManifestScan*> (handle)->env.get(), name, uri);
}

SerdStatus onStatement (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode* subject,
                        const SerdNode* predicate, const SerdNode* object, const SerdNode*, const SerdNode*)
{
    auto& scan = *static_cast<ManifestScan*> (handle);
    const SerdNode* const nodes[] { subject, predicate, object };
    juce::String iris[3];

    for (size_t i = 0; i < 3; ++i)
    {
        iris[i] = scan.expand (*nodes[i]);

        // The parser leaves prefixed names to the sink; an undefined prefix stops the reading,
        // as it does in hosts.
        if (nodes[i]->type == SERD_CURIE && iris[i].isEmpty())
            return SERD_ERR_BAD_CURIE;
    }

    if (iris[1] == rdfType && iris[2] == lv2PluginClass && iris[0].isNotEmpty())
        scan.plugins.addIfNotAlreadyThere (iris[0]);

    return SERD_SUCCESS;
}

SerdStatus ignoreError (void*, const SerdError*)
{
    return SERD_SUCCESS;
}
} // namespace

juce::StringArray Lv2ManifestReader::findPluginUris (const juce::String& turtle, const juce::String& baseUri)
{
    const auto base = serd_node_from_string (SERD_URI, utf8 (baseUri));

    ManifestScan scan;
    scan.env.reset (serd_env_new (baseUri.isNotEmpty() ? &base : nullptr));

    const std::unique_ptr<SerdReader, ReaderDeleter> reader (serd_reader_new (SERD_TURTLE, &scan, nullptr,
                                                                              onBase, onPrefix, onStatement, nullptr));
    serd_reader_set_error_sink (reader.get(), ignoreError, nullptr);

    if (serd_reader_read_string (reader.get(), utf8 (turtle)) > SERD_FAILURE)
        return {};

    return scan.plugins;
}

juce::StringArray Lv2ManifestReader::findPluginUrisInBundle (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");

    if (! manifest.existsAsFile())
        return {};

    auto base = serd_node_new_file_uri (utf8 (manifest.getFullPathName()), nullptr, nullptr, true);
    const auto baseUri = toString (base);
    serd_node_free (&base);

    return findPluginUris (manifest.loadFileAsString(), baseUri);
}
