#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace analysis
{

/**
    The figures of a data sheet, taken the way converter data sheets take them, from the
    spectra of coherent blocks (whole periods per block, no window), in the layout of
    SpectrumMeasures (re X[k] at k, −im X[k] at N/2 + k, unscaled).

    Levels in dBFS: the RMS of a full-scale sine is 0 dBFS, so a sine of peak amplitude A lies
    at 20·log10 (A) dBFS and a signal of RMS r at 20·log10 (r·√2) dBFS (a DC of full scale
    reads +3.01 dBFS). Band-limited figures sum the bins whose frequencies lie in
    20 Hz … 20 kHz (and below Nyquist), exactly, without interpolation.
*/
struct SpecSheetMeasures
{
    static constexpr double bandLowHz = 20.0;
    static constexpr double bandHighHz = 20000.0;

    /** Below this, against the fundamental, lies what 32-bit float samples resolve: a figure
        there is the analyser's floor, not the plug-in's. */
    static constexpr double resolutionFloorDb = -160.0;

    /** A harmonic counts when it stands this far above the floor of its block. */
    static constexpr double harmonicMarginDb = 10.0;

    /** THD at which levelAtOnePercentThd is taken: 1 %. */
    static constexpr double onePercentDb = -40.0;

    //==============================================================================
    /** The bins of an N-point block at rate fs whose frequencies lie in the band: first …
        last, inclusive; first > last when none does. */
    struct Band
    {
        int first = 1, last = 0;
        bool contains (int bin) const noexcept   { return bin >= first && bin <= last; }
        int size() const noexcept                { return last >= first ? last - first + 1 : 0; }
    };

    static Band band (double sampleRate, int blockSize) noexcept;

    /** THD+N of a tone on bin b: the in-band power of every bin but b against the power of b,
        in dB. Empty when no tone came through or b lies outside the band. */
    static std::optional<double> thdNDb (const double* spectrum, int blockSize, double sampleRate, int bin) noexcept;

    /** THD of a tone on bin b: the power of its harmonics 2b, 3b … that lie in the band,
        against b, in dB. Empty when no tone came through, or no harmonic lies in the band. */
    static std::optional<double> thdDb (const double* spectrum, int blockSize, double sampleRate, int bin) noexcept;

    /** The floor a harmonic is held against, in dB re the fundamental on bin b: the median
        power of the in-band bins other than b, and never below resolutionFloorDb. */
    static double floorDb (const double* spectrum, int blockSize, double sampleRate, int bin);

    /** One harmonic of a tone. */
    struct Harmonic
    {
        enum class State { measured, belowFloor, aboveNyquist, noTone };
        State state = State::noTone;

        /** The level re the fundamental (measured), or the level it lies below (belowFloor). */
        double db = 0.0;
    };

    /** Harmonic `order` (2 …) of the tone on bin b, held against floor (floorDb). */
    static Harmonic harmonic (const double* spectrum, int blockSize, int bin, int order, double floor) noexcept;

    //==============================================================================
    /** IEC 61672-1 A-weighting in dB: 20·log10 R_A (f) + 2.00, 0 dB near 1 kHz. */
    static double aWeightingDb (double frequencyHz) noexcept;

    /** RMS of the in-band bins in dBFS (see above), unweighted or A-weighted. Empty when the
        band holds no power at all. */
    static std::optional<double> bandLevelDbfs (const double* spectrum, int blockSize, double sampleRate, bool aWeighted);

    /** A DC of the given value in dBFS: 20·log10 (|dc|·√2); empty for 0. */
    static std::optional<double> dcDbfs (double dc) noexcept;

    /** The mean of the samples. */
    static double mean (const double* samples, int numSamples) noexcept;

    //==============================================================================
    /** Dynamic range after AES17: 60 dB minus the THD+N (dB) of a tone at −60 dBFS, held to
        60 − resolutionFloorDb; `atFloor` says it was held there. */
    struct DynamicRange
    {
        double db = 0.0;
        bool atFloor = false;
    };

    static DynamicRange dynamicRange (double thdNAtMinus60Db) noexcept;

    //==============================================================================
    /** The magnitude response of a steady-state impulse response: one point per bin
        1 … N/2 − 1, frequency in Hz and |X[k]| / height in dB (−inf where it is 0). */
    static std::vector<std::pair<double, double>> magnitudeResponse (const double* spectrum, int blockSize,
                                                                    double sampleRate, double height);

    struct ResponseFigures
    {
        /** Gain at the reference frequency (the point nearest 1 kHz), dB, and that frequency. */
        std::optional<double> referenceGainDb;
        double referenceHz = 0.0;

        /** Largest minus smallest gain over the in-band points. */
        std::optional<double> deviationDb;

        /** Where the response first lies 3 dB below the reference gain, going down and up from
            the reference (interpolated between points on a log-frequency axis); empty when it
            never does. */
        std::optional<double> lowerMinus3DbHz, upperMinus3DbHz;
    };

    /** The figures of a magnitude response (points in rising frequency). */
    static ResponseFigures responseFigures (const std::vector<std::pair<double, double>>& response, double referenceHz = 1000.0);

    //==============================================================================
    /** The level of bin b of `other` against bin b of `reference`, dB; empty when reference
        holds nothing there, −inf when other holds nothing. */
    static std::optional<double> relativeLevelDb (const double* reference, const double* other, int blockSize, int bin) noexcept;

    /** The phase of bin b of `other` minus that of `reference`, in degrees, in (−180, 180];
        empty when either holds nothing there. */
    static std::optional<double> relativePhaseDeg (const double* reference, const double* other, int blockSize, int bin) noexcept;

    /** The 31 nominal 1/3-octave frequencies from 20 Hz to 20 kHz (IEC 61260). */
    static const std::vector<double>& thirdOctaveFrequencies();
};

/**
    The input level at which THD first reaches a threshold: a rising sweep in coarse steps
    from `lowest` to `highest` dBFS, then halving the bracket where it was crossed until it is
    at most `resolution` dB wide. The caller measures nextLevel() and records it, until
    isDone(). The result is interpolated in dB between the ends of the last bracket.
*/
class LevelSearch
{
public:
    LevelSearch (double lowest = -60.0, double highest = 0.0, double step = 3.0, double resolution = 0.05,
                 double thresholdDb = SpecSheetMeasures::onePercentDb);

    bool isDone() const noexcept                       { return done; }
    double nextLevel() const noexcept                  { return next; }

    /** Records the THD (dB) measured at nextLevel(); empty when nothing could be measured,
        which ends the search without a result. */
    void record (std::optional<double> thdDb);

    enum class Outcome { searching, found, neverReached, reachedAtLowest, notMeasured };
    Outcome getOutcome() const noexcept                { return outcome; }

    /** The level where THD reaches the threshold (found only). */
    std::optional<double> getLevel() const noexcept    { return level; }

    double getLowest() const noexcept                  { return lowest; }
    double getHighest() const noexcept                 { return highest; }

    /** Levels measured, in order, with their THD. */
    const std::vector<std::pair<double, double>>& getMeasured() const noexcept   { return measured; }

private:
    double lowest, highest, step, resolution, threshold;
    double next;
    bool done = false, refining = false;
    double below = 0.0, belowThd = 0.0, above = 0.0, aboveThd = 0.0;
    Outcome outcome = Outcome::searching;
    std::optional<double> level;
    std::vector<std::pair<double, double>> measured;
};

} // namespace analysis
