#pragma once

#include "analysis/AxisMapping.h"
#include "analysis/CurvePoint.h"

namespace analysis
{

/**
    The horizontal and vertical axis of one display. A view's `toAxisValues` is
    `axes.toAxisValues (x, y)` with the axes its curves were computed with, so the text
    export, the labels and the curves always agree.
*/
struct PlotAxes
{
    AxisMapping x, y;

    /** Converts a normalised point in place into axis units. */
    void toAxisValues (float& px, float& py) const noexcept
    {
        px = (float) x.toAxis (px);
        py = (float) y.toAxis (py);
    }

    /** Converts a point of the unzoomed graph area (pixels, y downwards; the area's top-left
        corner at areaX, areaY) in place into axis units: what the readouts and the grid
        labels show for an inverse-zoomed mouse or grid position. */
    void pixelToAxisValues (float& px, float& py, float areaX, float areaY, float areaWidth, float areaHeight) const noexcept
    {
        px = 2.0f * (px - areaX) / areaWidth - 1.0f;
        py = 1.0f - 2.0f * (py - areaY) / areaHeight;
        toAxisValues (px, py);
    }

    /** Unzoomed pixel column of the axis value `xValue` (for grid lines at fixed values). */
    float xValueToPixel (double xValue, float areaX, float areaWidth) const noexcept
    {
        return areaX + areaWidth * (float) (x.toNormalised (xValue) + 1.0) * 0.5f;
    }

    /** Unzoomed pixel row of the axis value `yValue` (y downwards). */
    float yValueToPixel (double yValue, float areaY, float areaHeight) const noexcept
    {
        return areaY + areaHeight * (float) (1.0 - y.toNormalised (yValue)) * 0.5f;
    }

    /** Places a point given in axis units. */
    CurvePoint toNormalised (double xValue, double yValue) const noexcept
    {
        return { (float) x.toNormalised (xValue), (float) y.toNormalised (yValue) };
    }
};

} // namespace analysis
