#pragma once

#include <juce_core/juce_core.h>

/**
    Plug-in names as the plug-in wrote them. JUCE's LV2 and LADSPA hosts make a name from the
    plug-in's C string one byte a character, so a name written in UTF-8 ("μ-Law Compressor")
    arrives with each byte of a non-ASCII character as a character of its own ("Î¼-Law
    Compressor").
*/
namespace PluginNameText
{
    /** The characters the bytes of `name` encode, where every character of it is a byte and
        those bytes are UTF-8 holding a character beyond ASCII; any other name as it is (a
        name already beyond one byte a character, or Latin-1 that is no UTF-8). */
    juce::String repair (const juce::String& name);
}
