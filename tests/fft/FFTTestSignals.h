/*
 * Helpers shared by the FFT tests: a seeded random signal, the largest absolute difference of two
 * arrays, and a slow reference DFT. directDft writes the layout the engines are checked against:
 * cosine sums in slots 0 … N/2, and sine sums of bins 1 … N/2 − 1 in slots N/2 + 1 … N − 1.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace fft_test
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    inline std::vector<double> randomSignal (long n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> dist (-1.0, 1.0);
        /* Values are uniform in [−1, 1); the same seed gives the same signal within one build. */
        std::vector<double> x ((size_t) n);

        for (auto& v : x)
            v = dist (rng);

        return x;
    }

    /** Largest absolute difference between two arrays of equal length. */
    inline double maxAbsDifference (const std::vector<double>& a, const std::vector<double>& b)
    {
        double m = 0.0;

        /* Indexes b by a's size, so b must be at least as long as a. */
        for (size_t i = 0; i < a.size(); ++i)
            m = std::max (m, std::abs (a[i] - b[i]));

        return m;
    }

    /** Direct O(N²) DFT in long double, written into the layout the program uses. */
    inline std::vector<double> directDft (const std::vector<double>& x)
    {
        const auto n = (long) x.size();
        std::vector<long double> c ((size_t) n), s ((size_t) n);

        for (long j = 0; j < n; ++j)
        {
            const auto phase = 2.0L * 3.14159265358979323846264338327950288L * (long double) j / (long double) n;
            c[(size_t) j] = std::cos (phase);
            s[(size_t) j] = std::sin (phase);
        }

        std::vector<double> f ((size_t) n, 0.0);

        for (long k = 0; k <= n / 2; ++k)
        {
            long double re = 0, sineSum = 0;

            for (long i = 0; i < n; ++i)
            {
                /* Reducing i·k modulo N keeps the index inside the tabulated phases; for N = 8, i
                   = 3, k = 5 it reads j = 7. */
                const auto j = (size_t) ((i * k) % n);
                re += x[(size_t) i] * c[j];
                sineSum += x[(size_t) i] * s[j];
            }

            f[(size_t) k] = (double) re;

            /* Bins 0 and N/2 have no sine slot in this layout, so their sine sums are dropped. */
            if (k > 0 && k < n / 2)
                f[(size_t) (n / 2 + k)] = (double) sineSum;
        }

        return f;
    }
}
