#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>

/**
    Keeps the shortest duration of the calls it times, in seconds, by the wall clock or by
    the calling thread's processor time. A call that was preempted or shared its caches
    with another job only ever lengthens; the shortest call is the cost of the code.
*/
class CallTimer
{
public:
    enum class Clock { wall, threadCpu };

    explicit CallTimer (Clock clockToUse = Clock::wall) noexcept : clock (clockToUse) {}

    /** Runs f once and returns its duration in seconds, keeping the minimum. */
    template <typename Function>
    double time (Function&& f)
    {
        const auto start = now();
        f();
        const auto duration = now() - start;
        shortest = std::min (shortest, duration);
        return duration;
    }

    /** Shortest call so far in seconds (infinity before the first). */
    double getShortest() const noexcept      { return shortest; }

private:
    double now() const noexcept
    {
        if (clock == Clock::threadCpu)
        {
            timespec ts {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
            return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
        }

        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    Clock clock;
    double shortest = std::numeric_limits<double>::infinity();
};
