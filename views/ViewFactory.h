#pragma once

#include "measurements/MeasurementAnalysis.h"
#include "measurements/MeasurementSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

class AudioThread;
class ParentTabComponent;

/**
    The view that draws each analysis, made and set up the way a user would have set it to
    show that analysis, so that whoever draws a measurement outside the main window (the
    headless measurer's picture) draws it with the program's own view: its axes, colours,
    grid, labels and curves.

    A view class that needs more than the analysis mode and signal type of the analysis's
    measurement unit (a display switch, a range) gets its lines in configure().
*/
class ViewFactory
{
public:
    /** The view that shows the analysis, its controls set for the analysis and settings;
        null for an analysis no view shows. Message thread. */
    static std::unique_ptr<ParentTabComponent> create (MeasurementAnalysis analysis, const MeasurementSettings& settings);

    /** Hands the view the engines of slot 1 and slot 2 (either may be null; the engines may
        be stopped, their published data is what is drawn) and lets the view take in what it
        otherwise takes in on its timers (the linear view's latency notes). */
    static void showEngines (ParentTabComponent& view, const std::vector<std::shared_ptr<AudioThread>>& engines);

    /** Where a view lies in the main window's content component of the given size: below
        the row of plug-in buttons and the tab bar, inside the tabs' outline, as the main
        window lays out its tabs. */
    static juce::Rectangle<int> viewBoundsInContent (int contentWidth, int contentHeight);

    /** The main window's content size at start on a display that fits it (scale 1). */
    static constexpr int defaultContentWidth = 1000, defaultContentHeight = 750;

private:
    static void configure (ParentTabComponent& view, MeasurementAnalysis analysis, const MeasurementSettings& settings);
};
