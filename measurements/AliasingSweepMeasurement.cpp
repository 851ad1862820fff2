/*
 * Turns the stepped sweep's per-frequency aliasing, floor and THD arrays into one figure object
 * per step, plus path-wide worst and first aliasing figures. Each step is classed by its aliasing
 * value. It is either a real figure, the engine's no-alias marker (reported as below the floor
 * plus the margin), or a missing figure whose reason depends on whether the step was measured and
 * the tone came through. A sweep in which no step carried the tone returns only an error.
 * Otherwise the aliasing curve and then the THD curve are appended, both on the THD display's
 * axes.
 */
#include "measurements/AliasingSweepMeasurement.h"
#include "analysis/AliasingMeasure.h"
#include "analysis/HarmonicCurves.h"
#include "engine/AudioThread.h"

#include <cmath>
#include <limits>

AliasingSweepMeasurement::AliasingSweepMeasurement (const MeasurementSettings& s)
    : SteppedSweepMeasurement (s, false) {}

MeasurementResult AliasingSweepMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    auto& engine = path.engine;
    const auto axes = analysis::HarmonicCurves::axes (engine.sampleRate, false);

    {
        // Every read of the sweep arrays, and the aliasing curve, happen inside this one lock
        // scope, so the figures and that curve come from the same state of the engine's results.
        const juce::ScopedLock sl (engine.resultLock);
        const auto& frequencies = engine.sweepFrequencies;
        const auto& aliasing = engine.sweepAliasing;
        const auto& floors = engine.sweepAliasingFloor;
        const auto& thd = engine.sweepThd;

        // The per-step arrays may be shorter than the frequency table. An index past the end reads
        // as notMeasuredDb, so a step not yet reached is reported as not measured instead of being
        // read out of range.
        auto valueAt = [] (const juce::Array<float>& values, int i)
        {
            return i < values.size() ? values[i] : SteppedFrequencySweep::notMeasuredDb;
        };

        juce::Array<juce::var> steps;
        // worst is the index of the largest aliasing figure and first the lowest index with any
        // figure; -1 means none yet. highestLimit starts at minus infinity so the first no-alias
        // limit replaces it.
        int worst = -1, first = -1, stepsWithTone = 0;
        double highestLimit = -std::numeric_limits<double>::infinity();

        for (int i = 0; i < frequencies.size(); ++i)
        {
            const float value = valueAt (aliasing, i);
            const bool measured = value != SteppedFrequencySweep::notMeasuredDb;
            // A step carries the tone only if it was measured and its value is not the no-tone
            // marker; stepsWithTone counts these.
            const bool tone = measured && value != SteppedFrequencySweep::noToneDb;
            const float thdValue = valueAt (thd, i);

            auto* step = new juce::DynamicObject();
            step->setProperty ("frequencyHz", (double) frequencies[i]);

            if (SteppedFrequencySweep::isAliasingFigure (value))
            {
                step->setProperty ("aliasingDb", (double) value);

                // Strictly greater, so among equal figures the earliest step stays worst: figures
                // -80, -70, -70 at steps 0 to 2 give worst 1 and first 0.
                if (worst < 0 || value > aliasing[worst])
                    worst = i;

                if (first < 0)
                    first = i;
            }
            else if (value == SteppedFrequencySweep::noAliasDb)
            {
                // The bound is the step's floor plus AliasingMeasure::marginDb. highestLimit keeps
                // the loosest such bound, so the path figure used when no step aliases holds for
                // every step.
                const double limit = (double) valueAt (floors, i) + analysis::AliasingMeasure::marginDb;
                highestLimit = juce::jmax (highestLimit, limit);
                setFigureBelow (*step, "aliasingDb", limit, "no alias stands 10 dB above the noise floor");
            }
            else
            {
                setFigure (*step, "aliasingDb", std::nullopt, ! measured ? "not measured yet"
                                                            : ! tone   ? "the tone did not come through"
                                                                       : "not a number");
            }

            // The engine sums every harmonic bin below Nyquist, rounding dust included; a sum
            // below the threshold the aliases are held to holds no harmonic that stands out.
            const double threshold = (double) valueAt (floors, i) + analysis::AliasingMeasure::marginDb;

            // Both values must be finite: a missing floor or a non-finite THD falls through to the
            // plain figure branch, whose reason then follows the measured and tone flags.
            if (tone && std::isfinite (thdValue) && std::isfinite (threshold) && thdValue < threshold)
                setFigureBelow (*step, "thdDb", threshold, "no harmonic below Nyquist stands 10 dB above the noise floor");
            else
                setFigure (*step, "thdDb", measured && tone && thdValue != SteppedFrequencySweep::notMeasuredDb
                                               ? std::optional<double> (thdValue) : std::nullopt,
                           ! measured ? "not measured yet"
                           : ! tone   ? "the tone did not come through"
                                      : "no harmonic of the tone lies below Nyquist");

            stepsWithTone += tone ? 1 : 0;
            steps.add (juce::var (step));
        }

        // A path that passes nothing has no aliasing to show, nor a floor to hold it against.
        if (stepsWithTone == 0)
        {
            result.error = "the test tone did not come through the plug-in at any frequency of the sweep: "
                           "its output holds no fundamental to measure aliasing against";
            return result;
        }

        // Set only after the tone check, so a failed result carries the error and no sweep.
        result.figures->setProperty ("sweep", steps);

        if (worst >= 0)
        {
            result.figures->setProperty ("worstAliasingDb", (double) aliasing[worst]);
            result.figures->setProperty ("worstAliasingHz", (double) frequencies[worst]);
            result.figures->setProperty ("firstAliasingHz", (double) frequencies[first]);
        }
        else
        {
            const auto reason = "no alias stands 10 dB above the noise floor at any frequency";
            setFigureBelow (*result.figures, "worstAliasingDb", highestLimit, reason);
            setFigure (*result.figures, "worstAliasingHz", std::nullopt, reason);
            setFigure (*result.figures, "firstAliasingHz", std::nullopt, reason);
        }

        // The aliasing curve; a step without a figure is no point of it in the export.
        analysis::Curve curve;
        computeAliasingCurve (engine, curve);
        convertToAxis (curve, axes);
        result.curves.push_back (std::move (curve));
    }

    analysis::Curve thdCurve;
    // Built after the lock scope has closed and appended second, so curves[0] is the aliasing and
    // curves[1] the THD.
    computeCurve (engine, false, -1, thdCurve);
    convertToAxis (thdCurve, axes);
    result.curves.push_back (std::move (thdCurve));
    return result;
}
