#pragma once

#include <memory>

/**
    Real-input discrete Fourier transform of power-of-two length, unscaled.

    Output layout for input x[0 … N−1] (every spectrum in the program uses it):
      f[k]       = Σ x[n]·cos(2πnk/N)   for k = 0 … N/2   (f[0] DC, f[N/2] Nyquist)
      f[N/2 + k] = Σ x[n]·sin(2πnk/N)   for k = 1 … N/2 − 1
    i.e. the real parts of X[k] = Σ x[n]·e^(−2πink/N), then the imaginary parts with
    their sign inverted. A sine of peak A exactly on bin k has magnitude A·N/2; the usual
    phase of bin k is atan2(−f[N/2 + k], f[k]).

    Tables and scratch memory are made once, in the constructor; a transform allocates
    nothing. Instances may be used from different threads, one call at a time each.
    Construction may be called from any thread: making and freeing the underlying plans is
    serialised process-wide. The first engine of a length up to 65536 measures the fastest
    forward algorithm (a few tenths of a second) unless the per-user FFTW wisdom cache
    (FFTWisdom) already holds it; later engines of that length reuse the result and are
    made at once. Longer lengths are planned without measuring.
*/
template <typename T>
class FFTReal
{
public:
    /** Makes the engine for one length N (a power of two, 2 … 2^20). */
    explicit FFTReal (long length);
    virtual ~FFTReal();

    /** Forward transform of N samples into N values in the layout above. The input is not
        modified; output and input must be different arrays. */
    void transform (T* output, const T* input);

    /** Takes N values in the layout above and writes N times the real signal whose
        transform they are (no 1/N factor). The input is not modified. */
    void inverseTransform (T* output, const T* input);

    long getLength() const noexcept { return length; }

private:
    struct Plans;
    long length;
    std::unique_ptr<Plans> plans;

    FFTReal (const FFTReal&) = delete;
    FFTReal& operator= (const FFTReal&) = delete;
};

extern template class FFTReal<double>;
