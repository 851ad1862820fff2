/*
 * Scales 1000 × 750 by the saved scale. If either side exceeds a non-empty user area, both sides
 * shrink by one factor to 90 % of the tighter fit: 2000 × 1500 on a 1600 × 900 area gives f = 0.54
 * and 1080 × 810.
 */
#include "app/StartSize.h"

juce::Point<int> computeStartSize (double scale, juce::Rectangle<int> userArea)
{
    auto w = (int) (1000.0 * scale);
    auto h = (int) (750.0 * scale);

    if (userArea.getWidth() > 0 && userArea.getHeight() > 0)
    {
        auto overW = (double) w / userArea.getWidth();
        auto overH = (double) h / userArea.getHeight();

        if (overW > 1.0 || overH > 1.0)
        {
            auto f = 0.9 / juce::jmax (overW, overH);
            w = (int) (w * f);
            h = (int) (h * f);
        }
    }

    return { w, h };
}
