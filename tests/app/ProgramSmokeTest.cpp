// Starts the real program in the test's X server, as a user would, and looks at what appears.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "tests/app/RunningProgram.h"
#include "tests/app/X11TestClient.h"
#include "tests/support/PollUntil.h"

namespace
{
    // Saves the whole X root window with the import command and loads the file, waiting up to 20
    // seconds; an invalid image results when import cannot start or the file cannot be read.
    juce::Image screenshot (const juce::File& file)
    {
        juce::ChildProcess import;
        if (! import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }))
            return {};
        import.waitForProcessToFinish (20000);
        return juce::ImageFileFormat::loadFrom (file);
    }

    class ProgramSmokeTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A failing ASSERT in SetUp ends the test before its body runs.
            ASSERT_TRUE (x11.isConnected()) << "the GUI tests need an X server (run them through scripts/test.sh)";
            // Each test gets a fresh temporary home for the program, removed in TearDown, so
            // settings and logs never carry over between tests.
            home = juce::File::createTempFile ("klanquist-home");
            home.createDirectory();
        }

        void TearDown() override { home.deleteRecursively(); }

        juce::File settingsFile() const { return home.getChildFile ("QUIB/Klanquist.settings"); }

        X11TestClient x11;
        juce::File home;
    };
}

TEST_F (ProgramSmokeTest, OpensItsWindowAndQuitsWhenClosed)
{
    RunningProgram program (juce::File (KLANQUIST_PROGRAM_PATH), home);
    ASSERT_GT (program.pid, 0);

    // Waits up to 30 seconds for a window with this title; an empty optional means none appeared.
    auto window = x11.waitForWindow ("Klanquist", 30000);
    ASSERT_TRUE (window.has_value()) << "no window titled Klanquist appeared";
    EXPECT_EQ (window->title, "Klanquist");
    EXPECT_EQ (window->width, 1000);
    EXPECT_GE (window->height, 750);    // the content, plus the menu bar above it

    auto shotFile = juce::File (KLANQUIST_SCREENSHOT_DIR).getChildFile ("main-window.png");
    shotFile.getParentDirectory().createDirectory();

    // The default blue scheme fills the content below the menu bar, and the graph frame is drawn;
    // screenshots are taken until the window shows that (it paints some time after it maps).
    const auto bottom = window->y + window->height;
    juce::Image shot;
    juce::uint32 background = 0;
    int framePixels = 0;

    TestPolling::pollUntil ([&]
    {
        shot = screenshot (shotFile);
        if (! shot.isValid())
            return false;

        // Sampled in the middle of the width, five pixels above the bottom.
        background = shot.getPixelAt (window->x + 500, bottom - 5).getARGB();
        framePixels = 0;
        // The row halfway up the 750-pixel content must cross the frame colour exactly twice.
        for (int x = window->x; x < window->x + window->width; ++x)
            if (shot.getPixelAt (x, bottom - 750 / 2).getARGB() == 0xff5580a0u)
                ++framePixels;
        // The final assertions repeat these tests on the last screenshot, so a timeout reports the
        // values actually seen.
        return background == 0xff32435fu && framePixels == 2;
    }, 30000, 200);

    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (background, 0xff32435fu);
    EXPECT_EQ (framePixels, 2) << "left and right edge of the graph frame";

    EXPECT_EQ (program.closeAndWaitForExit (x11, *window, 10000), 0);

    auto log = home.getChildFile (".config/QUIB/KlanquistLog.txt");
    ASSERT_TRUE (log.existsAsFile());
    auto lines = juce::StringArray::fromLines (log.loadFileAsString());
    EXPECT_TRUE (lines.contains ("Welcome to v2.3.0"));

    int stamped = 0;
    for (auto& line : lines)
    {
        // These two log lines start with a timestamp in milliseconds, which must be all digits and
        // within two minutes of now.
        if (line.endsWith (" appProperties created") || line.endsWith (" Leave MainComponent constructor"))
        {
            auto stamp = line.upToFirstOccurrenceOf (" ", false, false);
            EXPECT_TRUE (stamp.containsOnly ("0123456789")) << line;
            EXPECT_NEAR (stamp.getLargeIntValue(), juce::Time::currentTimeMillis(), 120000) << line;
            ++stamped;
        }
    }
    EXPECT_EQ (stamped, 2);
}

TEST_F (ProgramSmokeTest, StartsWithACorruptSettingsFileAndKeepsItAside)
{
    settingsFile().getParentDirectory().createDirectory();
    // Truncated XML with its closing tags missing.
    settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"scale\" val=\"1.2\"");

    RunningProgram program (juce::File (KLANQUIST_PROGRAM_PATH), home);
    auto window = x11.waitForWindow ("Klanquist", 30000);
    ASSERT_TRUE (window.has_value());
    EXPECT_EQ (window->width, 1000);

    EXPECT_EQ (program.closeAndWaitForExit (x11, *window, 10000), 0);

    // The unreadable file is kept beside the settings with its content unchanged, and a valid
    // settings file replaces it.
    auto aside = home.getChildFile ("QUIB/Klanquist.settings.unreadable");
    ASSERT_TRUE (aside.existsAsFile());
    EXPECT_EQ (aside.loadFileAsString(), "<PROPERTIES><VALUE name=\"scale\" val=\"1.2\"");

    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
}

