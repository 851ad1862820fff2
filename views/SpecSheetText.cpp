#include "views/SpecSheetText.h"

#include <cmath>

namespace SpecSheetText
{

std::vector<Column> columnsOf (const juce::var& summary)
{
    std::vector<Column> columns;

    for (const auto& slot : { summary, summary["slot2"] })
        if (slot.isObject() && slot["specsheet"].isObject())
            columns.push_back ({ slot["plugin"]["name"].toString(), slot["specsheet"] });

    return columns;
}

namespace
{
    juce::String number (double value, const juce::String& name)
    {
        if (name.endsWith ("Hz") && std::abs (value) >= 100.0)
            return juce::String (juce::roundToInt (value));

        return juce::String (value, 2);
    }
}

juce::String formatFigure (const juce::var& object, const juce::String& name)
{
    const auto value = object[juce::Identifier (name)];

    if (value.isDouble() || value.isInt() || value.isInt64())
    {
        auto text = number ((double) value, name);

        if ((bool) object[juce::Identifier (name + "AtFloor")])
            text << " (floor)";

        return text;
    }

    const auto below = object[juce::Identifier (name + "Below")];

    if (below.isDouble() || below.isInt())
        return "< " + number ((double) below, name);

    return "n/a";
}

juce::String formatCell (const juce::var& sheet, const juce::String& name)
{
    auto text = formatFigure (sheet, name);
    const auto* channels = sheet["channels"].getArray();

    if (channels != nullptr && channels->size() > 1 && (*channels)[1].hasProperty (juce::Identifier (name)))
        if (const auto second = formatFigure ((*channels)[1], name); second != text)
            text << " / " << second;

    return text;
}

juce::String reasonFor (const juce::var& sheet, const juce::String& name)
{
    return sheet[juce::Identifier (name + "Reason")].toString();
}

juce::String describeConditions (const juce::var& sheet)
{
    return juce::String ((double) sheet["sampleRate"], 0) + " Hz, blocks of " + sheet["blockSize"].toString()
         + " samples, tone " + juce::String ((double) sheet["toneHz"], 2) + " Hz (coherent), "
         + "harmonics at " + juce::String ((double) sheet["harmonicsLevelDbfs"], 0) + " dBFS, impulse at "
         + juce::String ((double) sheet["impulseLevelDbfs"], 0) + " dBFS, band 20 Hz - 20 kHz, "
         + "0 dBFS = RMS of a full-scale sine, Klanquist " + sheet["programVersion"].toString();
}

} // namespace SpecSheetText
