// Text and PNG export of a view with live engines on the reference plug-ins, into a temporary
// folder; the warning box is watched through the program's warning hook.
#include <gtest/gtest.h>

#include "tests/views/CurvePixels.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/views/ReferenceEngine.h"
#include "app/AppGlobals.h"
#include "app/Exporter.h"
#include "render/OpenGLGraph.h"
#include "tests/views/LinearViewFixture.h"
#include "views/LinearAnalysisComponent.h"

namespace
{
    // Adds a fresh temporary folder per test and records every warning box the code under test
    // would show, so tests can check both the files written and the warnings raised.
    class ExporterTest : public LinearViewFixture
    {
    protected:
        void SetUp() override
        {
            // createTempFile only picks an unused name; createDirectory turns that name into the
            // folder the tests write into.
            folder = juce::File::createTempFile ("klanquist-export");
            folder.createDirectory();
            LinearViewFixture::SetUp();
            // Each warning is stored as "title|message", so a test can check the title with
            // startsWith and the path with contains.
            warningBoxHook = [this] (const juce::String& title, const juce::String& message) { warnings.add (title + "|" + message); };
        }

        void TearDown() override
        {
            // The hook captures this, so it is cleared before the fixture goes; a later warning
            // then cannot reach a destroyed fixture.
            warningBoxHook = nullptr;
            LinearViewFixture::TearDown();
            folder.deleteRecursively();
        }


        juce::File folder;
        juce::StringArray warnings;
    };

    constexpr int points = ReferenceEngine::blockSize / 2 - 1;
}

TEST_F (ExporterTest, TextExportWritesEverySlotsCurvesInOrderUnderTheirHeaders)
{
    start (KQ_URI_GAIN, 1, 6.0);
    start (KQ_URI_MONO_GAIN, 2, -3.0);

    ASSERT_TRUE (Exporter::writeCurves (*view, folder.getChildFile ("result")));
    const auto file = folder.getChildFile ("result.txt");
    ASSERT_TRUE (file.existsAsFile());

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto text = bytes.toString();
    EXPECT_NE ((unsigned char) text[0], 0xef) << "no byte-order mark";
    ASSERT_TRUE (text.endsWith ("\r\n"));

    auto lines = juce::StringArray::fromTokens (text.dropLastCharacters (2), "\n", "");
    // Three curves (two channels of the stereo gain in slot 1, one of the mono gain in slot 2),
    // each a header plus points lines; the final "\r\n" was dropped first, so every split line
    // still ends in "\r".
    ASSERT_EQ (lines.size(), 3 * (points + 1));

    struct Block { const char* header; double level; };
    const Block blocks[] = { { "Graph #0 from AudioThread1", 6.0 }, { "Graph #1 from AudioThread1", 6.0 },
                             { "Graph #0 from AudioThread2", -3.0 } };

    for (int b = 0; b < 3; ++b)
    {
        const int first = b * (points + 1);
        EXPECT_EQ (lines[first], juce::String (blocks[b].header) + "\r");

        // Checks every 1000th point from the first, enough to catch a wrong frequency step or
        // level without reading every line.
        for (int k = 1; k <= points; k += 1000)
        {
            const auto line = lines[first + k];
            ASSERT_TRUE (line.endsWithChar ('\r')) << line;
            auto fields = juce::StringArray::fromTokens (line.trimEnd(), " ", "");
            ASSERT_EQ (fields.size(), 2) << line;

            for (auto& f : fields)
                EXPECT_EQ (f.fromFirstOccurrenceOf (".", false, false).length(), 5) << "five decimals: " << f;

            // For example k = points gives 0.5 × sampleRate, the top of the range; the ratio test
            // allows a relative error of 1e-4.
            const double frequency = ReferenceEngine::sampleRate * 0.5 * k / points;
            EXPECT_NEAR (fields[0].getDoubleValue() / frequency, 1.0, 1e-4) << line;
            EXPECT_NEAR (fields[1].getDoubleValue(), blocks[b].level, 0.01) << line;
        }
    }

    EXPECT_TRUE (warnings.isEmpty());
}

