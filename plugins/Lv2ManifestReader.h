#pragma once

#include <juce_core/juce_core.h>

/**
    Reads the plug-in URIs an LV2 bundle declares in its manifest.ttl.

    LV2 requires a bundle's manifest to state the type of every plug-in it holds
    (`<uri> a lv2:Plugin`), so the manifest alone tells which plug-ins a bundle adds, whatever
    else the host has loaded from the same folder. This is a small Turtle reader that knows
    prefixes, bases, comments, literals, blank nodes and collections, enough to find the
    subjects typed lv2:Plugin; it does not build a graph.
*/
class Lv2ManifestReader
{
public:
    /** The URIs of the lv2:Plugin subjects of a Turtle text, in document order, without
        duplicates. Relative IRIs are resolved against `baseUri` (or an @base in the text). */
    static juce::StringArray findPluginUris (const juce::String& turtle, const juce::String& baseUri);

    /** Reads `bundle`/manifest.ttl; empty when there is none. */
    static juce::StringArray findPluginUrisInBundle (const juce::File& bundle);
};
