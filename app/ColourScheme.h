#pragma once

#include <juce_graphics/juce_graphics.h>

/** Background, tab, text and grid colours of one "backgroundcolour" setting. */
struct ColourScheme
{
    juce::Colour background, tab, text, grid;

    /** The scheme for a setting value: 2 black, 3 grey, 4 white, anything else blue.
        The white scheme draws black text and grid when read at start-up, and dark grey ones
        after a change in the settings panel. */
    static ColourScheme forIndex (int index, bool atStartUp);

    /** Makes this scheme the process-wide one. */
    void makeCurrent() const;
};
