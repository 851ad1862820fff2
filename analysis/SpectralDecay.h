#pragma once

#include "analysis/FractionalOctaveSmoothing.h"
#include "fft/FFTReal.h"

#include <memory>
#include <vector>

namespace analysis
{

/**
    Cumulative spectral decay of an impulse response: the magnitude spectra of slices of the
    response that start ever later after its onset.

    Slice i keeps h[t] for s_i ≤ t < E and nothing else, s_i = o + round(i · step · fs / 1000)
    with E the block's end and o the onset: the earliest sample within 40 dB of the largest
    |h| (at p) and at most 1 ms before p. Starting at p itself would leave out what comes
    just before the peak: a filter whose first two samples are nearly equal would show a
    front slice several dB under its response. The last `taperFraction` of o … E is faded out by a half cosine (a right-hand Tukey window, the same for every
    slice), so a slice ends smoothly whatever its start. Each slice is transformed at the
    block's length N (zero-filled, so every slice has the same bins) and its power is taken
    at `getNumPoints` frequencies spaced 1/48 octave apart from 2·fs/N up to fs/2, as the
    mean power over the 1/48-octave band about each (FractionalOctaveSmoothing), or over the
    wider band of the smoothing asked for.

    Levels are in dB like the impulse magnitude (a unit impulse through a unity path is 0 dB
    at every frequency). A slice that starts at or past the block's end is undefined: NaN.
*/
class SpectralDecay
{
public:
    struct Settings
    {
        double stepMs = 0.1;        ///< time between slice starts
        int numSlices = 201;        ///< slices at 0, step, 2·step, … (0 … 20 ms by default)
        double taperFraction = 0.25;///< the part of onset … block end the window fades over
        FractionalOctaveSmoothing::Width smoothing = FractionalOctaveSmoothing::Width::octave48;
    };

    /** Frequencies (Hz) the slices are given at, 48 per octave from 2·fs/N to fs/2. */
    static void getFrequencies (int blockSize, double sampleRate, std::vector<double>& frequencies);

    /** Points per slice: the size of getFrequencies (48·log2(N/4) + 1, whatever the rate). */
    static int getNumPoints (int blockSize, double sampleRate);

    /** The sample of the largest |h| (the first of equals); 0 for silence. */
    static int findPeak (const double* samples, int blockSize) noexcept;

    /** The first slice's start: the earliest sample within 40 dB of the peak, at most 1 ms
        before it; the peak for silence. */
    static int findOnset (const double* samples, int blockSize, double sampleRate) noexcept;

    explicit SpectralDecay (int blockSize);

    /** Computes every slice of one block: levels[i][j] in dB at frequency j of slice i, and
        times[i] = slice i's start after the onset in ms. Nothing is allocated after the first
        call with the same sizes. */
    void compute (const double* samples, double sampleRate, const Settings& settings,
                  std::vector<std::vector<double>>& levels, std::vector<double>& times);

    int getBlockSize() const noexcept   { return blockSize; }

private:
    int blockSize;
    std::unique_ptr<FFTReal<double>> fft;
    std::vector<double> window, slice, spectrum, power, smoothed, sums, frequencies;
};

} // namespace analysis
