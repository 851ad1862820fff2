#pragma once

#include <juce_graphics/juce_graphics.h>
#include <functional>

/** Finds a curve's colour in a picture of the screen or an exported image. */
namespace CurvePixels
{
    /** True when the colours differ by at most `tolerance` in each of red, green and blue. */
    inline bool similar (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    /** How far a pixel has moved from the background towards the colour: 0 background, 1 colour
        (smoothed lines only partly cover the pixels they touch). */
    inline double coverage (juce::Colour pixel, juce::Colour background, juce::Colour colour)
    {
        const double d[] = { (double) colour.getRed() - background.getRed(), (double) colour.getGreen() - background.getGreen(),
                             (double) colour.getBlue() - background.getBlue() };
        const double p[] = { (double) pixel.getRed() - background.getRed(), (double) pixel.getGreen() - background.getGreen(),
                             (double) pixel.getBlue() - background.getBlue() };
        const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const double along = (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / juce::jmax (1.0, length2);
        const double off2 = (p[0] - along * d[0]) * (p[0] - along * d[0]) + (p[1] - along * d[1]) * (p[1] - along * d[1])
                          + (p[2] - along * d[2]) * (p[2] - along * d[2]);

        // Off the line between the two colours (a grid line, a label) counts as no coverage.
        return off2 > 24.0 * 24.0 ? 0.0 : along;
    }

    /** A pixel at least 40 % of the way from the background to the colour. */
    inline std::function<bool (juce::Colour)> showing (juce::Colour colour, juce::Colour background)
    {
        return [colour, background] (juce::Colour pixel) { return coverage (pixel, background, colour) >= 0.4; };
    }

    /** Whether a pixel of column x in rows y − 3 … y + 3 is one of the curve's: a line drawn
        where y lies may be rounded a row or two away from it and smoothed over its neighbours. */
    inline bool columnShows (const juce::Image& image, int x, int y, const std::function<bool (juce::Colour)>& isCurve)
    {
        for (int dy = -3; dy <= 3; ++dy)
            if (isCurve (image.getPixelAt (x, y + dy)))
                return true;

        return false;
    }

    /** Of the columns x0 … x1 − 1, the share that show the colour over the background, at least
        40 % covered, somewhere in rows y − 3 … y + 3. */
    inline double shareOfColumnsWithColour (const juce::Image& image, int x0, int x1, int y, juce::Colour colour,
                                            juce::Colour background)
    {
        const auto isCurve = showing (colour, background);
        int found = 0;

        for (int x = x0; x < x1; ++x)
            found += columnShows (image, x, y, isCurve) ? 1 : 0;

        return x1 > x0 ? (double) found / (double) (x1 - x0) : 0.0;
    }
}
