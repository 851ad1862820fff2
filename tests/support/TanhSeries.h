#pragma once

// The Fourier series of the tanh drive's output, the truth its measurements are checked against.
#include <cmath>
#include <vector>

namespace TanhSeries
{
    /** Sine coefficients b_k of tanh (drive · amplitude · sin θ), k = 0 … count (b_0 = 0), by the
        rectangle rule over one period: exact to rounding for a smooth periodic function
        sampled this densely. */
    inline std::vector<double> sineCoefficients (double drive, double amplitude, int count, int samples = 8192)
    {
        constexpr double pi = 3.14159265358979323846;
        std::vector<double> b ((size_t) count + 1, 0.0);

        for (int m = 0; m < samples; ++m)
        {
            const double theta = 2.0 * pi * m / samples;
            const double y = std::tanh (drive * amplitude * std::sin (theta));

            for (int k = 1; k <= count; ++k)
                b[(size_t) k] += 2.0 / samples * y * std::sin (k * theta);
        }

        return b;
    }
}
