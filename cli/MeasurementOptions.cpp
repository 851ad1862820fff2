#include "cli/MeasurementOptions.h"
#include "analysis/SinePeriods.h"
#include "measurements/MeasurementRegistry.h"

#include <cmath>

int MeasurementOptions::getSinePeriods() const noexcept
{
    // Aliasing is read on an odd count, where no two folded harmonics share a bin.
    if (analysis == MeasurementAnalysis::aliasing)
        return SinePeriods::oddForFrequency (frequencyHz, sampleRate, getBlockSize());

    return SinePeriods::forFrequency (frequencyHz, sampleRate, getBlockSize());
}

juce::String MeasurementOptions::describeFrequencyProblem() const
{
    if (! (frequencyHz > 0.0 && std::isfinite (frequencyHz)))
        return "Frequency must be a positive number of Hz";

    // At Nyquist a sine sampled from phase 0 is all zeros, and above it the tone folds back
    // to another frequency: whatever was measured there would not be at the frequency asked.
    if (frequencyHz >= sampleRate * 0.5)
    {
        auto hz = [] (double value)
        {
            return (value == std::trunc (value) && std::abs (value) < 1.0e15 ? juce::String ((juce::int64) value)
                                                                            : juce::String (value)) + " Hz";
        };

        return "Frequency " + hz (frequencyHz) + " is at or above half the sample rate (" + hz (sampleRate * 0.5)
             + " at " + hz (sampleRate) + "): no test tone can be played there";
    }

    return {};
}

MeasurementSettings MeasurementOptions::getMeasurementSettings() const
{
    MeasurementSettings settings;
    settings.linearDisplay = analysis == MeasurementAnalysis::decay ? LinearDisplay::decay : linearDisplay;
    settings.smoothing = smoothing;
    settings.removeLatency = removeLatency;
    settings.decayStepMs = decayStepMs;
    settings.decaySlices = decaySlices;
    settings.levelDb = levelDb;
    settings.order = order;
    settings.blockSizes = blockSizes;
    return settings;
}

std::optional<MeasurementAnalysis> MeasurementOptions::analysisFromName (const juce::String& name)
{
    return MeasurementRegistry::find (name);
}

juce::String MeasurementOptions::getAnalysisName (MeasurementAnalysis analysis)
{
    return MeasurementRegistry::get (analysis).name;
}

juce::StringArray MeasurementOptions::getAnalysisNames()
{
    juce::StringArray names;

    for (const auto& entry : MeasurementRegistry::getEntries())
        names.add (entry.name);

    return names;
}
