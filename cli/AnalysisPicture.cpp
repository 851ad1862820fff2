#include "cli/AnalysisPicture.h"
#include "views/ParentTabComponent.h"
#include "views/ViewFactory.h"
#include "context/UiContext.h"
#include "engine/AudioThread.h"
#include "measurements/SteppedSweepMeasurement.h"

namespace
{
    /** The aliasing over frequency beside the view's THD per step: each slot's curve as a
        named graph in the slot's second colour (its THD is drawn in the first). */
    void addAliasingCurves (ParentTabComponent& view, const std::vector<std::shared_ptr<AudioThread>>& engines)
    {
        const char* const names[] = { "Aliasing (SW1)", "Aliasing (SW2)" };
        const juce::Colour colours[] = { rightGraphColour, rightGraphColour2 };

        for (size_t slot = 0; slot < juce::jmin ((size_t) 2, engines.size()); ++slot)
        {
            if (engines[slot] == nullptr)
                continue;

            // Read from the engine before the view's curve lock is taken.
            analysis::Curve curve;
            SteppedSweepMeasurement::computeAliasingCurve (*engines[slot], curve);

            std::vector<juce::Point<float>> points;
            points.reserve (curve.size());

            for (const auto& p : curve)
                points.emplace_back (p.x, p.y);

            const juce::ScopedLock sl (view.getCurveLock());
            view.storedCurves.push_back (std::move (points));
            view.storedGraphsModel->names.add (names[slot]);
            view.storedGraphsModel->colours.add (colours[slot]);
        }

        view.storedGraphsList.updateContent();
        view.curvesChanged();
    }
}

juce::Image AnalysisPicture::paint (MeasurementAnalysis analysis, const MeasurementSettings& settings,
                                    const std::vector<std::shared_ptr<AudioThread>>& engines,
                                    int contentWidth, int contentHeight)
{
    // The main window scales its views by its width, its look with it.
    uiScale = (float) contentWidth / 1000.0f;
    fillCurvePalette();

    auto view = ViewFactory::create (analysis, settings);

    if (view == nullptr)
        return {};

    // The graph paints its curves as part of the view; no OpenGL context, no display.
    view->setUseOpenGL (false);

    const auto bounds = ViewFactory::viewBoundsInContent (contentWidth, contentHeight);
    view->setSize (bounds.getWidth(), bounds.getHeight());
    view->setVisible (true);
    ViewFactory::showEngines (*view, engines);

    if (analysis == MeasurementAnalysis::aliasingSweep)
        addAliasingCurves (*view, engines);

    juce::Image image (juce::Image::RGB, view->getWidth(), view->getHeight(), true, juce::SoftwareImageType());

    {
        juce::Graphics g (image);
        view->paintEntireComponent (g, true);
    }

    // The view lets go of the engines before they go.
    ViewFactory::showEngines (*view, {});
    view.reset();
    return image;
}

juce::MemoryBlock AnalysisPicture::encodePng (const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;

    if (! image.isValid() || ! png.writeImageToStream (image, stream))
        return {};

    return stream.getMemoryBlock();
}
