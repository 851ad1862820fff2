#pragma once

#include <juce_core/juce_core.h>

/**
    Reads the plug-in URIs an LV2 bundle declares in its manifest.ttl.

    LV2 requires a bundle's manifest to state the type of every plug-in it holds
    (`<uri> a lv2:Plugin`), so the manifest alone tells which plug-ins a bundle adds, whatever
    else the host has loaded from the same folder. The Turtle is read by serd, the parser LV2
    hosts read it with, and the subjects typed lv2:Plugin are kept; no graph is built.

    A text that does not parse (a syntax error, an undefined prefix) holds no plug-ins: an LV2
    host ignores a bundle whose manifest it cannot read, even the statements before the error.
*/
class Lv2ManifestReader
{
public:
    /** The URIs of the lv2:Plugin subjects of a Turtle text, in document order, without
        duplicates. Relative IRIs are resolved against `baseUri` (or an @base in the text). */
    static juce::StringArray findPluginUris (const juce::String& turtle, const juce::String& baseUri);

    /** Reads `bundle`/manifest.ttl; empty when there is none. Relative IRIs resolve against the
        manifest's own file URI, as a host resolves them: `<amp>` is the bundle's amp, `<#amp>`
        a fragment of manifest.ttl. */
    static juce::StringArray findPluginUrisInBundle (const juce::File& bundle);
};
