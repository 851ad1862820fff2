/*
 * Runs the audit behind RealtimeAudit::measure. First, in the processor's own precision,
 * timeBlockSizes times and counts calls at each configured block size on a Caller's noise buffer,
 * folding each steady call's counts into a Tally. measure then turns the tally into per-call
 * maxima and named functions. Last, measureDenormals times silence against signal twice, with
 * flush-to-zero cleared and then set. Every call goes through Caller::call, which opens both
 * counters' windows around processBlock and returns its wall time in milliseconds; shouldStop is
 * polled between calls, so a stopped run still yields the figures gathered so far.
 */
#include "engine/RealtimeAudit.h"
#include "engine/AllocationCounter.h"
#include "engine/RealtimeCallCounter.h"
#include "analysis/BlockTimeStatistics.h"

#include <chrono>
#include <cmath>

namespace
{
    using Clock = std::chrono::steady_clock;

    double millisecondsBetween (Clock::time_point start, Clock::time_point end) noexcept
    {
        return std::chrono::duration<double, std::milli> (end - start).count();
    }

    const char* kindName (RealtimeCallCounts::Kind kind) noexcept
    {
        switch (kind)
        {
            case RealtimeCallCounts::Kind::allocation:     return "allocation";
            case RealtimeCallCounts::Kind::lock:           return "lock";
            case RealtimeCallCounts::Kind::systemCall:     return "systemCall";
            case RealtimeCallCounts::Kind::threadCreation: return "threadCreation";
        }

        // Reached for no named kind; it gives the function a return on every path.
        return "";
    }

    /** Sets the calling thread's flush-to-zero and denormals-are-zero flags for its lifetime,
        and puts back what was there. */
    class ScopedDenormalFlags
    {
    public:
        explicit ScopedDenormalFlags (bool flushToZero) noexcept
            : previous (juce::FloatVectorOperations::areDenormalsDisabled())
        {
            juce::FloatVectorOperations::disableDenormalisedNumberSupport (flushToZero);
        }

        ~ScopedDenormalFlags()
        {
            juce::FloatVectorOperations::disableDenormalisedNumberSupport (previous);
        }

    private:
        const bool previous;
    };

    /** The calls of one precision: a buffer of noise, calls on parts of it, each timed and
        counted. */
    template <typename Sample>
    class Caller
    {
    public:
        Caller (juce::AudioProcessor& processorToUse, int numSamples)
            : processor (processorToUse),
              channels (juce::jmax (1, juce::jmax (processorToUse.getTotalNumInputChannels(), processorToUse.getTotalNumOutputChannels()))),
              storage (channels, juce::jmax (1, numSamples)),
              noise (channels, juce::jmax (1, numSamples))
        {
            // A fixed seed gives the same noise on every run, so timings stay comparable between
            // runs.
            juce::Random random (0x5eed);

            for (int ch = 0; ch < channels; ++ch)
                for (int n = 0; n < noise.getNumSamples(); ++n)
                    noise.setSample (ch, n, (Sample) (random.nextDouble() - 0.5));

            fillWithNoise();
        }

        // Restores the noise after processBlock has overwritten storage in place; the true flag
        // asks JUCE to reuse the existing memory rather than reallocate.
        void fillWithNoise()        { storage.makeCopyOf (noise, true); }
        void clear (int start, int size) { storage.clear (start, size); }

        /** One timed and counted call on samples start … start + size − 1. */
        double call (int start, int size, RealtimeCallCounts& counts)
        {
            // part refers to storage's memory without copying; callers that pass a fresh offset
            // each time give every call unprocessed noise.
            juce::AudioBuffer<Sample> part (storage.getArrayOfWritePointers(), channels, start, size);

            AllocationCounter::beginPluginCall();
            RealtimeCallCounter::beginPluginCall();
            // The clock is read inside both counting windows, so opening and closing them is not
            // timed.
            const auto begin = Clock::now();
            processor.processBlock (part, midi);
            const auto end = Clock::now();
            RealtimeCallCounter::endPluginCall (counts);
            AllocationCounter::endPluginCall();
            // Events a processor writes into the MIDI buffer would otherwise reach the next call.
            midi.clear();

            return millisecondsBetween (begin, end);
        }

    private:
        juce::AudioProcessor& processor;
        const int channels;
        juce::AudioBuffer<Sample> storage, noise;
        juce::MidiBuffer midi;
    };

    /** The most of each function in one call, the totals, and the most of each kind in one
        call (by the plug-in [0] and the host [1]). */
    struct Tally
    {
        RealtimeCallCounts most, total;
        // Maxima of per-call sums of a kind, which can be below the sum of per-function maxima.
        // Example: one call with 2 malloc, another with 3 calloc: most holds 2 and 3 (summing to
        // 5), but mostOfKind holds 3.
        int mostOfKind[2][4] {};

        void add (const RealtimeCallCounts& call) noexcept
        {
            most.keepMost (call);
            total.add (call);

            for (int byHost = 0; byHost < 2; ++byHost)
                for (int kind = 0; kind < 4; ++kind)
                    mostOfKind[byHost][kind] = juce::jmax (mostOfKind[byHost][kind],
                                                           call.count ((RealtimeCallCounts::Kind) kind, byHost == 0));
        }

