#pragma once

/** The test signal an engine plays within its analysis mode. The Hammerstein and performance
    modes ignore it. */
struct SignalType
{
    static constexpr int impulse      = 0;  ///< linear mode: a unit impulse per block
    static constexpr int noise        = 1;  ///< linear mode: uniform noise
    static constexpr int sine         = 2;  ///< harmonic mode: whole periods per block
    static constexpr int smpte        = 3;  ///< harmonic mode: SMPTE two-tone
    static constexpr int steppedSine  = 4;  ///< harmonic mode: sine stepped over frequency
    static constexpr int longSweep    = 5;  ///< harmonic mode: the 2-D sweep's long sine sweep
    static constexpr int steppedLevel = 6;  ///< dynamics mode: sine stepped over level
    static constexpr int bursts       = 7;  ///< dynamics mode: three attack/release bursts
};
