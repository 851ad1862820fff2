// The measurer's picture: the built program run as CI runs it, without an X display, draws the
// linear analyses of the reference plug-ins with the linear view, and the curves lie where
// the plug-ins' known responses must be drawn on the view's axes.

#include "tests/cli/MeasureRun.h"
#include "tests/views/CurvePixels.h"
#include "context/UiContext.h"
#include "views/ParentTabComponent.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{
    /** Sets or removes an environment variable for its lifetime. */
    struct ScopedEnvironment
    {
        ScopedEnvironment (const char* nameToUse, std::optional<std::string> value) : name (nameToUse)
        {
            if (const char* old = std::getenv (name))
                previous = old;

            if (value.has_value())
                ::setenv (name, value->c_str(), 1);
            else
                ::unsetenv (name);
        }

        ~ScopedEnvironment()
        {
            if (previous.has_value())
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

        const char* name;
        std::optional<std::string> previous;
    };

    // The main window's content at its start size is 1000 × 750; its tabs lie below a 30-pixel
    // row and draw a 30-pixel tab bar and a 1-pixel outline left, right and below, which
    // leaves a view of 998 × 689.
    constexpr int viewWidth = 998, viewHeight = 689;
}

TEST (MeasureCliPicture, LinearAnalysesAreDrawnWithoutADisplayWhereTheReferenceResponsesLie)
{
    // No display at all, and one named that does not exist (a machine may run a server
    // on the display JUCE tries when none is named).
    const std::optional<std::string> displays[] = { std::nullopt, std::string (":9731") };

    const auto area = ParentTabComponent::graphAreaFor (viewWidth, viewHeight, 1.0f);
    const int x0 = area.getX() + 10, x1 = area.getRight() - 10;

    for (const auto& display : displays)
    {
        const ScopedEnvironment environment ("DISPLAY", display);
        const auto folder = juce::File::createTempFile ("klanquist-png");
        ASSERT_TRUE (folder.createDirectory());

        // Magnitude of the mono gain at +6 dB: the ±10 dB axis puts it a fifth of the plot
        // height below the top, in slot 1's (left) colour.
        {
            const auto png = folder.getChildFile ("magnitude.png");
            const auto run = MeasureRun::runPlain ({ "--plugin", KQ_URI_MONO_GAIN, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                                     "--param", "gain=6", "--analysis", "linear-impulse",
                                                     "--png", png.getFullPathName() });
            ASSERT_EQ (run.exitCode, 0) << run.output;

            const auto image = juce::ImageFileFormat::loadFrom (png);
            ASSERT_TRUE (image.isValid()) << "not a PNG the decoder reads";
            EXPECT_EQ (image.getWidth(), viewWidth);
            EXPECT_EQ (image.getHeight(), viewHeight);

            const int curveY = area.getY() + area.getHeight() / 5, centreY = area.getCentreY();
            EXPECT_GT (CurvePixels::shareOfColumnsWithColour (image, x0, x1, curveY, leftGraphColour, backgroundColour), 0.95);
            EXPECT_LT (CurvePixels::shareOfColumnsWithColour (image, x0, x1, centreY, leftGraphColour, backgroundColour), 0.05);
            EXPECT_LT (CurvePixels::shareOfColumnsWithColour (image, x0, x1, area.getY() + area.getHeight() * 2 / 5,
                                                              leftGraphColour, backgroundColour), 0.05);

            // The view's own painting around the curve: its background and the plot's frame.
            EXPECT_TRUE (CurvePixels::similar (image.getPixelAt (area.getCentreX() + 7, centreY + 20), backgroundColour, 8));
            EXPECT_TRUE (CurvePixels::similar (image.getPixelAt (area.getX(), centreY + 20), gridColour, 8));
        }

        // Impulse response of the delay (stereo: the right channel's curve, drawn last, covers
        // the left one): zero across the plot, on the middle row, and one spike to the top at
        // 64 of 16384 samples, 3.5 pixels right of the plot's left edge.
        {
            const auto png = folder.getChildFile ("impulse.png");
            const auto run = MeasureRun::runPlain ({ "--plugin", KQ_URI_DELAY, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                                     "--analysis", "linear-impulse", "--display", "ir",
                                                     "--png", png.getFullPathName() });
            ASSERT_EQ (run.exitCode, 0) << run.output;

            const auto image = juce::ImageFileFormat::loadFrom (png);
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), viewWidth);
            EXPECT_EQ (image.getHeight(), viewHeight);

            const auto colour = rightGraphColour;
            const int zeroY = area.getY() + area.getHeight() / 2;
            EXPECT_GT (CurvePixels::shareOfColumnsWithColour (image, x0, x1, zeroY, colour, backgroundColour), 0.95);
            EXPECT_LT (CurvePixels::shareOfColumnsWithColour (image, x0, x1, area.getY() + area.getHeight() / 4, colour, backgroundColour), 0.05);

            const double spikeX = area.getX() + (double) area.getWidth() * KQ_DELAY_SAMPLES / 16384.0;
            const int spikeColumn = (int) spikeX;

            // The spike's column carries the colour from near the top down to the zero line,
            // and the columns 10 pixels to its right only on the zero line.
            for (const int y : { area.getY() + 6, area.getY() + area.getHeight() / 4, zeroY - 20 })
            {
                EXPECT_GT (CurvePixels::shareOfColumnsWithColour (image, spikeColumn - 2, spikeColumn + 3, y, colour, backgroundColour), 0.0)
                    << "row " << y;
                EXPECT_EQ (CurvePixels::shareOfColumnsWithColour (image, spikeColumn + 10, spikeColumn + 20, y, colour, backgroundColour), 0.0)
                    << "row " << y;
            }
        }

        folder.deleteRecursively();
    }
}

