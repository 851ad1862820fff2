// Cost of FFTReal<double>::transform over FFTW's own r2r execution of the same length
// and planning effort; the difference is the layout rearrangement and the alignment check.

#include "fft/FFTReal.h"
#include "bench/CallTimer.h"
#include "bench/MinimumTimeReporter.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    const long lengths[] = { 16384, 65536, 524288 };
    constexpr int rounds = 5;

    // The planning effort FFTReal chooses for its forward plans.
    unsigned planningEffortOf (long n)
    {
        return n <= 65536 ? FFTW_MEASURE : FFTW_ESTIMATE;
    }

    std::vector<double> noise (long n)
    {
        std::mt19937 rng (1234);
        std::uniform_real_distribution<double> dist (-1.0, 1.0);
        std::vector<double> x ((size_t) n);

        for (auto& v : x)
            v = dist (rng);

        return x;
    }

    struct RawPlan
    {
        explicit RawPlan (long n)
            : in (fftw_alloc_real ((size_t) n)), out (fftw_alloc_real ((size_t) n))
        {
            plan = fftw_plan_r2r_1d ((int) n, in, out, FFTW_R2HC, planningEffortOf (n) | FFTW_PRESERVE_INPUT);
            const auto x = noise (n);
            std::copy (x.begin(), x.end(), in);
        }

        ~RawPlan()
        {
            fftw_destroy_plan (plan);
            fftw_free (in);
            fftw_free (out);
        }

        double* in;
        double* out;
        fftw_plan plan;
    };

    struct EngineUnderTest
    {
        explicit EngineUnderTest (long n) : fft (n), input (noise (n)), output ((size_t) n) {}

        FFTReal<double> fft;
        std::vector<double> input, output;
    };

    std::string nameOf (const char* kind, long n)    { return std::string (kind) + "/" + std::to_string (n); }
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    std::vector<std::unique_ptr<RawPlan>> rawPlans;
    std::vector<std::unique_ptr<EngineUnderTest>> engines;

    for (auto n : lengths)
    {
        // Made in the same process, both plans come out of the same wisdom: the same algorithm.
        engines.push_back (std::make_unique<EngineUnderTest> (n));
        rawPlans.push_back (std::make_unique<RawPlan> (n));

        auto* raw = rawPlans.back().get();
        auto* engine = engines.back().get();

        // Both are timed call by call in the same loop, taking turns at going first, so
        // that they meet the same load and the same cache state.
        benchmark::RegisterBenchmark (nameOf ("fft", n).c_str(), [raw, engine] (benchmark::State& state)
        {
            CallTimer rawTimer, engineTimer;
            bool rawFirst = true;

            const auto runRaw = [raw]
            {
                fftw_execute (raw->plan);
                benchmark::DoNotOptimize (raw->out);
                benchmark::ClobberMemory();
            };

            const auto runEngine = [engine]
            {
                engine->fft.transform (engine->output.data(), engine->input.data());
                benchmark::DoNotOptimize (engine->output.data());
                benchmark::ClobberMemory();
            };

            for (auto _ : state)
            {
                if (rawFirst)   { rawTimer.time (runRaw); engineTimer.time (runEngine); }
                else            { engineTimer.time (runEngine); rawTimer.time (runRaw); }

                rawFirst = ! rawFirst;
            }

            state.counters["fftw_r2r_s"] = rawTimer.getShortest();
            state.counters["fftreal_s"] = engineTimer.getShortest();
        })->MinTime (0.3)->Unit (benchmark::kMicrosecond);
    }

    MinimumTimeReporter reporter;

    for (int round = 0; round < rounds; ++round)
        benchmark::RunSpecifiedBenchmarks (&reporter);

    for (auto n : lengths)
        std::printf ("ratio fft_%ld %.3f\n", n,
                     reporter.minimumCounter (nameOf ("fft", n), "fftreal_s")
                       / reporter.minimumCounter (nameOf ("fft", n), "fftw_r2r_s"));

    benchmark::Shutdown();
    return 0;
}
