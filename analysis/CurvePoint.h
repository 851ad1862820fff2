#pragma once

#include <vector>

namespace analysis
{

/** One point of a curve in normalised plot coordinates: x and y run from −1 (left / bottom
    edge of the graph area) to +1 (right / top edge). Points outside that range are valid and
    simply fall outside the plot. Same layout as juce::Point<float>. */
struct CurvePoint
{
    float x = 0.0f;
    float y = 0.0f;
};

/** A curve is drawn as a line strip through its points in order. */
using Curve = std::vector<CurvePoint>;

} // namespace analysis