TEST (MeasureCliPicture, APictureThatCannotBeWrittenFailsTheRun)
{
    const auto run = MeasureRun::runPlain ({ "--plugin", KQ_URI_THRU, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                             "--analysis", "linear-impulse", "--png", "/nonexistent-folder/picture.png" });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("cannot write /nonexistent-folder/picture.png: No such file or directory")) << run.output;

    const auto missing = MeasureRun::runPlain ({ "--plugin", KQ_URI_THRU, "--analysis", "linear-impulse", "--png" });
    EXPECT_EQ (missing.exitCode, 2) << missing.output;
}

TEST (MeasureCliPicture, TheLatencyNoteIsInThePictureOfTheDelayThatIsNotReported)
{
    struct Case { const char* uri; bool note; };
    const Case cases[] = { { KQ_URI_DELAY_UNREPORTED, true }, { KQ_URI_DELAY, false } };

    const auto area = ParentTabComponent::graphAreaFor (viewWidth, viewHeight, 1.0f);
    // The notes stand under the plot, left of the acoustics choices (about 560 px from the
    // plot's right end).
    const juce::Rectangle<int> noteRow (area.getX(), area.getBottom() + 24, area.getWidth() - 600, 16);
    const ScopedEnvironment environment ("DISPLAY", std::nullopt);

    for (const auto& c : cases)
    {
        const auto png = juce::File::createTempFile (".png");
        const auto run = MeasureRun::runPlain ({ "--plugin", c.uri, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                                 "--analysis", "linear-impulse", "--png", png.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto image = juce::ImageFileFormat::loadFrom (png);
        png.deleteFile();
        ASSERT_TRUE (image.isValid());

        int textPixels = 0;

        for (int y = noteRow.getY(); y < noteRow.getBottom(); ++y)
            for (int x = noteRow.getX(); x < noteRow.getRight(); ++x)
                textPixels += CurvePixels::coverage (image.getPixelAt (x, y), backgroundColour, textColour) >= 0.5 ? 1 : 0;

        if (c.note)
            EXPECT_GT (textPixels, 60) << c.uri;
        else
            EXPECT_EQ (textPixels, 0) << c.uri;
    }
}
