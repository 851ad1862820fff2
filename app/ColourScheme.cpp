/*
 * Maps a background setting to four colours, and copies a chosen scheme into the process-wide
 * colour values.
 */
#include "app/ColourScheme.h"
#include "app/AppGlobals.h"

ColourScheme ColourScheme::forIndex (int index, bool atStartUp)
{
    // Every scheme except white shares the orange tab, light text and blue grid.
    const juce::Colour orange (0xffcc8a4d), lightText (0xffbdbdbf), blueGrid (0xff5580a0);

    switch (index)
    {
        case 2: return { juce::Colour (0xff000000), orange, lightText, blueGrid };
        case 3: return { juce::Colour (0xff555555), orange, lightText, blueGrid };
        case 4:
        {
            auto ink = atStartUp ? juce::Colour (0xff000000) : juce::Colour (0xff555555);
            // White uses white for both background and tab, and one ink colour for both text and
            // grid.
            return { juce::Colour (0xffffffff), juce::Colour (0xffffffff), ink, ink };
        }
        default: return { juce::Colour (0xff32435f), orange, lightText, blueGrid };
    }
}

void ColourScheme::makeCurrent() const
{
    // Only assigns the four process-wide values; nothing here triggers a repaint.
    backgroundColour = background;
    tabColour = tab;
    textColour = text;
    gridColour = grid;
}
