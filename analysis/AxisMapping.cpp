/*
 * Maps through the fraction of the range, taken on log (value / lowest) when the axis is
 * logarithmic, so toAxis inverts toNormalised.
 */
#include "analysis/AxisMapping.h"

#include <cmath>

namespace analysis
{

double AxisMapping::toNormalised (double value) const noexcept
{
    // On a 20 … 20000 axis the geometric middle, about 632.5, maps to 0.
    if (scale == Scale::logarithmic)
        return 2.0 * std::log (value / lowest) / std::log (highest / lowest) - 1.0;

    return (value - lowest) * 2.0 / (highest - lowest) - 1.0;
}

double AxisMapping::toAxis (double normalised) const noexcept
{
    const auto fraction = (normalised + 1.0) * 0.5;

    if (scale == Scale::logarithmic)
        return lowest * std::exp (fraction * std::log (highest / lowest));

    return lowest + (highest - lowest) * fraction;
}

} // namespace analysis
