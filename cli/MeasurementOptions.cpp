#include "MeasurementOptions.h"

#include <SinePeriods.h>

#include <cmath>

namespace
{
const char* const analysisNames[] = { "linear-impulse", "linear-noise", "thd", "imd", "thd-sweep", "gain-sweep",
                                      "hammerstein", "scope", "waveshape", "dynamics-ramp", "attack-release",
                                      "performance" };
}

int MeasurementOptions::getSinePeriods() const noexcept
{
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

std::optional<MeasurementAnalysis> MeasurementOptions::analysisFromName (const juce::String& name)
{
    for (int i = 0; i < (int) juce::numElementsInArray (analysisNames); ++i)
        if (name == analysisNames[i])
            return (MeasurementAnalysis) i;

    return std::nullopt;
}

juce::String MeasurementOptions::getAnalysisName (MeasurementAnalysis analysis)
{
    return analysisNames[(int) analysis];
}

juce::StringArray MeasurementOptions::getAnalysisNames()
{
    return juce::StringArray (analysisNames, (int) juce::numElementsInArray (analysisNames));
}
