#pragma once

#include "measurements/Measurement.h"

#include <memory>
#include <optional>

/**
    Every analysis once: its command-line name, a line saying what it measures, and how its
    unit is made. Adding an analysis means a unit of its own and a row in this table.
*/
struct MeasurementRegistry
{
    struct Entry
    {
        MeasurementAnalysis analysis;
        const char* name;
        const char* description;
        std::unique_ptr<Measurement> (*create) (const MeasurementSettings&);
    };

    /** All entries, in the declaration order of MeasurementAnalysis. */
    static const std::vector<Entry>& getEntries();

    /** The entry of an analysis. */
    static const Entry& get (MeasurementAnalysis analysis);

    /** The analysis of a command-line name, if there is one. */
    static std::optional<MeasurementAnalysis> find (const juce::String& name);

    /** A fresh unit for one engine. */
    static std::unique_ptr<Measurement> create (MeasurementAnalysis analysis, const MeasurementSettings& settings);
};
