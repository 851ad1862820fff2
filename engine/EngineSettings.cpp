/*
 * Builds an EngineSettings from a property set. It starts from the struct's defaults plus the
 * sine-period count for this rate and block size, then overrides each field whose key is present.
 */
#include "engine/EngineSettings.h"
#include "analysis/SinePeriods.h"

EngineSettings EngineSettings::read (const juce::PropertySet* properties, float sampleRate, int blockSize)
{
    EngineSettings s;
    s.numOfSinePeriods = SinePeriods::defaultCount (sampleRate, blockSize);

    // Without a set, only the period count differs from the struct defaults.
    if (properties == nullptr)
        return s;

    s.harmonicAmplitudeDb = properties->getDoubleValue ("harm_sig_amp", s.harmonicAmplitudeDb);
    s.linearAmplitudeDb   = properties->getDoubleValue ("lin_sig_amp", s.linearAmplitudeDb);
    s.numOfSinePeriods    = properties->getIntValue ("numofsineperiods", s.numOfSinePeriods);

    for (int i = 0; i < 3; ++i)
    {
        // Keys are numbered from 1, so index 0 reads "att_rel_t1" and "att_rel_dB1".
        const juce::String index (i + 1);
        s.attackReleaseTimes[i]  = (float) properties->getDoubleValue ("att_rel_t" + index, s.attackReleaseTimes[i]);
        s.attackReleaseLevels[i] = (float) properties->getDoubleValue ("att_rel_dB" + index, s.attackReleaseLevels[i]);
    }

    const int speed       = properties->getIntValue ("speed", s.speed);
    // A stored speed outside 1…4, such as 0 or 7, falls back to 4.
    s.speed               = speed >= 1 && speed <= 4 ? speed : 4;
    s.dynamicResponseMin  = (float) properties->getDoubleValue ("dynamicResponseMin", s.dynamicResponseMin);
    s.dynamicResponseMax  = (float) properties->getDoubleValue ("dynamicResponseMax", s.dynamicResponseMax);
    s.dynamicResponseStep = (float) properties->getDoubleValue ("dynamicResponseStep", s.dynamicResponseStep);
    return s;
}
