/*
 * Derives a catalogue case's names, file stem, exit code and key figures from the plug-in,
 * analysis, rate and outcome fields a run fills in. It also turns a case into JSON and back, so
 * one run's report can be read by another. getFileStem joins a readable part to stableHash of
 * getName, which keeps stems distinct and the same across runs. getKeyFigures feeds both toJson
 * and the reports' tables.
 */
#include "cli/CatalogueCase.h"
#include "cli/MeasurementOptions.h"

#include <cmath>

juce::uint64 CatalogueCase::stableHash (const juce::String& text)
{
    // FNV-1a starts from its 64-bit offset basis and multiplies by its prime over the UTF-8 bytes.
    // Unsigned overflow wraps modulo 2^64, so the result depends only on the text and not on the
    // platform.
    juce::uint64 hash = 14695981039346656037ull;

    for (const auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= (juce::uint8) *p;
        hash *= 1099511628211ull;
    }

    return hash;
}

juce::String CatalogueCase::getName() const
{
    return plugin.id + " " + MeasurementOptions::getAnalysisName (analysis) + " " + juce::String (juce::roundToInt (sampleRate));
}

juce::String CatalogueCase::getSuiteName (bool withRate) const
{
    const auto name = MeasurementOptions::getAnalysisName (analysis);
    return withRate ? name + " @ " + juce::String (juce::roundToInt (sampleRate)) + " Hz" : name;
}

juce::String CatalogueCase::getDisplayName() const
{
    return plugin.format.isEmpty() ? plugin.name : plugin.name + " (" + plugin.format + ")";
}

juce::String CatalogueCase::getFileStem() const
{
    juce::String stem;

    // Every character that is not an ASCII letter, digit, '-' or '.' becomes '_'. For example,
    // "Tape Echo (v2)" becomes "Tape_Echo__v2_".
    for (const auto c : plugin.name + "-" + MeasurementOptions::getAnalysisName (analysis) + "-"
                          + juce::String (juce::roundToInt (sampleRate)))
        stem += (juce::CharacterFunctions::isLetterOrDigit (c) || c == '-' || c == '.') && c < 128 ? c : (juce::juce_wchar) '_';

    // The readable part is cut to 80 characters and is built from the plug-in name, but the hash
    // is of getName, which holds the id. So two plug-ins of the same name, or long names sharing
    // their first 80 characters, still get different stems. The hash is always 16 zero-padded hex
    // digits.
    return stem.substring (0, 80) + "-" + juce::String::toHexString ((juce::int64) stableHash (getName())).paddedLeft ('0', 16);
}

int CatalogueCase::getExitCode() const
{
    // The codes rank the outcomes, so CatalogueReports::getExitCode can take the largest over all
    // cases. Any other status, "ok", "skipped" or an empty one, gives 0.
    if (status == "failed")                             return 1;
    if (status == "crashed" || status == "timedOut")    return 3;
    if (status == "outside")                            return 4;
    return 0;
}

juce::String CatalogueCase::getKeyFigures() const
{
    // The figures of the whole measurement first (thdDb, measuredLatencySamples …), then
    // channel 1's, as the summary names them.
    juce::StringArray figures;

    auto add = [&figures] (const juce::var& object, const juce::String& prefix)
    {
        if (auto* dynamic = object.getDynamicObject())
            for (const auto& property : dynamic->getProperties())
            {
                const auto name = property.name.toString();

                // Adding stops once four figures are collected, and run settings are left out.
                // Properties come in the order the summary object holds them, so the whole
                // measurement's figures fill the places before channel 1's do.
                if (figures.size() >= 4 || name == "sampleRate" || name == "blockSize" || name == "testFrequencyHz"
                    || name == "latencySamples" || name == "numChannels" || name == "allocationsPerBlock"
                    || name == "elapsedSeconds" || name == "reportedLatencySamples")
                    continue;

                if (property.value.isDouble() || property.value.isInt() || property.value.isInt64())
                {
                    const double value = property.value;
                    // Whole numbers and magnitudes of 1000 or more take the zero-decimal form and
                    // the rest take two decimals. For example, a thdDb of -93.214 gives "thdDb
                    // -93.21".
                    figures.add (prefix + name + " " + (std::abs (value) >= 1000.0 || value == std::trunc (value)
                                                             ? juce::String (value, 0) : juce::String (value, 2)));
                }
            }
    };

    add (summary, {});

    if (auto* channels = summary["channels"].getArray(); channels != nullptr && ! channels->isEmpty())
        add (channels->getReference (0), "ch1 ");

    return figures.joinIntoString (", ");
}

juce::var CatalogueCase::toJson() const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", getName());
    object->setProperty ("plugin", plugin.id);
    object->setProperty ("pluginName", plugin.name);
    object->setProperty ("format", plugin.format);
    object->setProperty ("analysis", MeasurementOptions::getAnalysisName (analysis));
    object->setProperty ("sampleRate", sampleRate);
    object->setProperty ("status", status);
    object->setProperty ("message", message);
    object->setProperty ("step", step);
    object->setProperty ("seconds", seconds);
    object->setProperty ("figures", getKeyFigures());

    if (pictureFile.isNotEmpty())
        object->setProperty ("picture", pictureFile);

    if (baseline.isNotEmpty())
    {
        object->setProperty ("baseline", baseline);
        object->setProperty ("baselineMessage", baselineMessage);
    }

    if (! summary.isVoid())
        object->setProperty ("summary", summary);

    return juce::var (object);
}

CatalogueCase CatalogueCase::fromJson (const juce::var& json)
{
    CatalogueCase c;
    c.plugin.id = json["plugin"].toString();
    c.plugin.name = json["pluginName"].toString();
    c.plugin.format = json["format"].toString();

    if (const auto analysis = MeasurementOptions::analysisFromName (json["analysis"].toString()))
        c.analysis = *analysis;

    // An absent number reads back as 0. The stored "figures" text is not read, because
    // getKeyFigures derives it again from the summary. curvesText is not part of the JSON, so it
    // stays empty after a round trip.
    c.sampleRate = json["sampleRate"];
    c.status = json["status"].toString();
    c.message = json["message"].toString();
    c.step = json["step"].toString();
    c.seconds = json["seconds"];
    c.pictureFile = json["picture"].toString();
    c.baseline = json["baseline"].toString();
    c.baselineMessage = json["baselineMessage"].toString();
    c.summary = json["summary"];
    return c;
}
