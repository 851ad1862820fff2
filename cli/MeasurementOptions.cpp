#include "MeasurementOptions.h"

#include <cmath>

namespace
{
const char* const analysisNames[] = { "linear-impulse", "linear-noise", "thd", "imd", "thd-sweep", "gain-sweep",
                                      "hammerstein", "scope", "waveshape", "dynamics-ramp", "attack-release",
                                      "performance" };
}

int MeasurementOptions::getSinePeriods() const noexcept
{
    const int blockSize = getBlockSize();
    const double periods = std::trunc (frequencyHz * blockSize / sampleRate);
    return (int) juce::jlimit (1.0, (double) (blockSize / 2 - 1), periods);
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
