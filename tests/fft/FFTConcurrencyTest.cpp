/*
 * Checks that FFTReal engines stay correct when used from several threads at once. The first test
 * builds one engine per length and records its forward and inverse output on a seeded random
 * signal. Each thread then repeats that round trip 30 times on its own engine and compares. The
 * second test constructs and destroys engines of mixed lengths in eight threads, plus one
 * FixedLengthFFT in a ninth, and checks each against a closed-form spectrum. A StartingGate holds
 * every thread until the main thread opens it after all have been spawned, so the work really
 * overlaps; failures go into atomics checked after joining.
 */
#include "fft/FFTReal.h"
#include "fft/FixedLengthFFT.h"
#include "tests/fft/FFTTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace fft_test;

namespace
{
    // Releases all workers together so that their critical sections really overlap.
    struct StartingGate
    {
        // Spins with yield instead of blocking, so every waiting thread goes on as soon as open
        // turns true.
        void waitForOpening() const   { while (! open.load()) std::this_thread::yield(); }
        std::atomic<bool> open { false };
    };
}

// Each thread must reproduce, bit for bit, what its engine gave when used alone (the
// values themselves are checked by the single-threaded tests).
TEST (FFTConcurrency, SeparateEnginesTransformConcurrently)
{
    const std::vector<long> lengths { 2048, 16384, 32768, 65536 };

    struct Job
    {
        std::unique_ptr<FFTReal<double>> fft;
        std::vector<double> x, expectedForward, expectedInverse;
    };

    std::vector<Job> jobs;

    for (size_t j = 0; j < lengths.size(); ++j)
    {
        const auto n = lengths[j];
        // Each job gets its own seed (41 to 44), so no two lengths share an input.
        Job job { std::make_unique<FFTReal<double>> (n), randomSignal (n, 41u + (unsigned) j), {}, {} };
        job.expectedForward.resize ((size_t) n);
        job.expectedInverse.resize ((size_t) n);
        job.fft->transform (job.expectedForward.data(), job.x.data());
        job.fft->inverseTransform (job.expectedInverse.data(), job.expectedForward.data());
        jobs.push_back (std::move (job));
    }

    StartingGate gate;
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;

    for (auto& job : jobs)
    {
        threads.emplace_back ([&job, &gate, &mismatches]
        {
            std::vector<double> f (job.x.size()), back (job.x.size());
            gate.waitForOpening();

            for (int round = 0; round < 30; ++round)
            {
                job.fft->transform (f.data(), job.x.data());
                job.fft->inverseTransform (back.data(), f.data());

                // Exact vector equality, not a tolerance: the same engine on the same input must
                // give identical bits whether it runs alone or beside others.
                if (f != job.expectedForward || back != job.expectedInverse)
                    ++mismatches;
            }
        });
    }

    gate.open = true;

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (mismatches.load(), 0);
}

// Plans are made and destroyed through FFTW's planner, which is not thread-safe; engines
// built and dropped from many threads at once must all come out working.
TEST (FFTConcurrency, EnginesConstructedFromSeveralThreadsAtOnce)
{
    // Lengths 4096, 8192 and 2048 appear twice, so plans of equal size are also made at the same
    // moment.
    const std::vector<long> lengths { 4096, 8192, 4096, 2048, 524288, 8192, 1024, 2048 };

    StartingGate gate;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;

    for (auto n : lengths)
    {
        threads.emplace_back ([n, &gate, &failures]
        {
            std::vector<double> x ((size_t) n), f ((size_t) n);

            for (long i = 0; i < n; ++i)
                x[(size_t) i] = std::cos (twoPi * (double) ((3 * i) % n) / (double) n);

            gate.waitForOpening();

            for (int round = 0; round < 3; ++round)
            {
                FFTReal<double> fft (n);
                fft.transform (f.data(), x.data());

                // A 3-cycle cosine puts N/2 in cosine bin 3 and nothing in sine bin 3, stored at
                // N/2 + 3; for N = 1024, f[3] must be 512.
                if (std::abs (f[3] - (double) n / 2) > 1.0e-6 || std::abs (f[(size_t) (n / 2 + 3)]) > 1.0e-6)
                    ++failures;
            }
        });
    }

    threads.emplace_back ([&gate, &failures]
    {
        gate.waitForOpening();
        FixedLengthFFT fixed;
        std::vector<double> x (16384, 1.0), f (16384);
        fixed.transform (f.data(), 0, x.data());

        // A constant 1 over 16384 samples sums to 16384 at DC.
        if (std::abs (f[0] - 16384.0) > 1.0e-9)
            ++failures;
    });

    gate.open = true;

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (failures.load(), 0);
}
