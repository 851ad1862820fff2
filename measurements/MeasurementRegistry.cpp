/*
 * Keeps one table of every analysis, in the declaration order of MeasurementAnalysis. Each row
 * pairs the enum value with its command-line name, a one-line description and a factory function
 * pointer. getEntries builds the table once. get finds a row by enum value and find finds one by
 * name, both scanning front to back. create goes through get to the row's factory.
 */
#include "measurements/MeasurementRegistry.h"
#include "measurements/AliasingMeasurement.h"
#include "measurements/AliasingSweepMeasurement.h"
#include "measurements/AttackReleaseMeasurement.h"
#include "measurements/DecayMeasurement.h"
#include "measurements/DynamicsRampMeasurement.h"
#include "measurements/HammersteinMeasurement.h"
#include "measurements/HarmonicMeasurement.h"
#include "measurements/ImdMeasurement.h"
#include "measurements/LinearMeasurement.h"
#include "measurements/PerformanceMeasurement.h"
#include "measurements/RealtimeMeasurement.h"
#include "measurements/ScopeMeasurement.h"
#include "measurements/Sweep2DMeasurement.h"
#include "measurements/SpecSheetMeasurement.h"
#include "measurements/SteppedSweepMeasurement.h"
#include "measurements/WaveshapeMeasurement.h"

namespace
{
    // Generic factory for units built from the settings alone. Each instantiation converts to a
    // plain function pointer of the type Entry::create holds, so the table can store it directly.
    template <typename Unit>
    std::unique_ptr<Measurement> make (const MeasurementSettings& settings)    { return std::make_unique<Unit> (settings); }

    // LinearMeasurement and SteppedSweepMeasurement each serve two analyses, told apart by their
    // second constructor argument. It is false for linear-impulse and thd-sweep, and true for
    // linear-noise and gain-sweep, so swapping a flag swaps what the two names run.
    std::unique_ptr<Measurement> makeLinearImpulse (const MeasurementSettings& s)  { return std::make_unique<LinearMeasurement> (s, false); }
    std::unique_ptr<Measurement> makeLinearNoise (const MeasurementSettings& s)    { return std::make_unique<LinearMeasurement> (s, true); }
    std::unique_ptr<Measurement> makeThdSweep (const MeasurementSettings& s)       { return std::make_unique<SteppedSweepMeasurement> (s, false); }
    std::unique_ptr<Measurement> makeGainSweep (const MeasurementSettings& s)      { return std::make_unique<SteppedSweepMeasurement> (s, true); }
}

const std::vector<MeasurementRegistry::Entry>& MeasurementRegistry::getEntries()
{
    using A = MeasurementAnalysis;

    // A function-local static, built on the first call and alive until exit, so the references
    // that get and getEntries return stay valid. There is one row per enumerator, eighteen in all,
    // in the enum's order.
    static const std::vector<Entry> entries
    {
        { A::linearImpulse, "linear-impulse", "linear view, impulse: magnitude, phase or impulse response", makeLinearImpulse },
        { A::linearNoise,   "linear-noise",   "linear view, noise: magnitude averaged over 16 blocks",      makeLinearNoise },
        { A::thd,           "thd",            "harmonic view, sine: spectrum, THD, THD+N and gain",         make<HarmonicMeasurement> },
        { A::imd,           "imd",            "harmonic view, SMPTE two-tone: spectrum and IMD",            make<ImdMeasurement> },
        { A::thdSweep,      "thd-sweep",      "harmonic view, stepped sine: THD over frequency",            makeThdSweep },
        { A::gainSweep,     "gain-sweep",     "harmonic view, stepped sine: gain over frequency",           makeGainSweep },
        { A::sweep2D,       "sweep-2d",       "harmonic view, long sine sweep: time/frequency image",       make<Sweep2DMeasurement> },
        { A::hammerstein,   "hammerstein",    "Hammerstein view: branch filters G(1) ... G(K)",             make<HammersteinMeasurement> },
        { A::scope,         "scope",          "oscilloscope, time mode",                                    make<ScopeMeasurement> },
        { A::waveshape,     "waveshape",      "oscilloscope, waveshape mode (output against input)",        make<WaveshapeMeasurement> },
        { A::dynamicsRamp,  "dynamics-ramp",  "dynamics view, stepped level",                               make<DynamicsRampMeasurement> },
        { A::attackRelease, "attack-release", "dynamics view, three bursts",                                make<AttackReleaseMeasurement> },
        { A::performance,   "performance",    "performance view: processing time per buffer size",          make<PerformanceMeasurement> },
        { A::aliasing,      "aliasing",       "harmonic view, sine on odd periods: harmonics folded below Nyquist", make<AliasingMeasurement> },
        { A::aliasingSweep, "aliasing-sweep", "harmonic view, stepped sine: aliasing and THD over frequency", make<AliasingSweepMeasurement> },
        { A::specSheet,     "specsheet",      "data sheet: THD+N, dynamic range, idle noise, response, crosstalk, harmonics", make<SpecSheetMeasurement> },
        { A::decay,         "decay",          "linear view, impulse: cumulative spectral decay (slices from the peak on)", make<DecayMeasurement> },
        { A::realtime,      "realtime",       "performance view: locks, system calls, allocations, denormals and worst-case block time", make<RealtimeMeasurement> },
    };

    return entries;
}

const MeasurementRegistry::Entry& MeasurementRegistry::get (MeasurementAnalysis analysis)
{
    // The first row holding the analysis wins.
    for (const auto& entry : getEntries())
        if (entry.analysis == analysis)
            return entry;

    // Reached only for a value with no row. Outside debug builds the first row, linear-impulse, is
    // returned, and create then makes a linear impulse unit.
    jassertfalse;
    return getEntries().front();
}

std::optional<MeasurementAnalysis> MeasurementRegistry::find (const juce::String& name)
{
    // The comparison is exact and case-sensitive: "THD" finds nothing, while "thd" finds the
    // harmonic analysis. No match gives nullopt, not a default row.
    for (const auto& entry : getEntries())
        if (name == entry.name)
            return entry.analysis;

    return std::nullopt;
}

std::unique_ptr<Measurement> MeasurementRegistry::create (MeasurementAnalysis analysis, const MeasurementSettings& settings)
{
    // Each call makes a new unit owned by the caller; a unit holds the counters of the one engine
    // it was begun on.
    return get (analysis).create (settings);
}
