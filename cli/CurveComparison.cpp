/*
 * Reads curve text files and compares a measured set with a baseline. parse splits the text into
 * graphs, each opened by a "Graph #" header and followed by x y pairs, with "-" for no figure.
 * compare first refuses sets whose graph count or x positions differ, then counts the points whose
 * y is off by more than the tolerance and names the worst. forAnalysis chooses the tolerance and
 * how the axes are read for an analysis.
 */
#include "cli/CurveComparison.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Describes a graph for a refusal message; e.g. "512 points from 20 to 20000 Hz".
juce::String describeRange (const CurveComparison::Graph& graph, bool xIsFrequency)
{
    if (graph.points.empty())
        return "no points";

    const auto unit = xIsFrequency ? juce::String (" Hz") : juce::String();
    return juce::String ((int) graph.points.size()) + " points from " + juce::String (graph.points.front().first, 5)
         + " to " + juce::String (graph.points.back().first, 5) + unit;
}

// The tolerance is relative with a floor of 1: near zero it is 1e-9 absolute, and at 20000 it
// allows 2e-5.
bool sameX (double a, double b)
{
    // The file holds five decimals: the same point written twice reads back identically.
    return std::abs (a - b) <= 1.0e-9 * juce::jmax (1.0, std::abs (a), std::abs (b));
}
} // namespace

bool CurveComparison::parse (const juce::String& text, std::vector<Graph>& graphs, juce::String& error)
{
    graphs.clear();
    const auto lines = juce::StringArray::fromLines (text);
    int lineNumber = 0;

    for (const auto& rawLine : lines)
    {
        ++lineNumber;
        // A carriage return left at a line's end is dropped.
        const auto line = rawLine.trimCharactersAtEnd ("\r");

        if (line.isEmpty())
            continue;

        if (line.startsWith ("Graph #"))
        {
            // A header opens a new graph; the points that follow belong to it.
            graphs.push_back ({ line, {} });
            continue;
        }

        const auto fields = juce::StringArray::fromTokens (line, " ", "");

        auto number = [] (const juce::String& field, double& value)
        {
            if (field == "-")
            {
                value = std::numeric_limits<double>::quiet_NaN();
                return true;
            }

            // Only signs, digits, points and e may appear, with at least one digit; so "1.5e-3"
            // passes, while "nan" and "e" fail.
            if (! field.containsOnly ("+-0123456789.eE") || ! field.containsAnyOf ("0123456789"))
                return false;

            value = field.getDoubleValue();
            return true;
        };

        double x = 0.0, y = 0.0;

        // A point before any header, or a line without exactly two fields, ends the parse and
        // names the line.
        if (graphs.empty() || fields.size() != 2 || ! number (fields[0], x) || ! number (fields[1], y))
        {
            error = "line " + juce::String (lineNumber) + " is not part of a curve file: \"" + line.substring (0, 60) + "\"";
            return false;
        }

        graphs.back().points.emplace_back (x, y);
    }

    // Text that is empty or blank throughout is refused.
    if (graphs.empty())
    {
        error = "it holds no curves";
        return false;
    }

    return true;
}

