#pragma once

#include <juce_core/juce_core.h>

/** Numbers typed on the command line: the whole text must be one finite number. */
struct NumberText
{
    /** True when `text` (spaces around it allowed) is exactly one finite number, which is
        then in `value`; "12abc", "", "nan" and "1e999" are not. */
    static bool parse (const juce::String& text, double& value);
};
