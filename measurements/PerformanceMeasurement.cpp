/*
 * Times the plug-in per buffer size from the engine's performance series. poll folds each newly
 * completed series into a per-size minimum, and the result is complete after `series` of them.
 * begin() must run first, since it sizes and resets `minimum`, which poll, includeInSharedRange
 * and extractResult all read. extractResult turns the minima into figures and a curve on the
 * shared axis. When the settings list block sizes, it also times those sizes itself through
 * timeOneCall, but only on a stopped engine, because a running engine drives the same processor.
 */
#include "measurements/PerformanceMeasurement.h"
#include "analysis/PerformanceRange.h"
#include "engine/AudioThread.h"

#include <chrono>
#include <limits>

namespace
{
    using Clock = std::chrono::steady_clock;

    /** One processBlock call on a fresh buffer of random input, timed as the engine times its
        series: milliseconds on a nanosecond clock, never 0. */
    template <typename Sample>
    double timeOneCall (juce::AudioProcessor& processor, int channels, int inputs, int length, juce::Random& random)
    {
        // The buffer and MIDI buffer are made before the clock starts, so their allocation is not
        // timed. Only the first channels, up to the main input bus's count, get input in [0, 1);
        // the others stay zero.
        juce::AudioBuffer<Sample> buffer (channels, length);
        juce::MidiBuffer midi;
        buffer.clear();

        for (int ch = 0; ch < juce::jmin (inputs, channels); ++ch)
            for (int n = 0; n < length; ++n)
                buffer.setSample (ch, n, (Sample) random.nextDouble());

        const auto start = Clock::now();
        processor.processBlock (buffer, midi);
        const auto end = Clock::now();

        // A call too short for the clock to advance still counts as one tick, so the result is
        // always above 0 ms.
        const auto ticks = juce::jmax ((Clock::rep) 1, (end - start).count());
        return std::chrono::duration<double, std::milli> (Clock::duration (ticks)).count();
    }
}

int PerformanceMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::performance; }
int PerformanceMeasurement::getSignalType() const noexcept     { return SignalType::impulse; }

// Reading the counter now keeps series finished before begin() from counting. Filling minimum with
// the largest double lets the first series seen replace every entry through jmin.
void PerformanceMeasurement::begin (AudioThread& engine)
{
    Measurement::begin (engine);
    lastSeriesCount = engine.performanceSeriesCompleted.load();
    seriesSeen = 0;
    minimum.assign (analysis::PerformanceRange::numTimes, std::numeric_limits<double>::max());
}

double PerformanceMeasurement::poll (AudioThread& engine)
{
    // performanceTimes is read under the engine's resultLock, so each series is copied as a whole.
    const juce::ScopedLock sl (engine.resultLock);

    // A changed counter counts as one series however far it moved, and only the times published
    // now are folded in.
    if (const auto count = engine.performanceSeriesCompleted.load(); count != lastSeriesCount)
    {
        lastSeriesCount = count;

        for (int i = 0; i < analysis::PerformanceRange::numTimes; ++i)
            minimum[(size_t) i] = juce::jmin (minimum[(size_t) i], engine.performanceTimes[i]);

        ++seriesSeen;
    }

    // Progress moves in thirds: one series gives 0.33, two give 0.67, and three or more give 1.0.
    return juce::jmin (1.0, seriesSeen / (double) series);
}

void PerformanceMeasurement::includeInSharedRange (analysis::PerformanceRange& range) const
{
    if (! minimum.empty())
        range.include (minimum.data(), analysis::PerformanceRange::numTimes);
}

// With blockSize 1024 the chunk is 1024 / 200 = 5, so index 0 gives 5 and index 199 gives 1000. A
// blockSize under 200 gives chunk 0, and every size is then 0.
int PerformanceMeasurement::getSeriesBufferSize (int blockSize, int index) noexcept
{
    // The engine's chunk: floor (N / 200).
    return (index + 1) * (blockSize / analysis::PerformanceRange::numTimes);
}

