/*
 * Rebuilds the bytes from characters no higher than 0xff and decodes them as UTF-8 only when some
 * byte is non-ASCII and the bytes are valid UTF-8; otherwise the name is returned unchanged.
 */
#include "cli/PluginNameText.h"

#include <string>

juce::String PluginNameText::repair (const juce::String& name)
{
    std::string bytes;
    bool beyondAscii = false;

    for (const auto c : name)
    {
        if (c > 0xff)
            return name;

        beyondAscii = beyondAscii || c > 0x7f;
        bytes.push_back ((char) (unsigned char) c);
    }

    if (! beyondAscii || ! juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
        return name;

    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}
