#pragma once

#include <optional>

namespace analysis
{

/**
    Intermodulation distortion after SMPTE from the output spectrum of the two-tone test
    (a low tone of p1 periods per block and a high tone of p2 periods, 4:1).
*/
struct SmpteImd
{
    /** Sidebands counted on each side of the high tone. */
    static constexpr int numSidebands = 10;

    /** IMD in per cent: 100·√(Σ |X[p2 + j·p1]|², j = ±1 … ±10) / |X[p2]|. With a second
        spectrum (stereo), each bin's power is the average of both channels.

        Returns nothing when it cannot be computed: a period count of 0, sidebands reaching
        DC or Nyquist (p2 − 10·p1 ≤ 0 or p2 + 10·p1 ≥ N/2), or no carrier. Spectra are in
        the FFTReal layout; `secondSpectrum` may be null. */
    static std::optional<double> compute (const double* firstSpectrum, const double* secondSpectrum,
                                          int blockSize, int lowPeriods, int highPeriods) noexcept;
};

} // namespace analysis