std::vector<std::optional<double>> PerformanceMeasurement::timeBufferSizes (juce::AudioProcessor& processor, int preparedBlockSize,
                                                                            const std::vector<int>& sizes, int repetitions)
{
    std::vector<std::optional<double>> times (sizes.size());
    // The buffer has as many channels as the wider side of the processor; input values go only to
    // the main input bus's channels.
    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    const int inputs = processor.getBusCount (true) > 0 ? processor.getChannelCountOfBus (true, 0) : 0;
    // The sample type follows the processor's processing precision, so a double-precision
    // processor gets the double overload of processBlock.
    const bool doublePrecision = processor.getProcessingPrecision() == juce::AudioProcessor::doublePrecision;
    juce::Random random;
    random.setSeedRandomly();

    // Size after size within each round, as the engine's series go, so that a machine busy
    // for a moment spoils one round of a size rather than all of them.
    for (int round = 0; round < repetitions; ++round)
    {
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            const int length = sizes[i];

            // Sizes below 1 or above the prepared block size are skipped in every round and stay
            // empty; with 0 repetitions every size stays empty.
            if (length < 1 || length > preparedBlockSize)
                continue;

            const double ms = doublePrecision ? timeOneCall<double> (processor, channels, inputs, length, random)
                                              : timeOneCall<float> (processor, channels, inputs, length, random);
            // Keeps the least time over the rounds: rounds of 0.8, 0.5 and 0.9 ms give 0.5.
            times[i] = times[i].has_value() ? juce::jmin (*times[i], ms) : ms;
        }
    }

    return times;
}

MeasurementResult PerformanceMeasurement::extractResult (const Path& path, const analysis::PerformanceRange& sharedRange)
{
    MeasurementResult result;
    const int blockSize = path.engine.blockSize;
    juce::Array<juce::var> points;

    // Writes one figure per series index, with its buffer size from getSeriesBufferSize and its
    // time as the minimum over the series seen.
    for (int i = 0; i < analysis::PerformanceRange::numTimes; ++i)
    {
        auto* point = new juce::DynamicObject();
        point->setProperty ("bufferSize", getSeriesBufferSize (blockSize, i));
        point->setProperty ("milliseconds", number (minimum[(size_t) i]));
        points.add (juce::var (point));
    }

    result.figures->setProperty ("performance", points);

    // The view's axis runs from one chunk to N; its points stand at the sizes the engine
    // timed, the last one at 200 chunks, short of N.
    analysis::Curve curve;
    sharedRange.computeCurve (minimum.data(), curve);
    convertToAxis (curve, sharedRange.axes (blockSize));

    // After conversion, each point's x is overwritten with the buffer size of series index i.
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i].x = (float) getSeriesBufferSize (blockSize, (int) i);

    result.curves.push_back (std::move (curve));

    // The extra timing runs only when the user listed block sizes; otherwise the result has the
    // one curve.
    if (! settings.blockSizes.empty())
        addBlockSizes (path, result);

    return result;
}

void PerformanceMeasurement::addBlockSizes (const Path& path, MeasurementResult& result) const
{
    const auto& sizes = settings.blockSizes;
    const int prepared = path.engine.blockSize;

    // The engine drives the processor while it runs; only a stopped engine leaves it free.
    const bool engineStopped = ! path.engine.isThreadRunning();
    // Uses as many rounds as the engine's series. While the engine runs, nothing is timed and
    // every size stays empty.
    const auto times = engineStopped ? timeBufferSizes (path.processor, prepared, sizes, series)
                                     : std::vector<std::optional<double>> (sizes.size());

    juce::Array<juce::var> entries;
    analysis::Curve curve;

    for (size_t i = 0; i < sizes.size(); ++i)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("bufferSize", sizes[i]);
        // The reason is written only when no time exists. The checks go in order, so a running
        // engine is reported even for a size that is also out of range.
        setFigure (*entry, "milliseconds", times[i],
                   ! engineStopped ? "the engine was still running"
                   : sizes[i] < 1  ? "not a buffer size"
                                   : "larger than the " + juce::String (prepared) + " samples the plug-in was prepared for");
        entries.add (juce::var (entry));

        // The second curve holds only the sizes that got a time, in the listed order. It is added
        // even when empty, so a second curve exists whenever block sizes were asked for.
        if (times[i].has_value())
            curve.push_back ({ (float) sizes[i], (float) *times[i] });
    }

    result.figures->setProperty ("blockSizes", entries);
    result.curves.push_back (std::move (curve));
}
