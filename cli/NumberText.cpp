/*
 * Parses with strtod and accepts only when there is no range error, something was read, nothing
 * follows, and the result is finite.
 */
#include "cli/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

bool NumberText::parse (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return false;

    const char* begin = trimmed.toRawUTF8();
    char* end = nullptr;
    errno = 0;
    value = std::strtod (begin, &end);
    return errno == 0 && end != begin && *end == '\0' && std::isfinite (value);
}
