/*
 * Test helpers that build mouse and wheel input for a view's handlers, and compare or print affine
 * transforms entry by entry.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Mouse events as JUCE delivers them to a view, for driving its handlers directly. */
namespace ViewTestSupport
{
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::Point<float> downPosition, juce::ModifierKeys mods = {})
    {
        const auto now = juce::Time::getCurrentTime();
        /* The event and its mouse-down share one timestamp and a click count of 1. It counts as
           dragged whenever position differs from downPosition. */
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, now, downPosition, now, 1, position != downPosition);
    }

    inline juce::MouseWheelDetails wheel (float deltaY)
    {
        /* Only the vertical delta is set; reversal, smoothness and inertia are all off. */
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        return details;
    }

    /** True when both transforms map points the same within tolerance. */
    inline bool sameTransform (const juce::AffineTransform& a, const juce::AffineTransform& b, float tolerance = 1.0e-3f)
    {
        /* Translation is held to the same absolute tolerance as scale and shear: with the default,
           mat02 off by 0.0005 passes but off by 0.002 fails. */
        const float ma[] = { a.mat00, a.mat01, a.mat02, a.mat10, a.mat11, a.mat12 };
        const float mb[] = { b.mat00, b.mat01, b.mat02, b.mat10, b.mat11, b.mat12 };

        for (int i = 0; i < 6; ++i)
            if (std::abs (ma[i] - mb[i]) > tolerance)
                return false;

        return true;
    }

    inline std::string describe (const juce::AffineTransform& t)
    {
        /* Rows are separated by ';', for readable failure messages. */
        return juce::String::formatted ("[%g %g %g; %g %g %g]", t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12).toStdString();
    }
}
