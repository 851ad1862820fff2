#pragma once

#include "engine/RealtimeCallCounts.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

/**
    The memory a slot shares with the child process that runs its plug-in: one block of audio
    at a time, handed over and back with two counters that both sides wait on as futexes.

    The host writes the samples (and its thread's denormal flags, which the child's audio
    thread takes on for the call), bumps `request` and wakes it; the child processes them in
    place, stores the plug-in's figures (allocations and the other calls a real-time thread
    must not make, counted around processBlock), sets `reply` to the request's number and
    wakes it.
    Nothing here allocates or locks; the only system calls are the futex wait and wake. The
    region has a fixed size (maxChannels × maxSamples doubles after the header), made once
    per child; longer calls are handed over in pieces.

    Both processes map the same file: every field is either written by one side only or an
    atomic, and lock-free atomics of these widths are address-free, so they work across
    processes.
*/
struct ChildAudioExchange
{
    static constexpr int maxChannels = 16;
    static constexpr int maxSamples = 65536;
    static constexpr int maxParameters = 1024;

    /** `reply` takes this value when the child has gone: a waiting host wakes at once. */
    static constexpr std::uint32_t childGone = 0xffffffffu;

    /** `request` takes this value when the child's audio thread is to end. */
    static constexpr std::uint32_t stopRequest = 0xfffffffeu;

    //==============================================================================
    std::atomic<std::uint32_t> request { 0 };
    std::atomic<std::uint32_t> reply { 0 };

    /** Set while the child sleeps on `request`, or the host on `reply`: only then does the
        other side need the wake call. */
    std::atomic<std::uint32_t> childSleeping { 0 }, hostSleeping { 0 };

    // Written by the host before a request.
    std::int32_t numSamples = 0;
    std::int32_t numChannels = 0;
    std::int32_t doublePrecision = 0;

    /** 1 when the host's calling thread flushes denormals to zero (FTZ and DAZ set). */
    std::int32_t flushDenormals = 0;

    /** 1 when the host counts the calls of this one (its call window is open): only then
        does the child read its thread's kernel counters around processBlock. */
    std::int32_t countCalls = 0;

    // Written by the child before its reply.
    std::int64_t allocations = 0;
    std::int32_t latencySamples = 0;

    /** The plug-in's calls inside processBlock, and the child's thread counters over it
        (all 0 when the host did not ask for them). */
    RealtimeCallCounts calls;

    /** Parameter values, normalised: the child writes them whenever its plug-in's change,
        the host when it sets one (and tells the child). */
    std::int32_t numParameters = 0;
    std::atomic<float> parameterValues[maxParameters];

    alignas (64) double audio[1];   // maxChannels × maxSamples in truth: see regionSize()

    //==============================================================================
    /** Bytes to map: the header and the whole audio area. */
    static constexpr std::size_t regionSize()
    {
        return offsetof (ChildAudioExchange, audio) + sizeof (double) * (std::size_t) maxChannels * (std::size_t) maxSamples;
    }

    /** Channel c's samples, as doubles or as floats (a float channel uses the first half of
        its double area). */
    double* doubleChannel (int c) noexcept      { return audio + (std::size_t) c * maxSamples; }
    float* floatChannel (int c) noexcept        { return reinterpret_cast<float*> (audio + (std::size_t) c * maxSamples); }

    //==============================================================================
    /** Stores `value` in `word` and wakes the other side if it sleeps on it (`sleeping` is
        its flag). */
    static void post (std::atomic<std::uint32_t>& word, std::uint32_t value, std::atomic<std::uint32_t>& sleeping) noexcept
    {
        word.store (value);   // sequentially consistent with the sleeper's flag: see awaitChange()

        if (sleeping.load() != 0)
            wake (word);
    }

    /** Waits until `word` no longer holds `expected`, asleep with `sleeping` set, at most
        `timeout` (null: no limit). May return early; the caller checks the word. (Spinning
        first gained nothing on two shared cores: the answer takes longer than a spin lasts
        whenever the other side has to be scheduled first.) */
    static void awaitChange (std::atomic<std::uint32_t>& word, std::uint32_t expected, std::atomic<std::uint32_t>& sleeping,
                             const timespec* timeout) noexcept
    {
        sleeping.store (1);

        if (word.load() == expected)
            wait (word, expected, timeout);

        sleeping.store (0);
    }

    /** Sleeps while `word` holds `expected`, at most `timeout` (null: no limit). Returns at
        once if the word already differs; may return early for no reason. */
    static void wait (std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* timeout) noexcept;

    /** Wakes every sleeper on `word`. */
    static void wake (std::atomic<std::uint32_t>& word) noexcept;
};

static_assert (std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free,
               "the shared counters must be plain memory words");