TEST_F (ExporterTest, TextExportAlwaysEndsInTxtAndReplacesTheOldContents)
{
    start (KQ_URI_MONO_GAIN, 1);
    const auto target = folder.getChildFile ("result.txt");

    // All three chosen names must land in result.txt; the 1.3 MB of old text before each write
    // proves the file is replaced, not appended to.
    for (auto name : { "result", "result.csv", "result.txt" })
    {
        target.replaceWithText (juce::String::repeatedString ("old contents ", 100000));
        ASSERT_TRUE (Exporter::writeCurves (*view, folder.getChildFile (name))) << name;
        EXPECT_EQ (Exporter::textFileFor (folder.getChildFile (name)), target);
        EXPECT_TRUE (target.loadFileAsString().startsWith ("Graph #0 from AudioThread1\r\n")) << name;
        EXPECT_FALSE (target.loadFileAsString().contains ("old contents")) << name;
        EXPECT_FALSE (folder.getChildFile ("result.csv").exists());
        EXPECT_FALSE (folder.getChildFile ("result").exists());
    }

    // Without an engine the file is empty.
    view->setFirstSlotThread ({});
    // With no engine in the first slot, writing still succeeds but produces a file of zero bytes.
    ASSERT_TRUE (Exporter::writeCurves (*view, target));
    EXPECT_EQ (target.getSize(), 0);
}

TEST_F (ExporterTest, HardwareCurvesAreMarkedAsSuch)
{
    // Slot 3 gives the "hardware thread" header, and only one graph because the plug-in is mono.
    start (KQ_URI_MONO_GAIN, 3);
    const auto text = Exporter::formatCurves (*view);
    EXPECT_TRUE (text.startsWith ("Graph #0 from hardware thread\r\n"));
    EXPECT_EQ (text.indexOf ("Graph #1"), -1);
}

TEST_F (ExporterTest, AFileThatCannotBeWrittenGivesAWarning)
{
    start (KQ_URI_MONO_GAIN, 1);
    const auto missing = folder.getChildFile ("no-such-folder").getChildFile ("result");

    // Both writers fail on a folder that does not exist, and each raises exactly one warning
    // naming the path.
    EXPECT_FALSE (Exporter::writeCurves (*view, missing));
    EXPECT_FALSE (Exporter::writePng (juce::Image (juce::Image::ARGB, 10, 10, true), missing));

    ASSERT_EQ (warnings.size(), 2);
    for (auto& w : warnings)
    {
        EXPECT_TRUE (w.startsWith ("Could not write the file|")) << w;
        EXPECT_TRUE (w.contains ("no-such-folder")) << w;
    }
}

TEST_F (ExporterTest, PngGetsItsExtensionOnlyWhenItHasNone)
{
    juce::Image image (juce::Image::ARGB, 20, 10, true);
    image.setPixelAt (3, 4, juce::Colours::red);

    struct Case { const char* chosen; const char* written; };
    // An existing extension is kept even when it is not .png, so shot.jpg holds PNG data.
    for (auto c : { Case { "shot", "shot.png" }, Case { "shot.jpg", "shot.jpg" }, Case { "shot.png", "shot.png" } })
    {
        const auto file = folder.getChildFile (c.written);
        // Filler text first, so a valid PNG read back can only come from this write.
        file.replaceWithText (juce::String::repeatedString ("x", 100000));

        ASSERT_TRUE (Exporter::writePng (image, folder.getChildFile (c.chosen)));
        auto loaded = juce::PNGImageFormat::loadFrom (file);
        ASSERT_TRUE (loaded.isValid()) << c.written << " holds PNG data";
        EXPECT_EQ (loaded.getPixelAt (3, 4), juce::Colours::red);
    }

    EXPECT_FALSE (folder.getChildFile ("shot.jpg.png").exists());
}

TEST_F (ExporterTest, ScreenshotHoldsTheCurvesWithoutOpenGL)
{
    // The view in the tab area of a content component, below a 30-pixel strip.
    juce::Component content;
    content.setSize (1000, 760);
    content.addAndMakeVisible (view.get());
    view->setBounds (0, 30, 1000, 700);
    // Software rendering, so the screenshot can hold the curves without OpenGL.
    view->setUseOpenGL (false);
    start (KQ_URI_MONO_GAIN, 1, 6.0);

    auto image = Exporter::createScreenshot (content, 740, *view);
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1000, 740));

    // +6 dB on the ±10 dB axis: a fifth of the plot height below its top (view y 50 + 120).
    const int y = 30 + 50 + 120;
    // Above 95% of columns carry the curve colour on the +6 dB row, but below 5% do on the middle
    // row (30 + 350), which is 0 dB.
    EXPECT_GT (CurvePixels::shareOfColumnsWithColour (image, 70, 950, y, leftGraphColour, backgroundColour), 0.95);
    EXPECT_LT (CurvePixels::shareOfColumnsWithColour (image, 70, 950, 30 + 350, leftGraphColour, backgroundColour), 0.05);

    // Detaches the fixture-owned view from the stack component before the test ends.
    content.removeChildComponent (view.get());
}
