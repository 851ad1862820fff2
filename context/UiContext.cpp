/*
 * Defines the shared colour scheme from literal ARGB values, the UI scale, the curve palette and
 * the curve lock. curveColour maps an index to one of the six curve colours through a pointer
 * table, and fillCurvePalette copies eleven fixed values into curvePalette.
 */
#include "context/UiContext.h"

float uiScale = 1.0f;

juce::Colour backgroundColour (0xff32435f), tabColour (0xffcc8a4d), textColour (0xffbdbdbf), gridColour (0xff5580a0);

// Literal values: JUCE's named colours may not be constructed yet during static initialisation.
juce::Colour leftGraphColour (0xffadd8e6), rightGraphColour (0xffee82ee),
             leftGraphColour2 (0xff4848ff), rightGraphColour2 (0xffff4848),
             leftHWColour (0xff90ee90), rightHWColour (0xfffa8072);

juce::Colour curvePalette[11];
juce::CriticalSection curveComputationLock;

juce::Colour& curveColour (int index)
{
    juce::Colour* colours[] = { &leftGraphColour, &rightGraphColour, &leftGraphColour2,
                                &rightGraphColour2, &leftHWColour, &rightHWColour };
    // The index is clamped to 0…5: 7 gives rightHWColour and −1 gives leftGraphColour. The
    // reference lets callers change the colour itself.
    return *colours[juce::jlimit (0, 5, index)];
}

void fillCurvePalette()
{
    const juce::uint32 argb[] = { 0xffee82ee, 0xffff0000, 0xffffff00, 0xff008000, 0xffffa500, 0xffa52a2a,
                                  0xffadd8e6, 0xffffb6c1, 0xff90ee90, 0xfff5f5dc, 0xff90ee90 };
    for (int i = 0; i < 11; ++i)
        curvePalette[i] = juce::Colour (argb[i]);
}
