#pragma once

#include <array>
#include <complex>
#include <vector>

namespace analysis
{

/**
    What one Hammerstein analysis of one source leaves for the curves: the spectra H(1) …
    H(numHarmonics) of the harmonic impulse responses cut out of the deconvolved sweep
    response, W/2 bins each (bin 0 is 0), and the sweep amplitude they were measured with.

    A view keeps one per source and hands it to HammersteinModel::computeBranchCurves every
    frame; HammersteinModel::analyse overwrites it in place (no allocation once sized).
*/
struct HammersteinSpectra
{
    static constexpr int maxHarmonics = 10;

    /** harmonics[m − 1] is H(m), bins 0 … W/2 − 1. */
    std::array<std::vector<std::complex<double>>, maxHarmonics> harmonics;

    /** How many of `harmonics` hold a result of the last analysis (0 before the first). */
    int numHarmonics = 0;

    /** Linear peak amplitude A of the sweep the spectra were measured with. */
    double amplitude = 1.0;
};

} // namespace analysis
