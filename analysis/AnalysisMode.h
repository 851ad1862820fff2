#pragma once

/** What an engine measures: the analysis mode each view applies to its engines. */
struct AnalysisMode
{
    static constexpr int linear      = 0;   ///< impulse or noise through the path
    static constexpr int harmonic    = 1;   ///< sine, two-tone, stepped sine or long sweep
    static constexpr int hammerstein = 2;   ///< the exponential sweep of the Hammerstein model
    static constexpr int dynamics    = 3;   ///< stepped level or attack/release bursts
    static constexpr int performance = 4;   ///< processing time per buffer size
};
