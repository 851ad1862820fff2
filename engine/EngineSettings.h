#pragma once

#include <juce_core/juce_core.h>

/**
    The handful of stored settings a measurement engine starts from.

    The engine never reaches into the application for them: its creator passes the
    application's property set (or nothing, which gives the defaults below), and read()
    turns it into this plain struct once, on the creating thread.
*/
struct EngineSettings
{
    /** Sine peak level in dB ("harm_sig_amp"). */
    double harmonicAmplitudeDb = 0.0;

    /** Impulse height in dB ("lin_sig_amp"). */
    double linearAmplitudeDb = 0.0;

    /** Whole sine periods per block ("numofsineperiods"); read() puts the default there
        (SinePeriods::defaultCount). */
    int numOfSinePeriods = 0;

    /** Burst durations in seconds ("att_rel_t1" … "att_rel_t3"). */
    float attackReleaseTimes[3] { 1.0f, 2.0f, 1.0f };

    /** Burst levels in dB ("att_rel_dB1" … "att_rel_dB3"). */
    float attackReleaseLevels[3] { -20.0f, 0.0f, -20.0f };

    /** Pacing of the engine's loop, 1 realtime … 4 ultra ("speed"). */
    int speed = 4;

    /** Level range of the dynamic response in dB ("dynamicResponseMin", "…Max", "…Step"). */
    float dynamicResponseMin = -100.0f;
    float dynamicResponseMax = 0.0f;
    float dynamicResponseStep = 1.0f;

    /** Reads the keys above from the given set; a null set, or a missing key, gives the
        default. The set is only read. */
    static EngineSettings read (const juce::PropertySet* properties, float sampleRate, int blockSize);
};
