// The measurer's picture of aliasing over frequency: the harmonic view's stepped sweep with the
// aliasing curve beside its THD, in slot 1's second colour, where the view's THD axes put each
// step's figure, and nowhere over the steps that fold nothing.

#include "tests/cli/MeasureRun.h"
#include "tests/views/CurvePixels.h"
#include "analysis/HarmonicCurves.h"
#include "context/UiContext.h"
#include "views/ParentTabComponent.h"
#include "views/ViewFactory.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

TEST (MeasureCliPicture, AliasingOverFrequencyIsDrawnBesideTheThd)
{
    const auto folder = juce::File::createTempFile ("klanquist-png");
    ASSERT_TRUE (folder.createDirectory());
    const auto png = folder.getChildFile ("aliasing-sweep.png");
    const auto run = MeasureRun::run ({ "--plugin", KQ_URI_TANH, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                        "--analysis", "aliasing-sweep", "--png", png.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid()) << "not a PNG the decoder reads";

    // The view at the picture's size and scale (the main window scales by its width / 1000).
    const auto bounds = ViewFactory::viewBoundsInContent (ViewFactory::defaultContentWidth, ViewFactory::defaultContentHeight);
    ASSERT_EQ (image.getBounds(), bounds.withZeroOrigin());
    const auto area = ParentTabComponent::graphAreaFor (bounds.getWidth(), bounds.getHeight(),
                                                        ViewFactory::defaultContentWidth / 1000.0f).toFloat();
    const auto axes = analysis::HarmonicCurves::axes (44100.0f, false);

    auto pixelOf = [&] (double hz, double db)
    {
        const auto p = axes.toNormalised (hz, db);
        return juce::Point<int> (juce::roundToInt (area.getX() + (p.x + 1.0f) * 0.5f * area.getWidth()),
                                 juce::roundToInt (area.getBottom() - (p.y + 1.0f) * 0.5f * area.getHeight()));
    };

    int checked = 0;
    double lowestFigureHz = 0.0;

    for (const auto& step : *run.summary["sweep"].getArray())
    {
        if (! step["aliasingDb"].isDouble())
            continue;

        const double hz = (double) step["frequencyHz"];
        lowestFigureHz = lowestFigureHz == 0.0 ? hz : lowestFigureHz;

        // Steps on a level stretch of the curve (a memoryless drive folds the same levels
        // until its next order passes Nyquist), where the line lies flat through the point.
        if ((double) step["aliasingDb"] < -100.0 || (double) step["aliasingDb"] > -5.0)
            continue;

        // A few columns either side: the THD curve's drop past a quarter of the rate may be
        // drawn over one of them.
        const auto at = pixelOf (hz, (double) step["aliasingDb"]);
        EXPECT_GT (CurvePixels::shareOfColumnsWithColour (image, at.x - 3, at.x + 4, at.y, rightGraphColour, backgroundColour), 0.0)
            << "no aliasing curve at " << hz << " Hz, " << (double) step["aliasingDb"] << " dB (pixel " << at.toString() << ")";
        ++checked;
    }

    EXPECT_GT (checked, 3);

    // Below the first step that aliases, the curve lies under the plot: no pixel of it above.
    const auto isAliasingCurve = CurvePixels::showing (rightGraphColour, backgroundColour);
    const int left = pixelOf (30.0, 0.0).x, right = pixelOf (lowestFigureHz * 0.7, 0.0).x;
    ASSERT_LT (left, right);

    for (int x = left; x < right; ++x)
        for (int y = (int) area.getY() + 2; y < (int) area.getBottom() - 2; ++y)
            ASSERT_FALSE (isAliasingCurve (image.getPixelAt (x, y))) << "at " << x << ", " << y;

    folder.deleteRecursively();
}