CurveComparison::Verdict CurveComparison::compare (const std::vector<Graph>& baseline, const std::vector<Graph>& measured,
                                                   const Options& options, juce::String& message)
{
    const auto refusal = juce::String ("it was not measured like this run (another analysis, sample rate or quality): ");

    // Refused means the two were not measured alike, not that they differ; every graph must have
    // the same x positions, point by point.
    if (baseline.size() != measured.size())
    {
        message = refusal + "it holds " + juce::String ((int) baseline.size()) + " curves, this run "
                + juce::String ((int) measured.size());
        return Verdict::refused;
    }

    for (size_t g = 0; g < baseline.size(); ++g)
    {
        const auto& a = baseline[g].points;
        const auto& b = measured[g].points;
        bool same = a.size() == b.size();

        for (size_t i = 0; same && i < a.size(); ++i)
            same = sameX (a[i].first, b[i].first);

        if (! same)
        {
            message = refusal + "its curve \"" + baseline[g].header + "\" has " + describeRange (baseline[g], options.xIsFrequency)
                    + ", this run's " + describeRange (measured[g], options.xIsFrequency);
            return Verdict::refused;
        }
    }

    const double tolerance = options.tolerance;
    // Curves whose x is not frequency carry no unit.
    const auto unit = options.phaseInRadians ? juce::String (" degrees") : juce::String (options.xIsFrequency ? " dB" : "");
    // Phase is stored in radians and compared in degrees, so both values are scaled first.
    const double scale = options.phaseInRadians ? 180.0 / pi : 1.0;

    int outside = 0, total = 0;
    // Starts below any difference so that the first compared point is recorded.
    double worst = -1.0;
    juce::String worstText;

    for (size_t g = 0; g < baseline.size(); ++g)
    {
        for (size_t i = 0; i < baseline[g].points.size(); ++i)
        {
            const double x = baseline[g].points[i].first;
            const double expected = baseline[g].points[i].second * scale;
            const double got = measured[g].points[i].second * scale;
            ++total;

            double difference = 0.0;

            // A point with no figure on either side counts in the total but cannot fail.
            if (std::isnan (expected) && std::isnan (got))
                continue;

            // A figure on one side only is an infinite difference, outside any finite tolerance.
            if (std::isnan (expected) || std::isnan (got))
                difference = std::numeric_limits<double>::infinity();
            else if (options.phaseInRadians)
                difference = std::remainder (got - expected, 360.0);
            else
                difference = got - expected;

            // The negated test also counts a difference that is not a number as outside.
            if (! (std::abs (difference) <= tolerance))
                ++outside;

            if (std::abs (difference) > worst)
            {
                worst = std::abs (difference);

                // "-" in a curve file: not measured, or no figure at that point (a step of the
                // aliasing sweep that folds nothing above the floor).
                auto value = [] (double v) { return std::isnan (v) ? juce::String ("no figure (-)") : juce::String (v, 5); };
                const auto where = options.xIsFrequency ? juce::String (x, 2) + " Hz" : "x = " + juce::String (x, 5);
                worstText = "worst at " + where + " (" + baseline[g].header.fromFirstOccurrenceOf ("from ", false, false)
                          + "): baseline " + value (expected) + ", measured " + value (got) + ", difference "
                          + (std::isfinite (difference) ? juce::String (difference, 5) : juce::String ("-")) + unit;
            }
        }
    }

    // E.g. "3 of 512 points outside ±0.5 dB".
    const auto count = juce::String (outside) + " of " + juce::String (total) + " points outside ±" + juce::String (tolerance) + unit;

    if (outside == 0)
    {
        // worst stays negative only when no point had a figure on either side, so there is no
        // worst point to name.
        message = "within tolerance: " + count + (worst >= 0.0 ? "; " + worstText : juce::String());
        return Verdict::within;
    }

    message = "outside tolerance: " + count + "; " + worstText;
    return Verdict::outside;
}

CurveComparison::Options CurveComparison::forAnalysis (MeasurementAnalysis analysis, LinearDisplay display, double toleranceDb,
                                                       double toleranceDegrees)
{
    // Only the linear analyses can show phase; for them the display also decides whether x is
    // frequency, which it is not for the impulse response.
    const bool linear = analysis == MeasurementAnalysis::linearImpulse || analysis == MeasurementAnalysis::linearNoise;

    Options comparison;
    comparison.phaseInRadians = linear && display == LinearDisplay::phase;
    comparison.tolerance = comparison.phaseInRadians ? toleranceDegrees : toleranceDb;

    switch (analysis)
    {
        case MeasurementAnalysis::linearImpulse:
        case MeasurementAnalysis::linearNoise:  comparison.xIsFrequency = display != LinearDisplay::impulseResponse; break;
        case MeasurementAnalysis::thd:
        case MeasurementAnalysis::imd:
        case MeasurementAnalysis::thdSweep:
        case MeasurementAnalysis::gainSweep:
        case MeasurementAnalysis::aliasing:
        case MeasurementAnalysis::aliasingSweep:
        case MeasurementAnalysis::decay:
        case MeasurementAnalysis::hammerstein:  comparison.xIsFrequency = true; break;
        // Other analyses have x that is not frequency, so their differences carry no unit.
        default:                                comparison.xIsFrequency = false; break;
    }

    return comparison;
}
