#pragma once

#include "views/SpecSheetText.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/**
    The data sheet as one picture: the figures table (a column per plug-in), the magnitude
    response, the harmonics H2 … H9 over frequency (a plot per plug-in) and THD+N against
    level. Painted with JUCE's software renderer; needs no display.
*/
namespace SpecSheetPicture
{
    /** One value cell of the table: the figure's JSON name, the column (0, 1) and the text
        drawn where. */
    struct Cell
    {
        juce::String name;
        int column = 0;
        juce::String text;
        juce::Rectangle<int> bounds;
    };

    struct Layout
    {
        int width = 0, height = 0;
        std::vector<Cell> cells;
        juce::Rectangle<int> response, thdnOverLevel;
        std::vector<juce::Rectangle<int>> harmonics;    ///< one per column
    };

    Layout layout (const std::vector<SpecSheetText::Column>& columns);

    juce::Image paint (const std::vector<SpecSheetText::Column>& columns);

    /** The image as a PNG file's bytes; empty when it cannot be encoded. */
    juce::MemoryBlock encodePng (const juce::Image& image);
}
