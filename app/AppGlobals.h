#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>
#include <functional>

/**
    Values there is exactly one of per process. The main content component creates or sets them;
    views, settings panel, exporter and scanner read them.
*/

/** The settings file; created once by the main content component, never replaced. */
extern juce::ApplicationProperties* appProperties;

/** A copy of all user settings taken at start-up (the engine reads the dynamic-response keys here). */
extern juce::PropertySet startupSettings;

/** The log file; created by the main content component, deleted by its destructor. */
extern juce::FileLogger* appLogger;

/** Appends "<milliseconds since 1970> <message>" to the log file, if it is open. */
void writeLogLine (const juce::String& message);

/** Creates the settings object (if it doesn't exist yet) and takes the start-up copy. */
juce::ApplicationProperties& getAppProperties();

/** User-interface scale: main component width / 1000. Views multiply pixel constants by it. */
extern float uiScale;

/** The colour scheme (see ColourScheme). */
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

/** Held while an engine is replaced; the harmonic view's paint holds it too. Lock order: LockOrder.h. */
extern juce::CriticalSection threadSwapLock;

/** Serialises every view's curve computation (render threads, export, plug-in loading). */
extern juce::CriticalSection curveComputationLock;

/** Shows an asynchronous warning box (title and message) that doesn't wait for the user, the way
    every failure of the program is reported. */
void showWarningBox (const juce::String& title, const juce::String& message);

/** When set, warning boxes go here instead of the screen (tests watch the program's messages). */
extern std::function<void (const juce::String& title, const juce::String& message)> warningBoxHook;
