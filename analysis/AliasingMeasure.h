#pragma once

#include <optional>
#include <vector>

namespace analysis
{

/**
    Aliasing of a coherent tone: what a nonlinear path folds back below Nyquist.

    The tone lies on bin b of an N-point block (b whole periods per block, f0 = b·fs/N). Its
    harmonic of order n lands on bin n·b when n·b < N/2; from n·f0 ≥ fs/2 on it folds back, to
    the bin |n·b − m·N| that lies in 0 … N/2 (fs folds to 0, fs/2 to itself). With b odd and N a
    power of two no two orders below N/2 share a bin, so each folded harmonic is read alone.

    The noise floor is the median bin power of the spectrum (bins 1 … N/2 − 1), but never less
    than the resolution of 32-bit float samples, 160 dB below the fundamental: the rounding of a
    coherent tone's samples repeats with the tone, so it lands on the harmonic and folded bins
    by itself (a float pass-through shows odd "harmonics" near −185 dB over a median near
    −250 dB, and double-precision rounding scatters 10 dB above its median on one bin in ten).
    An alias counts when it stands at least 10 dB above the floor; the aliasing-to-signal ratio is the summed power of
    the aliases that count against the power of the fundamental. With none counting there is
    no figure (not a number made up from the floor). The same rule gives a THD of the harmonics
    below Nyquist that stand above the floor.

    Orders 2 … maxOrder are looked at (a bin already taken by the fundamental, a harmonic below
    Nyquist or a lower alias is not counted twice). Spectrum layout as SpectrumMeasures: re X[k]
    at k, −im X[k] at N/2 + k, unscaled. prepare() allocates; measure() does not.
*/
class AliasingMeasure
{
public:
    /** One folded harmonic. */
    struct Alias
    {
        int order;          // n
        int bin;            // where it lands
        double sourceHz;    // n·f0
        double foldedHz;    // where it is heard
        double levelDb;     // its power against the fundamental's
    };

    struct Result
    {
        /** False when no fundamental came through (nothing below is meaningful then). */
        bool toneCameThrough = false;

        /** Summed alias power against the fundamental, dB; empty when no alias stands at least
            10 dB above the floor. */
        std::optional<double> aliasingDb;

        /** Summed power of the harmonics below Nyquist that stand above the floor, against the
            fundamental, dB; empty when none does (or none lies below Nyquist). */
        std::optional<double> thdDb;

        /** The floor the aliases were held against (the median bin power, or the float
            resolution when that is higher), against the fundamental, dB. */
        double noiseFloorDb = 0.0;

        /** The aliases that count, strongest first, at most maxListed of them. */
        std::vector<Alias> aliases;

        /** How many counted in all (the list may be shorter). */
        int numAliases = 0;
    };

    static constexpr int maxOrder = 99;
    static constexpr int maxListed = 50;
    static constexpr double marginDb = 10.0;
    static constexpr double resolutionFloorDb = -160.0;

    /** Makes room for blocks of up to maxBlockSize samples. */
    void prepare (int maxBlockSize);

    /** Measures the tone on bin `bin` (1 ≤ bin < N/2) of one block's spectrum. The result
        stays valid until the next call. */
    const Result& measure (const double* spectrum, int blockSize, int bin, double sampleRate) noexcept;

    /** The bin on which a component at bin `k` of an N-point block is seen: k folded into
        0 … N/2. */
    static int foldedBin (long long k, int blockSize) noexcept;

private:
    Result result;
    std::vector<double> powers;
    std::vector<unsigned char> taken;
};

} // namespace analysis
