#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

/**
    Console reporter that also keeps, per benchmark name, the fastest time per iteration
    seen over all the rounds run with it. The machine the figures come from is shared with
    compilers and other jobs: interleaving rounds and keeping the minimum gives ratios that
    move little from run to run, where means would follow the load.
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

            const auto name = run.run_name.function_name;   // the registered name, without "/min_time:…"
            const auto iterations = (double) run.iterations;
            keepSmaller (cpuSeconds, name, run.cpu_accumulated_time / iterations);
            keepSmaller (realSeconds, name, run.real_accumulated_time / iterations);
        }
    }

    /** Fastest processor time per iteration of this benchmark in seconds (NaN if it never ran). */
    double minimumCpuSeconds (const std::string& name) const    { return lookUp (cpuSeconds, name); }

    /** Fastest wall time per iteration of this benchmark in seconds (NaN if it never ran). */
    double minimumRealSeconds (const std::string& name) const   { return lookUp (realSeconds, name); }

private:
    std::map<std::string, double> cpuSeconds, realSeconds;

    static void keepSmaller (std::map<std::string, double>& table, const std::string& name, double value)
    {
        auto [it, inserted] = table.emplace (name, value);

        if (! inserted)
            it->second = std::min (it->second, value);
    }

    static double lookUp (const std::map<std::string, double>& table, const std::string& name)
    {
        const auto it = table.find (name);
        return it != table.end() ? it->second : std::numeric_limits<double>::quiet_NaN();
    }
};