        int mostOf (RealtimeCallCounts::Kind kind, bool byPlugin = true) const noexcept
        {
            return mostOfKind[byPlugin ? 0 : 1][(int) kind];
        }
    };

    template <typename Sample>
    void timeBlockSizes (juce::AudioProcessor& processor, const RealtimeAudit::Settings& settings,
                         const std::function<bool()>& shouldStop, Tally& tally, RealtimeAudit::Figures& figures)
    {
        // A block size of 0 or less means none is known; then no block size is skipped.
        const int prepared = processor.getBlockSize();

        for (const int size : settings.blockSizes)
        {
            if (size < 1 || (prepared > 0 && size > prepared))
                continue;

            // Whole hundreds of calls: one slow call in every hundred then lies above the 99th
            // percentile, not on it.
            const int wanted = (int) std::ceil (settings.secondsPerSize * settings.sampleRate / size);
            // Example at 44100 Hz, 2 s, size 64: 88200 / 64 = 1378.1, ceil 1379, rounded up to
            // 1400. At size 1024: ceil(86.1) = 87, which rounds up to the minimum of 100.
            const int counted = juce::jmax (100, (wanted + 99) / 100 * 100);
            const int total = settings.warmUpCalls + counted;
            // One buffer holds every call's samples end to end, so each call reads untouched
            // noise, and it is allocated before any call is timed.
            Caller<Sample> caller (processor, total * size);

            RealtimeAudit::BlockTimes times;
            times.blockSize = size;
            // Example: 64 samples at 44100 Hz give 1000 × 64 / 44100 ≈ 1.451 ms.
            times.budgetMs = 1000.0 * size / settings.sampleRate;
            std::vector<double> steady;
            steady.reserve ((size_t) counted);
            RealtimeCallCounts counts;

            for (int i = 0; i < total; ++i)
            {
                if (shouldStop && shouldStop())
                    return;

                const double ms = caller.call (i * size, size, counts);

                if (i < settings.warmUpCalls)
                {
                    times.warmUpMaxMs = juce::jmax (times.warmUpMaxMs, ms);
                    continue;
                }

                // Warm-up calls never reach the tally; preempted calls do, since only their times
                // are excluded.
                tally.add (counts);

                if (counts.involuntarySwitches > 0)
                {
                    ++times.preemptedCalls;
                    times.preemptedMaxMs = juce::jmax (times.preemptedMaxMs, ms);
                    continue;
                }

                steady.push_back (ms);
            }

            // Without a summary the median, p99 and maximum stay 0.
            if (const auto summary = analysis::BlockTimeStatistics::summarise (steady))
            {
                times.medianMs = summary->median;
                times.p99Ms = summary->p99;
                times.maxMs = summary->max;
            }

            times.calls = (int) steady.size();
            figures.blockTimes.push_back (times);
        }
    }

    /** Signal blocks, then silence, timed with the flags as given; the slowdown of the
        silence. */
    template <typename Sample>
    std::optional<analysis::BlockTimeStatistics::Slowdown> timeSilence (juce::AudioProcessor& processor, const RealtimeAudit::Settings& settings,
                                                                         bool flushToZero, int size, const std::function<bool()>& shouldStop)
    {
        static constexpr int signalBlocks = 48, signalWarmUp = 16, window = 32;
        // Example: 10 s at 44100 Hz in blocks of 1024 gives ceil(430.7) = 431 blocks; never fewer
        // than one window of 32.
        const int silenceBlocks = juce::jmax (window, (int) std::ceil (settings.silenceSeconds * settings.sampleRate / size));

        Caller<Sample> caller (processor, size);
        RealtimeCallCounts counts;
        std::vector<double> signalTimes, silenceTimes;
        // The flags cover every call below, signal and silence alike, and are restored when this
        // function returns.
        const ScopedDenormalFlags flags (flushToZero);

        const auto playSignal = [&] (int blocks, int warmUp)
        {
            for (int i = 0; i < blocks && ! (shouldStop && shouldStop()); ++i)
            {
                // Refilled before each call because processBlock overwrote the buffer in place
                // with its output.
                caller.fillWithNoise();
                const double ms = caller.call (0, size, counts);

                if (i >= warmUp)
                    signalTimes.push_back (ms);
            }
        };

        playSignal (signalBlocks, signalWarmUp);

        for (int i = 0; i < silenceBlocks; ++i)
        {
            if (shouldStop && shouldStop())
                return std::nullopt;

            // Cleared before each call so the processor's previous output is not fed back as
            // input.
            caller.clear (0, size);
            silenceTimes.push_back (caller.call (0, size, counts));
        }

        // Signal again after the silence: a machine that got busier or idler meanwhile moves
        // both sides of the ratio alike.
        playSignal (signalBlocks, signalWarmUp / 2);

        // Both signal passes feed signalTimes: 32 calls from the first pass and 40 from the
        // second.
        return analysis::BlockTimeStatistics::slowdown (signalTimes, silenceTimes, window);
    }

