#pragma once

#include "measurements/MeasurementAnalysis.h"
#include "measurements/MeasurementSettings.h"

#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <vector>

class AudioThread;

/**
    The picture of a measured analysis: the program's own view of the analysis (made by
    ViewFactory) handed the measured engines, sized as the main window sizes its views and
    painted with JUCE's software renderer into an image. Needs a message manager on the
    calling thread but no display.
*/
namespace AnalysisPicture
{
    /** Paints the analysis from the engines of slot 1 and slot 2 (stopped, their published
        data intact). The image has the view's size for a main window content of
        contentWidth × contentHeight. Invalid when no view shows the analysis. */
    juce::Image paint (MeasurementAnalysis analysis, const MeasurementSettings& settings,
                       const std::vector<std::shared_ptr<AudioThread>>& engines,
                       int contentWidth, int contentHeight);

    /** The image as a PNG file's bytes; empty when it cannot be encoded. */
    juce::MemoryBlock encodePng (const juce::Image& image);
}
