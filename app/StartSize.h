#pragma once

#include <juce_graphics/juce_graphics.h>

/** The main window's size at start: 1000 × 750 times the saved scale, shrunk to 90 % of the
    main display's user area (keeping the aspect) when it would not fit. */
juce::Point<int> computeStartSize (double scale, juce::Rectangle<int> userArea);
