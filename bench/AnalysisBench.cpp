// hammerstein_analysis_ms: one HammersteinModel::analyse of a sweep response of
// L = 524288 samples for K = 7 harmonics on one thread, with the workspace already made
// (what a view repeats every second per source). The figure is the shortest call in
// processor time: the work is single-threaded, and on a shared machine wall time mostly
// measures the other jobs.

#include "bench/CallTimer.h"
#include "analysis/HammersteinModel.h"
#include "bench/MinimumTimeReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    analysis::HammersteinSweep sweep;
    sweep.sampleRate = 44100.0f;
    sweep.duration = 524288.0 / 44100.0;
    sweep.startFrequency = 1.0;
    sweep.endFrequency = 22050.0;
    sweep.amplitude = 0.5;

    // A mildly non-linear path, so every harmonic window holds a response.
    std::vector<double> capture ((size_t) sweep.getLength());
    analysis::HammersteinModel::generateSweep (sweep, capture.data());

    for (auto& x : capture)
        x = x + 0.1 * x * x + 0.05 * x * x * x;

    analysis::HammersteinModel model;
    analysis::HammersteinSpectra spectra;
    model.analyse (capture.data(), sweep, 7, spectra);   // makes the workspace and the sweep's spectrum

    benchmark::RegisterBenchmark ("hammerstein_analysis", [&] (benchmark::State& state)
    {
        CallTimer timer (CallTimer::Clock::threadCpu);

        for (auto _ : state)
        {
            timer.time ([&] { model.analyse (capture.data(), sweep, 7, spectra); });
            benchmark::ClobberMemory();
        }

        state.counters["call_s"] = timer.getShortest();
    })->MinTime (0.5)->Unit (benchmark::kMillisecond);

    MinimumTimeReporter reporter;

    for (int round = 0; round < 3; ++round)
        benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("figure hammerstein_analysis_ms %.2f ms\n", 1000.0 * reporter.minimumCounter ("hammerstein_analysis", "call_s"));

    benchmark::Shutdown();
    return 0;
}
