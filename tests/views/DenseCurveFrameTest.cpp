// A curve far denser than the plot's pixel columns (a waveform of many periods) is drawn as one
// bar per column. With OpenGL many such bars go through a mask of their pixels instead of one
// rectangle each; whichever way, the frame must light the same pixels as JUCE's software
// renderer filling each bar as a rectangle, with the curve's own colour.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "render/OpenGLGraph.h"
#include "tests/support/PollUntil.h"

#include <cmath>

namespace
{
    /** One live source with one curve, nothing else: the graph fills its owner. */
    class DenseCurveSource : public CurveSource, public juce::Component
    {
    public:
        explicit DenseCurveSource (Curve c) : curve (std::move (c)) { curves.push_back (curve); }

        bool hasLiveSource (int source) const override                { return source == 0; }
        const Curves* computeCurvesOf (int source, int& numCurves) override
        {
            numCurves = source == 0 ? 1 : 0;
            return source == 0 ? &curves : nullptr;
        }
        const Curves& getStoredCurves() const override                { return stored; }
        juce::Colour getStoredCurveColour (int) const override        { return {}; }
        juce::CriticalSection& getCurveLock() override                { return lock; }
        juce::Rectangle<int> getGraphArea() const override            { return getLocalBounds(); }
        juce::AffineTransform getZoomTransform() const override       { return {}; }
        juce::Rectangle<float> getSelection() const override          { return {}; }
        int getAnalysisMode() const override                          { return 0; }
        bool isSourceShown (int source) const override                { return source == 0; }
        bool isShowingDifference() const override                     { return false; }
        juce::uint64 getContentStamp() const override                 { return 1; }

    private:
        Curve curve;
        Curves curves, stored;
        juce::CriticalSection lock;
    };

    /** Pixels of exactly this colour, as a row-major mask. */
    std::vector<bool> pixelsOf (const juce::Image& image, juce::Colour colour)
    {
        std::vector<bool> lit ((size_t) (image.getWidth() * image.getHeight()));
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit[(size_t) (y * image.getWidth() + x)] = data.getPixelColour (x, y).getARGB() == colour.getARGB();

        return lit;
    }
}

TEST (DenseCurveFrame, OpenGLLightsTheSamePixelsAsTheSoftwareRenderer)
{
    constexpr int width = 400, height = 300;

    // Amplitudes that change across the plot, so that neighbouring columns end on different
    // rows; 20 000 points of 900 periods give a bar in every column, 1200 points of two periods
    // a few bars where the sine is steepest, drawn as rectangles.
    struct Case { const char* name; int points; double periods; };
    const Case cases[] = { { "many bars", 20000, 900.0 }, { "few bars", 1200, 2.0 } };

    for (const auto& c : cases)
    {
        CurveSource::Curve curve;

        for (int k = 0; k < c.points; ++k)
        {
            const double t = (double) k / (c.points - 1);
            curve.push_back ({ (float) (2.0 * t - 1.0),
                               (float) ((0.1 + 0.8 * t) * std::sin (2.0 * juce::MathConstants<double>::pi * c.periods * t)) });
        }

        DenseCurveSource source (curve);
        source.setSize (width, height);
        OpenGLGraph graph (source);
        graph.setBounds (0, 0, width, height);
        source.addAndMakeVisible (graph);

        juce::DocumentWindow window ("dense curve", juce::Colours::black, 0);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&source, true);
        window.setVisible (true);

        graph.setUseOpenGL (true);
        ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return graph.getNumRenderedFrames() > 0; }, 60000)) << c.name;

        const auto colour = OpenGLGraph::colourForCurve (0, 0, 0);
        const auto strips = graph.collectStrips (width, height);
        ASSERT_EQ (strips.size(), 1u);
        const bool manyBars = strips[0].bars.size() >= 64;
        EXPECT_EQ (manyBars, juce::String (c.name) == "many bars") << c.name << ": " << strips[0].bars.size() << " bars";

        const auto openGL = graph.renderExportImage();
        ASSERT_TRUE (openGL.isValid()) << c.name;

        graph.setUseOpenGL (false);
        const auto software = graph.renderExportImage();

        const auto a = pixelsOf (openGL, colour), b = pixelsOf (software, colour);
        int onlyOpenGL = 0, onlySoftware = 0, both = 0;

        // Bars only: where the curve is drawn as a line, the two renderers smooth its edges
        // each in its own way.
        std::vector<bool> barColumn ((size_t) width);

        for (const auto& bar : strips[0].bars)
            barColumn[(size_t) juce::jlimit (0, width - 1, (int) std::floor ((bar.x + 1.0f) * 0.5f * width))] = true;

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                // Columns next to a line piece share pixels with its smoothed edge.
                if (! barColumn[(size_t) x] || (x > 0 && ! barColumn[(size_t) x - 1]) || (x + 1 < width && ! barColumn[(size_t) x + 1]))
                    continue;

                const auto i = (size_t) (y * width + x);
                onlyOpenGL += a[i] && ! b[i];
                onlySoftware += b[i] && ! a[i];
                both += a[i] && b[i];
            }
        }

        EXPECT_GT (both, manyBars ? width * 10 : 50) << c.name << ": the bars cover much of the plot";
        EXPECT_EQ (onlyOpenGL, 0) << c.name;
        EXPECT_EQ (onlySoftware, 0) << c.name;

        graph.stopDrawing();
        window.clearContentComponent();
    }
}
