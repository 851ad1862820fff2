#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

/**
    Allocates zeroed memory with calloc and leaves it as it is where a vector would zero
    it again: a large block comes straight from the kernel, whose pages are zero and cost
    nothing until written. A capture several seconds long is then no pass over memory for
    an engine that never runs that procedure.
*/
template <typename T>
struct ZeroedAllocator
{
    using value_type = T;

    ZeroedAllocator() = default;
    template <typename U> ZeroedAllocator (const ZeroedAllocator<U>&) noexcept {}

    T* allocate (size_t n)
    {
        if (auto* p = std::calloc (n, sizeof (T)))
            return static_cast<T*> (p);

        throw std::bad_alloc();
    }

    void deallocate (T* p, size_t) noexcept     { std::free (p); }

    /** Value-initialising an element is a no-op: calloc's memory is already zero. */
    template <typename U> void construct (U*) noexcept {}

    template <typename U, typename... Args> void construct (U* p, Args&&... args)
    {
        ::new ((void*) p) U (std::forward<Args> (args)...);
    }

    template <typename U> bool operator== (const ZeroedAllocator<U>&) const noexcept { return true; }
    template <typename U> bool operator!= (const ZeroedAllocator<U>&) const noexcept { return false; }
};

/**
    Captures of a periodic sweep's processed output, one whole period each, written into
    numPairs left/right buffer pairs that take turns.

    Each block of output is written where it belongs in the period: its first sample was
    played one block before the generator's position and then delayed by the processor's
    reported latency. When a period is complete and was written unbroken from its position 0
    on, it is handed to the caller's publish function and writing moves on to the next pair,
    so that with three pairs the pair published last is never the one being written.

    Plain state without a thread or a lock; only allocate() allocates.
*/
template <int numPairs>
class PeriodCapture
{
public:
    /** One period of one channel: zero where not yet written. */
    using Buffer = std::vector<double, ZeroedAllocator<double>>;

    PeriodCapture() = default;

    /** Replaces every buffer by a zeroed one of one period (at least 1 sample). Allocates;
        what was published before points at freed memory afterwards. */
    void allocate (int periodSamples)
    {
        period = juce::jmax (1, periodSamples);

        for (int i = 0; i < numPairs; ++i)
        {
            Buffer ((size_t) period).swap (left[i]);
            Buffer ((size_t) period).swap (right[i]);
        }
    }

    /** Zeroes every buffer. */
    void clear() noexcept
    {
        for (int i = 0; i < numPairs; ++i)
        {
            std::fill (left[i].begin(), left[i].end(), 0.0);
            std::fill (right[i].begin(), right[i].end(), 0.0);
        }
    }

    /** Writing starts again in the first pair, and nothing written so far counts towards
        a whole capture. */
    void restart() noexcept
    {
        writeIndex = 0;
        nextPos = -1;
        whole = false;
    }

    /** Samples of one period. */
    int getPeriod() const noexcept              { return period; }

    /** Where the first output sample of a block of blockSize samples belongs in the period,
        with the generator at generatorPosition after the block and latency samples of delay
        reported by the processor. */
    static int startPosition (int generatorPosition, int blockSize, int latency, int period) noexcept
    {
        const auto p = (juce::int64) period;
        const auto pos = ((juce::int64) generatorPosition - blockSize - latency) % p;
        return (int) (pos < 0 ? pos + p : pos);
    }

    /** Writes one block of output (right may be null: the right buffers keep their contents).
        For every period completed unbroken, publish (leftData, rightData) is called if
        mayPublish is set, and writing moves on to the next pair; a capture that is not whole
        or may not be published is overwritten by the next period. Returns the number of
        captures published. */
    template <typename Publish>
    int write (const double* leftSamples, const double* rightSamples, int numSamples, int generatorPosition,
               int latency, bool mayPublish, Publish&& publish)
    {
        int pos = startPosition (generatorPosition, numSamples, latency, period);

        // The first block of a run lands mid-capture whenever the processor reports latency
        // (its first outputs belong at the period's end), and a latency that changes while
        // running (an LV2 plug-in reports it after its first call) breaks the sequence; such
        // a capture is mostly stale and is not published.
        whole = pos == nextPos ? whole : pos == 0;
        int published = 0;

        for (int i = 0; i < numSamples; ++i)
        {
            left[writeIndex][(size_t) pos] = leftSamples[i];

            if (rightSamples != nullptr)
                right[writeIndex][(size_t) pos] = rightSamples[i];

            if (++pos == period)
            {
                if (mayPublish && whole)
                {
                    publish (left[writeIndex].data(), right[writeIndex].data());
                    writeIndex = (writeIndex + 1) % numPairs;
                    ++published;
                }

                whole = true;
                pos = 0;
            }
        }

        nextPos = pos;
        return published;
    }

    //==============================================================================
    /** The pairs of capture buffers, one period each. */
    Buffer left[(size_t) numPairs], right[(size_t) numPairs];

    /** The pair being written. */
    int writeIndex = 0;

private:
    int period = 1;

    // Where the next block continues the capture (−1: nothing written since the restart),
    // and whether the capture being written is one unbroken period so far.
    int nextPos = -1;
    bool whole = false;

    JUCE_DECLARE_NON_COPYABLE (PeriodCapture)
};
