#pragma once

#include "measurements/Measurement.h"
#include "engine/RealtimeAudit.h"

/**
    The real-time audit of a plug-in (RealtimeAudit): what its processBlock calls do that a
    real-time thread must not (allocations, locks, system calls, context switches, page
    faults, threads created, each function named), how much slower it runs on silence once
    its state has decayed into denormal numbers (flags cleared and set), and the median, 99th
    percentile and maximum time of its calls at 64, 256 and 1024 samples against their
    real-time budget.

    The engine runs the performance series until one is complete (the plug-in has processed
    and warmed up); extract() then audits the processor on the caller's thread, with the
    engine stopped. Curves: the median, 99th percentile and maximum time (ms) and the budget
    over the block size.

    measure() is the same audit for any caller that holds a prepared processor, and
    writeFigures() the figures as the measurer's JSON has them.
*/
class RealtimeMeasurement : public Measurement
{
public:
    using Measurement::Measurement;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;
    void begin (AudioThread& engine) override;
    double poll (AudioThread& engine) override;
    juce::int64 getProgressCount() const noexcept override     { return seriesSeen; }
    bool waitsForTrailingBlock() const noexcept override      { return false; }

    /** Audits a prepared processor that nothing else drives, on the calling thread. */
    static RealtimeAudit::Figures measure (juce::AudioProcessor& processor, double sampleRate);

    /** The figures as JSON properties (allocationsPerBlock … blockTimes; see cli/README.md). */
    static void writeFigures (const RealtimeAudit::Figures& figures, juce::DynamicObject& object);

    /** One line per function seen, "pthread_mutex_lock x1 per block (plug-in)". */
    static juce::StringArray describeFunctions (const RealtimeAudit::Figures& figures);

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;

private:
    juce::int64 lastSeriesCount = 0;
    int seriesSeen = 0;
};
