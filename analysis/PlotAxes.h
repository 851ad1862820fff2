#pragma once

#include "AxisMapping.h"
#include "CurvePoint.h"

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

    /** Places a point given in axis units. */
    CurvePoint toNormalised (double xValue, double yValue) const noexcept
    {
        return { (float) x.toNormalised (xValue), (float) y.toNormalised (yValue) };
    }
};

} // namespace analysis