    template <typename Sample>
    void measureDenormals (juce::AudioProcessor& processor, const RealtimeAudit::Settings& settings,
                           const std::function<bool()>& shouldStop, RealtimeAudit::Figures& figures)
    {
        if (! RealtimeAudit::canControlDenormalFlags())
        {
            figures.denormalReason = "this processor's denormal flags cannot be set here";
            return;
        }

        const int prepared = processor.getBlockSize();
        // Blocks of 1024 samples, or the prepared size when it is smaller.
        const int size = prepared > 0 ? juce::jmin (1024, prepared) : 1024;

        if (const auto cleared = timeSilence<Sample> (processor, settings, false, size, shouldStop))
        {
            figures.denormalSlowdown = cleared->ratio;

            // Converts a call index to seconds of silence: index 86 with 1024-sample blocks at
            // 44100 Hz gives 86 × 1024 / 44100 ≈ 2.0 s.
            if (cleared->firstSlowCall >= 0)
                figures.denormalAfterSeconds = (double) cleared->firstSlowCall * size / settings.sampleRate;
        }

        if (const auto set = timeSilence<Sample> (processor, settings, true, size, shouldStop))
            figures.denormalSlowdownWithFlushToZero = set->ratio;

        // Set whenever either ratio is missing, even if the other was measured.
        if (! figures.denormalSlowdown.has_value() || ! figures.denormalSlowdownWithFlushToZero.has_value())
            figures.denormalReason = "the measurement was stopped";
    }

    void nameFunctions (const Tally& tally, RealtimeAudit::Figures& figures)
    {
        // Plug-in functions are listed before host ones.
        for (const bool byHost : { false, true })
        {
            for (int f = 0; f < RealtimeCallCounts::numFunctions; ++f)
            {
                const int most = byHost ? tally.most.host[f] : tally.most.plugin[f];

                if (most == 0)
                    continue;

                RealtimeAudit::FunctionSeen seen;
                seen.name = RealtimeCallCounts::getName (f);
                seen.kind = kindName (RealtimeCallCounts::getKind (f));
                seen.byHost = byHost;
                seen.mostPerCall = most;
                seen.totalCalls = byHost ? tally.total.host[f] : tally.total.plugin[f];

                // Only the plug-in's functions get a binary. The first callers are thread-local,
                // so this must run on the thread that made the calls, and dladdr takes the dynamic
                // linker's lock, which is why it is reached only after all timing is done.
                if (! byHost)
                    seen.binary = RealtimeCallCounter::describeBinary (RealtimeCallCounter::getPluginCaller (f));

                figures.functionsSeen.push_back (std::move (seen));
            }
        }
    }
}

double RealtimeAudit::Figures::worstP99ToBudget() const noexcept
{
    double worst = 0.0;

    for (const auto& times : blockTimes)
        if (times.budgetMs > 0.0)
            worst = juce::jmax (worst, times.p99Ms / times.budgetMs);

    return worst;
}

bool RealtimeAudit::canControlDenormalFlags() noexcept
{
   #if defined (__SSE__) || defined (__aarch64__) || defined (__arm64__)
    return true;
   #else
    return false;
   #endif
}

RealtimeAudit::Figures RealtimeAudit::measure (juce::AudioProcessor& processor, const Settings& settings,
                                               const std::function<bool()>& shouldStop)
{
    Figures figures;
    figures.countsAvailable = RealtimeCallCounter::isAvailable();
    // The first callers are cleared so the binaries reported come from this audit's calls only.
    RealtimeCallCounter::forgetCallers();
    Tally tally;

    const bool doublePrecision = processor.getProcessingPrecision() == juce::AudioProcessor::doublePrecision;

    if (doublePrecision)
        timeBlockSizes<double> (processor, settings, shouldStop, tally, figures);
    else
        timeBlockSizes<float> (processor, settings, shouldStop, tally, figures);

    using Kind = RealtimeCallCounts::Kind;
    const auto& most = tally.most;
    figures.allocationsPerBlock = tally.mostOf (Kind::allocation);
    figures.locksPerBlock = tally.mostOf (Kind::lock);
    figures.systemCallsPerBlock = tally.mostOf (Kind::systemCall);
    // Only voluntary switches are reported; involuntary ones mark a call as preempted instead.
    figures.contextSwitchesPerBlock = (long) most.voluntarySwitches;
    figures.pageFaultsPerBlock = (long) most.pageFaults();
    // Threads are a total over all steady calls, not the most of one call.
    figures.threadsCreated = tally.total.count (Kind::threadCreation);
    figures.hostAllocationsPerBlock = tally.mostOf (Kind::allocation, false);
    figures.hostLocksPerBlock = tally.mostOf (Kind::lock, false);
    figures.hostSystemCallsPerBlock = tally.mostOf (Kind::systemCall, false);
    nameFunctions (tally, figures);

    // Denormals are measured after the block sizes, on fresh Callers of their own.
    if (doublePrecision)
        measureDenormals<double> (processor, settings, shouldStop, figures);
    else
        measureDenormals<float> (processor, settings, shouldStop, figures);

    return figures;
}
