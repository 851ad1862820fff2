#pragma once

namespace analysis
{

/**
    Maps one axis between normalised plot coordinates (−1 … +1) and axis units (Hz, dB,
    ms, radians, …), either linearly or logarithmically.

    toAxis (toNormalised (v)) == v and toNormalised (toAxis (n)) == n within rounding, for
    any value (values outside the axis map outside −1 … +1). A logarithmic axis needs
    0 < lowest < highest and positive values.
*/
class AxisMapping
{
public:
    enum class Scale { linear, logarithmic };

    /** The identity −1 … +1 axis (full-scale sample values). */
    AxisMapping() = default;

    AxisMapping (Scale axisScale, double lowestValue, double highestValue) noexcept
        : scale (axisScale), lowest (lowestValue), highest (highestValue) {}

    static AxisMapping linear (double lowest, double highest) noexcept       { return { Scale::linear, lowest, highest }; }
    static AxisMapping logarithmic (double lowest, double highest) noexcept  { return { Scale::logarithmic, lowest, highest }; }

    /** Axis value → normalised coordinate (−1 at lowest, +1 at highest). */
    double toNormalised (double value) const noexcept;

    /** Normalised coordinate → axis value. */
    double toAxis (double normalised) const noexcept;

    Scale getScale() const noexcept      { return scale; }
    double getLowest() const noexcept    { return lowest; }
    double getHighest() const noexcept   { return highest; }

private:
    Scale scale = Scale::linear;
    double lowest = -1.0, highest = 1.0;
};

} // namespace analysis
