/*
 * Turns a measurer summary into columns and the JSON figures of each into display strings, shared
 * by the picture and the page. formatFigure chooses among a number, a below-floor bound and n/a;
 * formatCell builds on it, adding the second channel and, for call counts, the plug-in functions
 * seen by the audit.
 */
#include "views/SpecSheetText.h"

#include <cmath>

namespace SpecSheetText
{

std::vector<Column> columnsOf (const juce::var& summary)
{
    std::vector<Column> columns;

    // Slot 1 is the summary itself and slot 2 its slot2 member; a slot counts only when it and its
    // specsheet are objects, so a summary without slot 2 gives one column.
    for (const auto& slot : { summary, summary["slot2"] })
        if (slot.isObject() && slot["specsheet"].isObject())
            columns.push_back ({ slot["plugin"]["name"].toString(), slot["specsheet"] });

    return columns;
}

namespace
{
    /** The kind of call (as the audit's functionsSeen names it) a count row counts, or null. */
    const char* kindCounted (const juce::String& name)
    {
        if (name == "allocationsPerBlock")  return "allocation";
        if (name == "locksPerBlock")        return "lock";
        if (name == "systemCallsPerBlock")  return "systemCall";
        return nullptr;
    }
}

bool isCount (const juce::String& name)
{
    return kindCounted (name) != nullptr;
}

namespace
{
    juce::String number (double value, const juce::String& name)
    {
        // Frequencies of 100 Hz or more lose their decimals, e.g. 997.6 gives 998 while 50.25
        // stays 50.25; counts are always rounded.
        if (name.endsWith ("Hz") && std::abs (value) >= 100.0)
            return juce::String (juce::roundToInt (value));

        if (isCount (name))
            return juce::String (juce::roundToInt (value));

        return juce::String (value, 2);
    }
}

juce::String formatFigure (const juce::var& object, const juce::String& name)
{
    const auto value = object[juce::Identifier (name)];

    // Only numeric values take this path; a present non-number falls through to the Below and n/a
    // checks.
    if (value.isDouble() || value.isInt() || value.isInt64())
    {
        auto text = number ((double) value, name);

        if ((bool) object[juce::Identifier (name + "AtFloor")])
            text << " (floor)";

        return text;
    }

    const auto below = object[juce::Identifier (name + "Below")];

    // A bound held in `<name>Below` shows as "< x", e.g. "< 0.01".
    if (below.isDouble() || below.isInt())
        return "< " + number ((double) below, name);

    return "n/a";
}

juce::String formatCell (const juce::var& sheet, const juce::String& name)
{
    auto text = formatFigure (sheet, name);
    const auto* channels = sheet["channels"].getArray();

    // The second channel is shown only when it has the figure and its text differs, e.g. "0.50 /
    // 0.52"; equal texts appear once.
    if (channels != nullptr && channels->size() > 1 && (*channels)[1].hasProperty (juce::Identifier (name)))
        if (const auto second = formatFigure ((*channels)[1], name); second != text)
            text << " / " << second;

    // A count above zero names the plug-in's functions that made it.
    if (const auto* kind = kindCounted (name))
    {
        juce::StringArray functions;

        // A function is listed only when its kind matches the row and its by is plugin, so calls
        // made by anything else are left out.
        if (const auto* seen = sheet["realtimeAudit"]["functionsSeen"].getArray())
            for (const auto& function : *seen)
                if (function["kind"].toString() == kind && function["by"].toString() == "plugin")
                    functions.add (function["name"].toString());

        if (! functions.isEmpty())
            text << " (" << functions.joinIntoString (", ") << ")";
    }

    return text;
}

juce::String reasonFor (const juce::var& sheet, const juce::String& name)
{
    return sheet[juce::Identifier (name + "Reason")].toString();
}

juce::String describeConditions (const juce::var& sheet)
{
    // Missing members convert to 0 or to empty text instead of failing.
    return juce::String ((double) sheet["sampleRate"], 0) + " Hz, blocks of " + sheet["blockSize"].toString()
         + " samples, tone " + juce::String ((double) sheet["toneHz"], 2) + " Hz (coherent), "
         + "harmonics at " + juce::String ((double) sheet["harmonicsLevelDbfs"], 0) + " dBFS, impulse at "
         + juce::String ((double) sheet["impulseLevelDbfs"], 0) + " dBFS, band 20 Hz - 20 kHz, "
         + "0 dBFS = RMS of a full-scale sine, real-time audit: " + juce::String ((double) sheet["realtimeSecondsPerSize"], 1)
         + " s of noise per block size, " + juce::String ((double) sheet["realtimeSilenceSeconds"], 0) + " s of silence, Klanquist "
         + sheet["programVersion"].toString();
}

} // namespace SpecSheetText
