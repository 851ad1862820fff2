#pragma once

#include "measurements/MeasurementAnalysis.h"

#include <juce_core/juce_core.h>

#include <vector>

/**
    Compares the curves of a measurement with a baseline: an --out file of an earlier run of
    the same analysis at the same sample rate and quality. The points must lie at the same x
    values; the y values may differ by the tolerance (in the curve's units: dB for level
    curves; phase curves are compared in degrees with the difference wrapped to ±180°).
*/
class CurveComparison
{
public:
    struct Graph
    {
        juce::String header;
        std::vector<std::pair<double, double>> points;
    };

    enum class Verdict { within, outside, refused };

    struct Options
    {
        double tolerance = 0.1;         ///< in the y unit, or degrees for phase curves
        bool phaseInRadians = false;    ///< y is a phase in radians, tolerance in degrees
        bool xIsFrequency = true;       ///< the worst point is named in Hz
    };

    /** How the curves of an analysis are compared: phase curves (a linear analysis shown as
        phase) in degrees, every other curve in its own units; frequency on x where the
        analysis draws over frequency. */
    static Options forAnalysis (MeasurementAnalysis analysis, LinearDisplay display, double toleranceDb, double toleranceDegrees);

    /** Reads the text export format; false (with the line at fault in `error`) otherwise. */
    static bool parse (const juce::String& text, std::vector<Graph>& graphs, juce::String& error);

    /** Compares measured curves with the baseline's. `message` says why the baseline was
        refused, or where the worst point lies and how many are out of tolerance. */
    static Verdict compare (const std::vector<Graph>& baseline, const std::vector<Graph>& measured,
                            const Options& options, juce::String& message);
};
