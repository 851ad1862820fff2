#include "fft/FFTReal.h"
#include "fft/FFTWisdom.h"

#include <fftw3.h>

#include <cassert>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace
{
    // FFTW's planner keeps global state (wisdom, twiddle caches) and is not thread-safe;
    // only fftw_execute* may run concurrently. Plan creation and destruction in the whole
    // process go through this one mutex.
    std::mutex& plannerMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    // Measuring pays off for the forward transforms the engine repeats at its block lengths
    // (up to 65536) and costs a few tenths of a second once per length and process, after
    // which FFTW's wisdom makes further plans of that length instant. At 524288 a measured
    // plan takes seconds, which a view that makes its engines on the message thread cannot
    // afford. The inverse is only needed at the long Hammerstein length, so it is never
    // measured.
    constexpr long longestMeasuredLength = 65536;

    [[maybe_unused]] bool isPowerOfTwo (long n) noexcept     { return n >= 2 && (n & (n - 1)) == 0; }

    // FFTW's halfcomplex order is r0 … r(N/2), i(N/2−1) … i1, with i the imaginary part of
    // the e^(−2πink/N) transform. Our sine half holds −i in ascending order, so that half
    // is reversed and negated.
    void halfcomplexToLayoutInPlace (double* f, long n) noexcept
    {
        auto* lo = f + n / 2 + 1;
        auto* hi = f + n - 1;

        for (; lo < hi; ++lo, --hi)
        {
            const auto a = *lo;
            *lo = -*hi;
            *hi = -a;
        }

        if (lo == hi)
            *lo = -*lo;
    }

    void halfcomplexToLayout (double* dest, const double* hc, long n) noexcept
    {
        const auto half = n / 2;
        std::memcpy (dest, hc, sizeof (double) * (size_t) (half + 1));

        for (long k = 1; k < half; ++k)
            dest[half + k] = -hc[n - k];
    }

    void layoutToHalfcomplex (double* hc, const double* f, long n) noexcept
    {
        const auto half = n / 2;
        std::memcpy (hc, f, sizeof (double) * (size_t) (half + 1));

        for (long k = 1; k < half; ++k)
            hc[n - k] = -f[half + k];
    }
}

//==============================================================================
template <typename T>
struct FFTReal<T>::Plans
{
    explicit Plans (long n)
    {
        const std::lock_guard<std::mutex> lock (plannerMutex());

        scratchIn  = fftw_alloc_real ((size_t) n);
        scratchOut = fftw_alloc_real ((size_t) n);

        // MEASURE overwrites the arrays while it times candidates; they are ours.
        // Buffered solvers allocate their buffers on every execution, and the measurement
        // loop transforms in real time: the planner may not choose them.
        constexpr unsigned forwardFlags = FFTW_PRESERVE_INPUT | FFTW_NO_BUFFERING;

        if (n <= longestMeasuredLength)
        {
            // Measured plans come from the per-user wisdom cache when it holds them; only a
            // length it lacks is measured, and the cache is then rewritten for the next
            // process.
            FFTWisdom::loadOnce();
            forward = fftw_plan_r2r_1d ((int) n, scratchIn, scratchOut, FFTW_R2HC,
                                        FFTW_MEASURE | FFTW_WISDOM_ONLY | forwardFlags);

            if (forward == nullptr)
            {
                forward = fftw_plan_r2r_1d ((int) n, scratchIn, scratchOut, FFTW_R2HC, FFTW_MEASURE | forwardFlags);
                FFTWisdom::save();
            }
        }
        else
        {
            forward = fftw_plan_r2r_1d ((int) n, scratchIn, scratchOut, FFTW_R2HC, FFTW_ESTIMATE | forwardFlags);
        }

        inverse = fftw_plan_r2r_1d ((int) n, scratchIn, scratchIn, FFTW_HC2R, FFTW_ESTIMATE | FFTW_NO_BUFFERING);

        alignment = fftw_alignment_of (scratchIn);
        assert (forward != nullptr && inverse != nullptr);
    }

    ~Plans()
    {
        const std::lock_guard<std::mutex> lock (plannerMutex());
        fftw_destroy_plan (forward);
        fftw_destroy_plan (inverse);
        fftw_free (scratchIn);
        fftw_free (scratchOut);
    }

    // The new-array execute interface demands the plan's alignment (16 bytes with SIMD),
    // which every heap array has; other arrays take the path through the scratch arrays.
    bool hasPlanAlignment (const double* p) const noexcept
    {
        return fftw_alignment_of (const_cast<double*> (p)) == alignment;
    }

    fftw_plan forward = nullptr, inverse = nullptr;
    double* scratchIn = nullptr;
    double* scratchOut = nullptr;
    int alignment = 0;
};

//==============================================================================
template <typename T>
FFTReal<T>::FFTReal (long n)
    : length (n)
{
    static_assert (std::is_same<T, double>::value, "the transform is built on FFTW's double precision");
    assert (isPowerOfTwo (n));
    plans = std::make_unique<Plans> (n);
}

template <typename T>
FFTReal<T>::~FFTReal() = default;

template <typename T>
void FFTReal<T>::transform (T* output, const T* input)
{
    auto& p = *plans;

    if (output != input && p.hasPlanAlignment (input) && p.hasPlanAlignment (output))
    {
        // Out of place with FFTW_PRESERVE_INPUT: FFTW only reads the input.
        fftw_execute_r2r (p.forward, const_cast<double*> (input), output);
        halfcomplexToLayoutInPlace (output, length);
        return;
    }

    std::memcpy (p.scratchIn, input, sizeof (double) * (size_t) length);
    fftw_execute_r2r (p.forward, p.scratchIn, p.scratchOut);
    halfcomplexToLayout (output, p.scratchOut, length);
}

template <typename T>
void FFTReal<T>::inverseTransform (T* output, const T* input)
{
    auto& p = *plans;

    // The halfcomplex array is built in the output and transformed in place there, so the
    // caller's input is never handed to FFTW (HC2R may overwrite its input).
    if (output != input && p.hasPlanAlignment (output))
    {
        layoutToHalfcomplex (output, input, length);
        fftw_execute_r2r (p.inverse, output, output);
        return;
    }

    layoutToHalfcomplex (p.scratchIn, input, length);
    fftw_execute_r2r (p.inverse, p.scratchIn, p.scratchIn);
    std::memcpy (output, p.scratchIn, sizeof (double) * (size_t) length);
}

template class FFTReal<double>;
