#pragma once

#include "analysis/HammersteinSpectra.h"
#include "analysis/HammersteinSweep.h"
#include "analysis/PlotAxes.h"

#include <memory>
#include <vector>

template <typename T> class FFTReal;

namespace analysis
{

/**
    Identifies a Hammerstein model y = Σ G(n) ∗ xⁿ (n = 1 … K) from the response to the
    exponential sweep.

    analyse() deconvolves the captured response by the sweep (spectral division with 1e−4
    added to the real part of the sweep's spectrum), which puts the m-th harmonic's impulse
    response Δm = Ls·ln(m) seconds before the linear one, cuts a Blackman window of W = 8192
    samples around each and keeps their spectra H(m). computeBranchCurves() solves, per
    bin, the triangular system H(m) = Σ A(n, m)·G(n) that follows from expanding sinⁿ into
    harmonics, and returns |G(n)| in dB as curves.

    One object is a workspace: it owns the transforms and buffers of the last sweep length
    and caches the sweep's spectrum, which is rebuilt only when the sweep parameters change.
    Not thread-safe; use one per thread.
*/
class HammersteinModel
{
public:
    static constexpr int windowLength = 8192;
    static constexpr int minOrder = 2;
    static constexpr int maxOrder = 7;

    /** Points per branch curve: bins 2 … W/2 − 1. */
    static constexpr int numCurvePoints = windowLength / 2 - 2;

    HammersteinModel();
    ~HammersteinModel();

    /** Analyses one capture of L = sweep.getLength() samples (the output of channel 0 over one
        sweep period, aligned with the sweep) for `order` harmonics (1 … 10) and overwrites
        `result`. Returns false, leaving `result` untouched, when L ≤ 3, L is not a power of
        two up to 2^20, the order is out of range, A ≤ 0 or f2 ≤ f1. Allocates only when the
        sweep length changes. */
    bool analyse (const double* capture, const HammersteinSweep& sweep, int order, HammersteinSpectra& result);

    /** The long impulse response (L samples) of the last successful analyse(). */
    const std::vector<double>& getImpulseResponse() const noexcept     { return impulseResponse; }

    /** Fills `curves` with `order` curves of numCurvePoints points, curve n − 1 holding
        |G(n)| of bins 2 … W/2 − 1 on the axes(): bin k at k·(fs/2)/(W/2 − 1) Hz, so bin 3 is
        on the left edge and bin W/2 − 1 on the right; magnitudes ≤ 1e−10 read −200 dB.
        Returns the number of curves: `order`, or 0 when `spectra` holds fewer than `order`
        harmonics (nothing measured yet, or the order was just raised). Grows `curves` when
        needed and never shrinks it. */
    static int computeBranchCurves (const HammersteinSpectra& spectra, int order, float sampleRate,
                                    std::vector<Curve>& curves);

    /** Frequency axis 3·(fs/2)/(W/2 − 1) … fs/2 Hz (logarithmic), level −120 … 0 dB. */
    static PlotAxes axes (float sampleRate) noexcept;

    /** Writes the L samples of the sweep into `destination`. */
    static void generateSweep (const HammersteinSweep& sweep, double* destination);

private:
    void prepare (const HammersteinSweep& sweep);

    std::unique_ptr<FFTReal<double>> sweepTransform, windowTransform;
    HammersteinSweep referenceSweep;
    bool hasReference = false;

    std::vector<double> work;                // the sweep's spectrum while preparing, then the response's
    std::vector<double> reciprocal;          // 1/(R[k] + 1e−4), interleaved re, im, k = 0 … L/2
    std::vector<double> impulseResponse;
    std::vector<double> segment, segmentSpectrum;
};

} // namespace analysis
