#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

/**
    Console reporter that also keeps, per benchmark name, the smallest value seen over all
    the rounds run with it: of the time per iteration, and of every user counter (which
    the benchmarks here use for the fastest single call of a round).

    The machine the figures come from is shared with compilers and other jobs: timing
    calls one by one, interleaving what is compared and keeping minima gives figures that
    move little from run to run, where means follow the load.
*/
class MinimumTimeReporter : public benchmark::ConsoleReporter
{
public:
    /** Prints the usual table, without colour codes (the output usually goes to a file). */
    MinimumTimeReporter() : benchmark::ConsoleReporter (OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations <= 0)
                continue;

            const auto name = run.run_name.function_name;   // as registered, without "/min_time:…"
            const auto iterations = (double) run.iterations;
            keepSmaller (name + "#cpu", run.cpu_accumulated_time / iterations);
            keepSmaller (name + "#real", run.real_accumulated_time / iterations);

            for (const auto& [counterName, counter] : run.counters)
                keepSmaller (name + "#" + counterName, counter.value);
        }
    }

    /** Fastest processor time per iteration of this benchmark in seconds (NaN if it never ran). */
    double minimumCpuSeconds (const std::string& name) const    { return lookUp (name + "#cpu"); }

    /** Fastest wall time per iteration of this benchmark in seconds (NaN if it never ran). */
    double minimumRealSeconds (const std::string& name) const   { return lookUp (name + "#real"); }

    /** Smallest value of one of this benchmark's counters over the rounds (NaN if never set). */
    double minimumCounter (const std::string& name, const std::string& counter) const
    {
        return lookUp (name + "#" + counter);
    }

private:
    std::map<std::string, double> minima;

    void keepSmaller (const std::string& key, double value)
    {
        auto [it, inserted] = minima.emplace (key, value);

        if (! inserted)
            it->second = std::min (it->second, value);
    }

    double lookUp (const std::string& key) const
    {
        const auto it = minima.find (key);
        return it != minima.end() ? it->second : std::numeric_limits<double>::quiet_NaN();
    }
};
