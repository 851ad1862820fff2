#pragma once

namespace analysis
{

/**
    The exponential sine sweep the engine plays for the Hammerstein analysis:
    x(t) = A·sin(2π·f1·Ls·(e^(t/Ls) − 1))·g(t), Ls = T/ln(f2/f1), for 0 ≤ t < T, with a
    0.4 s raised-cosine fade-in g(t) = (1 − cos(π·t/0.4))/2 and no fade-out.
*/
struct HammersteinSweep
{
    double duration = 524288.0 / 44100.0;   ///< T, seconds
    double startFrequency = 1.0;            ///< f1, Hz
    double endFrequency = 22050.0;          ///< f2, Hz
    float sampleRate = 44100.0f;            ///< fs, Hz
    double amplitude = 1.0;                 ///< A, linear peak

    /** Sweep length L = (int)(T·fs) samples. */
    int getLength() const noexcept                  { return (int) (duration * sampleRate); }

    /** Ls = T/ln(f2/f1), seconds: the sweep's frequency grows by e every Ls seconds. */
    double getRateConstant() const noexcept;

    /** Length of the raised-cosine fade-in, seconds. */
    static constexpr double fadeInSeconds = 0.4;

    /** The excitation at time t for unit amplitude, fade-in included: the one definition
        the engine plays and the model deconvolves with. */
    static double unitSample (double t, double duration, double startFrequency, double endFrequency) noexcept;

    /** amplitude · unitSample (t, …) with this sweep's parameters. */
    double sampleAt (double t) const noexcept;

    bool operator== (const HammersteinSweep& other) const noexcept
    {
        return duration == other.duration && startFrequency == other.startFrequency
            && endFrequency == other.endFrequency && sampleRate == other.sampleRate
            && amplitude == other.amplitude;
    }

    bool operator!= (const HammersteinSweep& other) const noexcept   { return ! operator== (other); }
};

} // namespace analysis