TEST_F (ProgramSmokeTest, RestoresTheStoredScale)
{
    settingsFile().getParentDirectory().createDirectory();
    settingsFile().replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"scale\" val=\"1.2\"/></PROPERTIES>");

    RunningProgram program (juce::File (KLANQUIST_PROGRAM_PATH), home);
    auto window = x11.waitForWindow ("Klanquist", 30000);
    ASSERT_TRUE (window.has_value());
    // A stored scale of 1.2 gives 1.2 × 1000 = 1200 pixels of width and at least 1.2 × 750 = 900
    // of height.
    EXPECT_EQ (window->width, 1200);
    EXPECT_GE (window->height, 900);

    EXPECT_EQ (program.closeAndWaitForExit (x11, *window, 10000), 0);
}

namespace
{
    // Sum of absolute red, green and blue differences, ignoring alpha; at tolerance 90, colours up
    // to 30 apart per channel still match.
    bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
             + std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }
}

// The boolean parameter chooses OpenGL or software rendering.
class ProgramWithPlugin : public ProgramSmokeTest,
                          public ::testing::WithParamInterface<bool> {};

TEST_P (ProgramWithPlugin, DrawsTheRestoredPluginsMagnitudeWhereItBelongs)
{
    const bool useOpenGL = GetParam();
    // An empty result means the reference VST3 could not be found.
    auto settings = RunningProgram::settingsRestoringReferencePlugin (1, useOpenGL);
    ASSERT_TRUE (settings.isNotEmpty()) << "reference VST3 not found";
    settingsFile().getParentDirectory().createDirectory();
    settingsFile().replaceWithText (settings);

    RunningProgram program (juce::File (KLANQUIST_PROGRAM_PATH), home);
    auto window = x11.waitForWindow ("Klanquist", 30000);
    ASSERT_TRUE (window.has_value());

    // The plug-in's own window opens with it; close it like a user would.
    auto pluginWindow = x11.waitForWindow ("Klanquist Reference Gain Delay (#1)", 15000);
    ASSERT_TRUE (pluginWindow.has_value()) << "the restored plug-in's window did not appear";
    x11.requestClose (*pluginWindow);

    auto shotFile = juce::File (KLANQUIST_SCREENSHOT_DIR).getChildFile (useOpenGL ? "restored-gain-opengl.png"
                                                                                  : "restored-gain-software.png");

    // Content 1000 × 750 at the bottom of the window; the view lies below the strip (30) and
    // the tab bar (30); its graph area is (60, 50, w − 100, h − 100); the default magnitude
    // range is ±10 dB, so 0 dB is the graph's middle row.
    auto contentTop = window->y + window->height - 750;
    // The view starts 60 pixels below the content top and is 750 − 60 = 690 high, so the graph is
    // 900 × 590 at (60, 110) from the content's corner.
    juce::Rectangle<int> graph (window->x + 60, contentTop + 60 + 50, 1000 - 100, 690 - 100);
    auto zeroDbRow = graph.getCentreY();
    // The scan skips five pixels at each side, so 900 − 10 = 890 columns are tested.
    const auto columns = graph.getWidth() - 10;

    const juce::Colour left (0xffadd8e6), right (0xffee82ee);
    juce::Image shot;
    int columnsWithCurve = 0, strayCurvePixels = 0;

    // The mouse readout would show where an earlier test left the pointer.
    x11.parkPointer();

    // Screenshots until the measured curve is on screen (the plug-in loads, the engine runs,
    // a frame is drawn) and the plug-in's window has gone, then the last one is judged.
    TestPolling::pollUntil ([&]
    {
        shot = screenshot (shotFile);
        columnsWithCurve = strayCurvePixels = 0;

        if (! shot.isValid())
            return false;

        // A column counts when a curve-coloured pixel lies within three rows of the 0 dB row;
        // curve-coloured pixels farther away count as stray.
        for (int x = graph.getX() + 5; x < graph.getRight() - 5; ++x)
        {
            bool found = false;
            for (int y = graph.getY() + 2; y < graph.getBottom() - 2; ++y)
            {
                auto c = shot.getPixelAt (x, y);
                if (near (c, left, 90) || near (c, right, 90))
                {
                    if (std::abs (y - zeroDbRow) <= 3) found = true;
                    else                               ++strayCurvePixels;
                }
            }
            if (found)
                ++columnsWithCurve;
        }

        // With 890 columns this needs more than 801 columns on the curve, fewer than 89 stray
        // pixels and the plug-in window closed.
        return columnsWithCurve > columns * 9 / 10 && strayCurvePixels < columns / 10
                && ! x11.findWindow ("Klanquist Reference Gain Delay (#1)").has_value();
    }, 30000, 200);

    ASSERT_TRUE (shot.isValid());
    EXPECT_FALSE (x11.findWindow ("Klanquist Reference Gain Delay (#1)").has_value());

    EXPECT_GT (columnsWithCurve, columns * 9 / 10) << shotFile.getFullPathName();
    EXPECT_LT (strayCurvePixels, columns / 10) << shotFile.getFullPathName();

    EXPECT_EQ (program.closeAndWaitForExit (x11, *window, 15000), 0);
}

// Names the two instances OpenGL and Software after the parameter.
INSTANTIATE_TEST_SUITE_P (Renderers, ProgramWithPlugin, ::testing::Values (true, false),
                          [] (const auto& renderer) { return renderer.param ? std::string ("OpenGL") : std::string ("Software"); });
