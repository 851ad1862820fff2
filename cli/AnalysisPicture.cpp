#include "cli/AnalysisPicture.h"
#include "views/ParentTabComponent.h"
#include "views/ViewFactory.h"
#include "context/UiContext.h"
#include "engine/AudioThread.h"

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
