#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The look every window shares: the colour scheme and the UI scale, set by the main content
    component (and the settings panel), read by views, renderer and settings panel. Plus the
    lock under which any of them computes curves.
*/

/** User-interface scale: main component width / 1000. Views multiply pixel constants by it. */
extern float uiScale;

/** The colour scheme (see app/ColourScheme). */
extern juce::Colour backgroundColour, tabColour, textColour, gridColour;

/** Curve colours: slot 1 left/right, slot 2 left/right, hardware path left/right. */
extern juce::Colour leftGraphColour, rightGraphColour, leftGraphColour2, rightGraphColour2,
                    leftHWColour, rightHWColour;

/** The curve colour with index 0 … 5 in the order above. */
juce::Colour& curveColour (int index);

/** Fixed colours of multi-curve views (Hammerstein branches). */
extern juce::Colour curvePalette[11];

/** Fills curvePalette. */
void fillCurvePalette();

/** Serialises every view's curve computation (render threads, export, plug-in loading). */
extern juce::CriticalSection curveComputationLock;
