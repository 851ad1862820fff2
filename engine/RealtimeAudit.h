#pragma once

#include "engine/RealtimeCallCounts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

/**
    What a real-time host sees of a plug-in, measured on the calling thread:

    - Calls: every steady-state processBlock call (after the first warmUpCalls at each block
      size) is counted by RealtimeCallCounter and AllocationCounter; the figures are the most
      of any one call, by the plug-in and by the host apart, with the functions named.
    - Block times: per block size, the time of every call over at least secondsPerSize of
      audio (a whole number of hundreds of calls) of uniform noise: median, 99th percentile
      and maximum against the block's real-time budget. Calls during which the system took
      the core away (an involuntary context switch: not the plug-in's doing) are counted
      apart and left out, and so are the first calls.
    - Denormals: signal blocks, then up to silenceSeconds of silence faster than real time,
      timed with the processor's flush-to-zero and denormals-are-zero flags cleared, and
      again with them set; the slowdown of silence against signal (signal played before and
      after the silence) over windows of 32 blocks of 1024 samples
      (analysis::BlockTimeStatistics::slowdown). The thread's flags are restored after.

    The processor must be prepared (for at least the largest block size used) and not
    processing elsewhere. Allocates its buffers before timing anything.
*/
class RealtimeAudit
{
public:
    struct Settings
    {
        double sampleRate = 44100.0;

        /** Block sizes timed (at most the prepared block size; larger ones are skipped). */
        std::vector<int> blockSizes { 64, 256, 1024 };

        /** Audio timed per block size, seconds. */
        double secondsPerSize = 2.0;

        /** Silence fed after the signal, at most, seconds. */
        double silenceSeconds = 10.0;

        /** Calls at each block size before the counted ones. */
        int warmUpCalls = 16;
    };

    /** One function seen inside the calls. */
    struct FunctionSeen
    {
        std::string name;           ///< "pthread_mutex_lock"
        std::string kind;           ///< "allocation", "lock", "systemCall" or "threadCreation"
        bool byHost = false;        ///< made by the host's code (ours, JUCE's wrappers)
        int mostPerCall = 0;        ///< the most in one steady-state call
        long totalCalls = 0;        ///< over all steady-state calls
        std::string binary;         ///< the file that made the first call (the plug-in's), if known
    };

    struct BlockTimes
    {
        int blockSize = 0;
        double medianMs = 0.0, p99Ms = 0.0, maxMs = 0.0;
        double budgetMs = 0.0;          ///< blockSize / sampleRate
        int calls = 0;                  ///< calls timed (warm-up and preempted ones not included)
        int preemptedCalls = 0;         ///< calls the system interrupted (involuntary switch)
        double preemptedMaxMs = 0.0;    ///< the longest of those (0 without)
        double warmUpMaxMs = 0.0;       ///< the longest of the first calls
    };

    struct Figures
    {
        /** False in builds without the interposed functions (sanitizers): every count below
            is then meaningless. */
        bool countsAvailable = false;

        /** The most of any one steady-state call, by the plug-in. */
        int allocationsPerBlock = 0, locksPerBlock = 0, systemCallsPerBlock = 0;
        long contextSwitchesPerBlock = 0, pageFaultsPerBlock = 0;

        /** Threads created by the plug-in over all steady-state calls. */
        long threadsCreated = 0;

        /** The most of any one call by the host's code around the plug-in (should be 0). */
        int hostAllocationsPerBlock = 0, hostLocksPerBlock = 0, hostSystemCallsPerBlock = 0;

        std::vector<FunctionSeen> functionsSeen;

        /** Silence against signal, with the flags cleared and set; null with a reason when it
            could not be measured. */
        std::optional<double> denormalSlowdown, denormalSlowdownWithFlushToZero;
        std::string denormalReason;

        /** Seconds of silence after which the slowdown with the flags cleared appears. */
        std::optional<double> denormalAfterSeconds;

        std::vector<BlockTimes> blockTimes;

        /** The largest p99 / budget over the block sizes (0 without block times). */
        double worstP99ToBudget() const noexcept;
    };

    /** Measures the processor on the calling thread. shouldStop is asked between calls; a
        stopped audit returns what it has. */
    static Figures measure (juce::AudioProcessor& processor, const Settings& settings,
                            const std::function<bool()>& shouldStop = {});

    /** True where this build can clear and set the processor's denormal flags. */
    static bool canControlDenormalFlags() noexcept;
};
