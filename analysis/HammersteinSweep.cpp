/*
 * Evaluates the exponential sine sweep: unitSample derives Ls and the phase scale from its own
 * arguments, so the static form and sampleAt on an instance give the same samples.
 */
#include "analysis/HammersteinSweep.h"

#include <cmath>

namespace analysis
{

double HammersteinSweep::getRateConstant() const noexcept
{
    return duration / std::log (endFrequency / startFrequency);
}

double HammersteinSweep::unitSample (double t, double duration, double startFrequency, double endFrequency) noexcept
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoPi = 6.283185307179586;
    const double rate = duration / std::log (endFrequency / startFrequency);
    const double phaseScale = startFrequency * twoPi * rate;
    // Subtracting phaseScale puts the phase, and so the sample, at 0 when t = 0.
    const double s = std::sin (phaseScale * std::exp (t / rate) - phaseScale);
    const double fade = t < fadeInSeconds ? (1.0 - std::cos (t / fadeInSeconds * pi)) * 0.5 : 1.0;
    return s * fade;
}

double HammersteinSweep::sampleAt (double t) const noexcept
{
    return amplitude * unitSample (t, duration, startFrequency, endFrequency);
}

} // namespace analysis
