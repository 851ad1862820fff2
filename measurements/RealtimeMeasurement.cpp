/*
 * Wraps RealtimeAudit for the performance view's real-time safety analysis. The engine runs in
 * performance mode, and poll reports 1 once a single performance series has finished after
 * begin(). extractResult requires a stopped engine. It then runs the audit on the processor at the
 * engine's sample rate, writes the audit's figures through writeFigures and draws four curves from
 * its block times. describeFunctions gives the same function list as lines of text.
 */
#include "measurements/RealtimeMeasurement.h"
#include "engine/AudioThread.h"

int RealtimeMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::performance; }
int RealtimeMeasurement::getSignalType() const noexcept     { return SignalType::impulse; }

void RealtimeMeasurement::begin (AudioThread& engine)
{
    Measurement::begin (engine);
    // Series completed before begin() are ignored; only a later change of the counter counts.
    lastSeriesCount = engine.performanceSeriesCompleted.load();
    seriesSeen = 0;
}

double RealtimeMeasurement::poll (AudioThread& engine)
{
    if (const auto count = engine.performanceSeriesCompleted.load(); count != lastSeriesCount)
    {
        lastSeriesCount = count;
        ++seriesSeen;
    }

    // Progress is all or nothing: the audit itself runs in extractResult, so one finished series
    // completes the poll.
    return seriesSeen > 0 ? 1.0 : 0.0;
}

RealtimeAudit::Figures RealtimeMeasurement::measure (juce::AudioProcessor& processor, double sampleRate)
{
    // Every audit setting except the sample rate keeps its default.
    RealtimeAudit::Settings settings;
    settings.sampleRate = sampleRate;
    return RealtimeAudit::measure (processor, settings);
}

void RealtimeMeasurement::writeFigures (const RealtimeAudit::Figures& figures, juce::DynamicObject& object)
{
    // Counts the audit could not take are written as the string "unavailable" instead of a number,
    // so a reader can tell them apart from zero. Context switches and page faults do not go
    // through this lambda and are always numbers.
    const auto count = [&figures] (auto value) { return figures.countsAvailable ? juce::var (value) : juce::var ("unavailable"); };

    object.setProperty ("allocationsPerBlock", count (figures.allocationsPerBlock));
    object.setProperty ("locksPerBlock", count (figures.locksPerBlock));
    object.setProperty ("systemCallsPerBlock", count (figures.systemCallsPerBlock));
    object.setProperty ("contextSwitchesPerBlock", juce::var ((juce::int64) figures.contextSwitchesPerBlock));
    object.setProperty ("pageFaultsPerBlock", juce::var ((juce::int64) figures.pageFaultsPerBlock));
    object.setProperty ("threadsCreated", count ((juce::int64) figures.threadsCreated));
    object.setProperty ("hostAllocationsPerBlock", count (figures.hostAllocationsPerBlock));
    object.setProperty ("hostLocksPerBlock", count (figures.hostLocksPerBlock));
    object.setProperty ("hostSystemCallsPerBlock", count (figures.hostSystemCallsPerBlock));

    juce::Array<juce::var> functions;

    for (const auto& seen : figures.functionsSeen)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("name", juce::String (seen.name));
        entry->setProperty ("kind", juce::String (seen.kind));
        // The binary is named only for functions the plug-in called; host calls carry no binary.
        entry->setProperty ("by", seen.byHost ? "host" : "plugin");
        entry->setProperty ("perBlock", seen.mostPerCall);
        entry->setProperty ("calls", (juce::int64) seen.totalCalls);

        if (! seen.byHost)
            entry->setProperty ("binary", juce::String (seen.binary));

        functions.add (juce::var (entry));
    }

    object.setProperty ("functionsSeen", functions);

    // Without a reason from the audit, the null denormal figures give "not measured".
    const auto reason = juce::String (figures.denormalReason.empty() ? "not measured" : figures.denormalReason);
    setFigure (object, "denormalSlowdown", figures.denormalSlowdown, reason);
    setFigure (object, "denormalSlowdownWithFlushToZero", figures.denormalSlowdownWithFlushToZero, reason);
    // When the slowdown was measured but no onset time exists, the reason says silence caused no
    // slowdown.
    setFigure (object, "denormalAfterSeconds", figures.denormalAfterSeconds,
               figures.denormalSlowdown.has_value() ? "no slowdown on silence" : reason);

    juce::Array<juce::var> blocks;

    for (const auto& times : figures.blockTimes)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("blockSize", times.blockSize);
        entry->setProperty ("medianMs", number (times.medianMs));
        entry->setProperty ("p99Ms", number (times.p99Ms));
        entry->setProperty ("maxMs", number (times.maxMs));
        entry->setProperty ("budgetMs", number (times.budgetMs));
        // A p99 of 1.5 ms against a 2 ms budget gives 75. A budget of 0 gives a non-finite value,
        // which number() writes as null.
        entry->setProperty ("p99PercentOfBudget", number (100.0 * times.p99Ms / times.budgetMs));
        entry->setProperty ("calls", times.calls);
        entry->setProperty ("preemptedCalls", times.preemptedCalls);
        entry->setProperty ("preemptedMaxMs", number (times.preemptedMaxMs));
        entry->setProperty ("warmUpMaxMs", number (times.warmUpMaxMs));
        blocks.add (juce::var (entry));
    }

    object.setProperty ("blockTimes", blocks);
}

juce::StringArray RealtimeMeasurement::describeFunctions (const RealtimeAudit::Figures& figures)
{
    juce::StringArray lines;

    // Produces one line per function, for example "name x3 per block (plug-in)". The words host
    // and plug-in here differ from the host and plugin written to the JSON.
    for (const auto& seen : figures.functionsSeen)
        lines.add (juce::String (seen.name) + " x" + juce::String (seen.mostPerCall) + " per block ("
                   + (seen.byHost ? "host" : "plug-in") + ")");

    return lines;
}

MeasurementResult RealtimeMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;

    // The engine drives the processor while it runs; only a stopped engine leaves it free.
    if (path.engine.isThreadRunning())
    {
        result.error = "the engine was still running";
        return result;
    }

    const auto figures = measure (path.processor, path.engine.sampleRate);
    writeFigures (figures, *result.figures);

    analysis::Curve median, p99, max, budget;

    for (const auto& times : figures.blockTimes)
    {
        const auto x = (float) times.blockSize;
        median.push_back ({ x, (float) times.medianMs });
        p99.push_back ({ x, (float) times.p99Ms });
        max.push_back ({ x, (float) times.maxMs });
        budget.push_back ({ x, (float) times.budgetMs });
    }

    // Four curves, each with one point per audited block size, in the order median, p99, max,
    // budget.
    result.curves = { median, p99, max, budget };
    return result;
}
