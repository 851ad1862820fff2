// The measurer's picture of the THD analysis: drawn by the harmonic view without a display, at
// the view's size, with slot 1's spectrum peaking where the harmonic view's own axes put the
// test tone and its level. The axes are read from the view itself (handed the engine of an
// in-process measurement of the same plug-in), so the test holds whatever scales the view
// chooses; the tone's frequency is known from outside (whole periods per block).

#include "tests/cli/MeasureRun.h"
#include "tests/views/CurvePixels.h"
#include "cli/MeasureCommandLine.h"
#include "cli/MeasurementSession.h"
#include "context/UiContext.h"
#include "views/ParentTabComponent.h"
#include "views/ViewFactory.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
    /** The normalised coordinate (−1 … +1) at which f reads `target`, f monotonic. */
    float invert (const std::function<float (float)>& f, float target)
    {
        float low = -1.0f, high = 1.0f;
        const bool rising = f (high) >= f (low);

        for (int i = 0; i < 40; ++i)
        {
            const float middle = 0.5f * (low + high);

            if ((f (middle) < target) == rising)
                low = middle;
            else
                high = middle;
        }

        return 0.5f * (low + high);
    }
}

TEST (MeasureCliPicture, TheThdSpectrumIsDrawnByTheHarmonicView)
{
    const char* previousDisplay = std::getenv ("DISPLAY");
    const std::string savedDisplay = previousDisplay != nullptr ? previousDisplay : "";
    ::unsetenv ("DISPLAY");

    const auto folder = juce::File::createTempFile ("klanquist-png");
    ASSERT_TRUE (folder.createDirectory());
    const auto png = folder.getChildFile ("thd.png");
    const juce::StringArray arguments { "--plugin", KQ_URI_MONO_GAIN, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                        "--param", "gain=-6", "--analysis", "thd" };
    auto withPicture = arguments;
    withPicture.addArray ({ "--png", png.getFullPathName() });
    const auto run = MeasureRun::run (withPicture);

    if (previousDisplay != nullptr)
        ::setenv ("DISPLAY", savedDisplay.c_str(), 1);

    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_FALSE (run.graphs.empty());

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid()) << "not a PNG the decoder reads";
    const auto bounds = ViewFactory::viewBoundsInContent (ViewFactory::defaultContentWidth, ViewFactory::defaultContentHeight);
    EXPECT_EQ (image.getWidth(), 998);
    EXPECT_EQ (image.getHeight(), 689);
    EXPECT_EQ (image.getBounds(), bounds.withZeroOrigin());

    // The spectrum's highest point in the exported curve is the test tone.
    const auto& points = run.graphs.front().points;
    auto peak = points.front();

    for (const auto& p : points)
        if (p.second > peak.second)
            peak = p;

    const double toneHz = (double) run.summary["testFrequencyHz"];
    ASSERT_NEAR (peak.first / toneHz, 1.0, 0.01);

    // Where the harmonic view's axes put that point, read from the view with a live engine.
    juce::ScopedJuceInitialiser_GUI gui;
    MeasureCommandLine commandLine;
    ASSERT_TRUE (commandLine.parse (arguments).wasOk());
    MeasurementSession session (commandLine.options);
    ASSERT_TRUE (session.run().wasOk());

    uiScale = 1.0f;
    auto view = ViewFactory::create (MeasurementAnalysis::thd, commandLine.options.getMeasurementSettings());
    ASSERT_NE (view, nullptr);
    view->setSize (bounds.getWidth(), bounds.getHeight());
    ViewFactory::showEngines (*view, session.getEngines());

    const auto xNormalised = invert ([&] (float x) { float y = 0.0f; view->toAxisValues (x, y); return x; }, (float) peak.first);
    const auto yNormalised = invert ([&] (float y) { float x = 0.0f; view->toAxisValues (x, y); return y; }, (float) peak.second);
    const auto area = view->graphArea.toFloat();
    const int column = juce::roundToInt (area.getX() + (xNormalised + 1.0f) * 0.5f * area.getWidth());
    const int row = juce::roundToInt (area.getBottom() - (yNormalised + 1.0f) * 0.5f * area.getHeight());
    const auto plot = view->graphArea;
    ViewFactory::showEngines (*view, {});
    view.reset();

    // The peak's column carries slot 1's colour at the tone's row; above the tone, where the
    // bins lie denser than the pixels, the float plug-in's rounding floor (near −190 dB) is
    // drawn in nearly every column. Below it, bins a few hertz apart on the logarithmic axis
    // leave columns between them whose floor lies under the −200 dB edge.
    EXPECT_GT (CurvePixels::shareOfColumnsWithColour (image, column - 2, column + 3, row, leftGraphColour, backgroundColour), 0.0)
        << "no curve at column " << column << ", row " << row;

    int columnsWithCurve = 0;

    for (int x = column; x < plot.getRight() - 2; ++x)
    {
        for (int y = plot.getY() + 1; y < plot.getBottom(); ++y)
        {
            if (CurvePixels::coverage (image.getPixelAt (x, y), backgroundColour, leftGraphColour) >= 0.4)
            {
                ++columnsWithCurve;
                break;
            }
        }
    }

    EXPECT_GT (columnsWithCurve, (plot.getRight() - 2 - column) * 9 / 10);
    folder.deleteRecursively();
}
