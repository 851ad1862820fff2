#pragma once

#include <vector>

namespace analysis
{

/**
    Fractional-octave smoothing of a spectrum given per FFT bin.

    The value drawn at bin k (frequency f = k·Δf) is the mean of the spectrum over the band
    f·2^(−w/2) … f·2^(+w/2), w the width in octaves at f. Each bin j stands for the piece
    j − ½ … j + ½ of the frequency axis (in bins), so a band's edges cut bins in part and the
    mean of a smooth spectrum is its integral over the band divided by the band's width. A band
    narrower than a bin returns the bin itself. The band is clipped to the bins given.

    Magnitudes are smoothed as power (|X|², then back to dB by the caller); group delay is
    smoothed as it is. Undefined values (NaN) take no part: the mean is over the defined part
    of the band, and NaN where the band holds none.
*/
struct FractionalOctaveSmoothing
{
    enum class Width { none, octave1, octave2, octave3, octave6, octave12, octave24, octave48, variable };

    /** Every width, in menu order. */
    static const std::vector<Width>& getAllWidths();

    /** The width in octaves at a frequency (Hz): 0 for none; 1/b for 1/b octave; the
        variable width is 1/48 octave up to 100 Hz, 1/3 octave from 10 kHz, and in between
        rises linearly with log10 f, from 1/48 to 1/6 octave (at 1 kHz) and on to 1/3. */
    static double getOctaves (Width width, double frequency) noexcept;

    /** Short name: "none", "1/1", "1/2", "1/3", "1/6", "1/12", "1/24", "1/48", "var". */
    static const char* getName (Width width) noexcept;

    /** The width of a short name (also "1" … "48" and "variable"); false when unknown. */
    static bool parse (const char* name, Width& width) noexcept;

    /** Smooths values[0 … numBins − 1] (entry j is bin `firstBin` + j, bin k at k·binHz) into
        `smoothed` (resized to numBins). `workspace` keeps the running sums between calls;
        after the first call of a size nothing is allocated. */
    static void smooth (const double* values, int numBins, int firstBin, double binHz, Width width,
                        std::vector<double>& smoothed, std::vector<double>& workspace);
};

} // namespace analysis
