/*
 * Computes a cumulative spectral decay. findOnset chooses the first slice's start using findPeak.
 * compute then builds one right-hand Tukey window over onset … end. For each slice it shifts the
 * windowed tail to the block's start, transforms it, takes per-bin power, smooths it and samples
 * it in dB at the log-spaced points of getFrequencies. The member buffers are the workspace every
 * slice reuses, so one object serves one compute call at a time.
 */
#include "analysis/SpectralDecay.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analysis
{

void SpectralDecay::getFrequencies (int n, double fs, std::vector<double>& frequencies)
{
    frequencies.clear();
    // Example: N = 1024 and fs = 48 kHz give a lowest point of 93.75 Hz and a Nyquist of 24 kHz.
    // That is 8 octaves, so 385 points.
    const double lowest = 2.0 * fs / n, nyquist = 0.5 * fs;

    // The loop ends on the first frequency past Nyquist. The small tolerance keeps the Nyquist
    // point itself when exp2 rounds it just above fs/2.
    for (int j = 0;; ++j)
    {
        // Each point is derived from j directly, so rounding does not build up along the scale.
        const double f = lowest * std::exp2 (j / 48.0);

        if (f > nyquist * (1.0 + 1e-9))
            break;

        frequencies.push_back (f);
    }
}

// The rate cancels out of the octave count, so it is ignored. The 1e-6 keeps a whole number of
// octaves, such as log2(256) = 8, from flooring to 7 after rounding.
int SpectralDecay::getNumPoints (int n, double)
{
    // 48 per octave over log2 ((fs/2) / (2·fs/N)) = log2 (N/4) octaves, both ends included.
    return (int) std::floor (48.0 * std::log2 (n / 4.0) + 1e-6) + 1;
}

int SpectralDecay::findPeak (const double* samples, int n) noexcept
{
    int peak = 0;

    // Strict > keeps the first of equal peaks. n must be at least 1, since samples[0] is always
    // read.
    for (int i = 1; i < n; ++i)
        if (std::abs (samples[i]) > std::abs (samples[peak]))
            peak = i;

    return peak;
}

int SpectralDecay::findOnset (const double* samples, int n, double fs) noexcept
{
    const int peak = findPeak (samples, n);
    // 0.01 of the peak is −40 dB in amplitude. For silence the threshold is zero, the test below
    // never passes, and the peak (sample 0) is returned.
    const double threshold = 0.01 * std::abs (samples[peak]);
    // At 48 kHz the look-back is 48 samples, clamped to the block's start.
    const int earliest = std::max (0, peak - (int) std::lround (0.001 * fs));

    for (int i = earliest; i < peak; ++i)
        if (threshold > 0.0 && std::abs (samples[i]) >= threshold)
            return i;

    return peak;
}

SpectralDecay::SpectralDecay (int n)
    : blockSize (n), fft (std::make_unique<FFTReal<double>> (n)),
      window ((size_t) n), slice ((size_t) n), spectrum ((size_t) n), power ((size_t) (n / 2 + 1)) {}

void SpectralDecay::compute (const double* samples, double fs, const Settings& settings,
                             std::vector<std::vector<double>>& levels, std::vector<double>& times)
{
    const int n = blockSize, half = n / 2;
    const int onset = findOnset (samples, n, fs);
    // A negative slice count is treated as none.
    const int numSlices = std::max (0, settings.numSlices);
    const auto undefined = std::numeric_limits<double>::quiet_NaN();

    getFrequencies (n, fs, frequencies);
    levels.resize ((size_t) numSlices);
    times.resize ((size_t) numSlices);

    // The right-hand Tukey window over onset … end, shared by every slice.
    const int length = n - onset;
    // Example: onset 100 in a 4096-sample block gives a length of 3996; a fraction of 0.25 tapers
    // the last 999 samples.
    const int taper = std::clamp ((int) std::lround (settings.taperFraction * length), 0, length);

    for (int t = onset; t < n; ++t)
    {
        // With taper 0, intoTaper is always negative, so the cosine branch and its division are
        // never reached.
        const int intoTaper = t - (n - taper);
        // The half-sample offset makes the first tapered sample just under 1 and the last just
        // over 0. Samples before the onset are never written and never read.
        window[(size_t) t] = intoTaper < 0 ? 1.0 : 0.5 * (1.0 + std::cos (3.141592653589793 * (intoTaper + 0.5) / taper));
    }

    const double binHz = fs / n;

    for (int i = 0; i < numSlices; ++i)
    {
        const double ms = i * settings.stepMs;
        // Example: a step of 0.1 ms at 48 kHz is 4.8 samples, so slice 1 starts 5 samples after
        // the onset.
        const int start = onset + (int) std::lround (ms * fs / 1000.0);
        times[(size_t) i] = ms;
        auto& out = levels[(size_t) i];
        out.resize (frequencies.size());

        // Slices that start at or past the block's end get NaN levels but still keep their time.
        if (start >= n)
        {
            std::fill (out.begin(), out.end(), undefined);
            continue;
        }

        // The slice moved to the block's start: a shift changes no magnitude.
        std::fill (slice.begin(), slice.end(), 0.0);

        for (int t = start; t < n; ++t)
            slice[(size_t) (t - start)] = samples[t] * window[(size_t) t];

        fft->transform (spectrum.data(), slice.data());

        for (int k = 0; k <= half; ++k)
        {
            // Bins 0 and N/2 have no imaginary slot in this layout.
            const double im = (k == 0 || k == half) ? 0.0 : spectrum[(size_t) (half + k)];
            power[(size_t) k] = spectrum[(size_t) k] * spectrum[(size_t) k] + im * im;
        }

        // Smooths the N/2 + 1 bins, from bin 0, with bin width fs/N. The loop below reads the
        // result from smoothed.
        FractionalOctaveSmoothing::smooth (power.data(), half + 1, 0, binHz, settings.smoothing, smoothed, sums);

        // Each point from the smoothed power between its two neighbouring bins.
        for (size_t j = 0; j < frequencies.size(); ++j)
        {
            // Example: the lowest point, 2·fs/N, sits at position 2. Nyquist sits at N/2, where k
            // is held at N/2 − 1 with part 1, so k + 1 never passes the last bin.
            const double position = std::clamp (frequencies[j] / binHz, 0.0, (double) half);
            const int k = std::min ((int) position, half - 1);
            const double part = position - k;
            const double p = smoothed[(size_t) k] * (1.0 - part) + smoothed[(size_t) k + 1] * part;
            // The 1e-30 floor keeps zero power finite, at −300 dB.
            out[j] = 10.0 * std::log10 (p + 1e-30);
        }
    }
}

} // namespace analysis
