// The linear view's latency note in a real window: a plug-in that hides its delay from the
// host (the unreported reference delay) gets "Latency: reported 0, measured 64 samples" below
// the plot, in whichever slot it sits; the reference delay that reports its 64 samples and
// the pass-through get none. The note is read from the view and from the screen.
#include <gtest/gtest.h>

#include "tests/views/CurvePixels.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/ViewWindowFixture.h"
#include "app/AppGlobals.h"
#include "app/MainContentComponent.h"
#include "context/UiContext.h"
#include "views/LinearAnalysisComponent.h"
#include "views/ViewFactory.h"

namespace
{
    using ViewWindow::screenshot;

    /** Runs the message loop until the condition holds or 30 s have passed. */
    bool runUntil (const std::function<bool()>& condition)
    {
        return TestPolling::pollUntilPumping (condition, 30000);
    }

    /** Pixels in the rectangle at least half-way from the background to the colour. */
    int pixelsOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += CurvePixels::coverage (image.getPixelAt (x, y), backgroundColour, colour) >= 0.5 ? 1 : 0;

        return count;
    }

    const juce::String unreportedNote = "Latency: reported 0, measured " + juce::String (KQ_DELAY_SAMPLES) + " samples";
}

TEST (LinearLatencyLabelTab, TheNoteShowsForTheDelayThatIsNotReportedOnly)
{
    struct Case { const char* name; const char* slot1; const char* slot2; const char* note1; const char* note2; };
    const Case cases[] = {
        { "unreported",            KQ_URI_DELAY_UNREPORTED, nullptr,                 "unreported", "" },
        { "reported",              KQ_URI_DELAY,            nullptr,                 "",           "" },
        { "pass-through",          KQ_URI_THRU,             nullptr,                 "",           "" },
        { "unreported-in-slot-2",  KQ_URI_DELAY,            KQ_URI_DELAY_UNREPORTED, "",           "unreported" },
    };

    const auto folder = juce::File (KLANQUIST_SCREENSHOT_DIR);
    folder.createDirectory();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bounds = ViewFactory::viewBoundsInContent (ViewFactory::defaultContentWidth, ViewFactory::defaultContentHeight);
        ViewInWindow<LinearAnalysisComponent> shown;
        shown.show ("Klanquist latency note", bounds.getWidth(), bounds.getHeight());
        auto& view = shown.view;
        auto& engines = shown.engines;
        const char* uris[] = { c.slot1, c.slot2 };

        for (int slot = 0; slot < 2; ++slot)
        {
            if (uris[slot] == nullptr)
                continue;

            engines.push_back (std::make_unique<ReferenceEngine> (uris[slot]));
            ASSERT_TRUE (engines.back()->isValid()) << engines.back()->error;
            ASSERT_TRUE (engines.back()->startFor (*view, slot + 1));
        }

        // A note is only as old as the block it was computed from: wait until the view has
        // looked at a block each engine published after it produced output.
        std::vector<juce::int64> published;

        for (auto& e : engines)
            published.push_back (e->engine->blocksProcessed.load());

        auto expected = [] (const char* note) { return juce::String (note) == "unreported" ? unreportedNote : juce::String(); };

        ASSERT_TRUE (runUntil ([&]
        {
            for (size_t i = 0; i < engines.size(); ++i)
                if (view->getLatencyBlockSeen ((int) i) <= published[i])
                    return false;

            return view->getLatencyNote (0) == expected (c.note1) && view->getLatencyNote (1) == expected (c.note2);
        })) << "notes: \"" << view->getLatencyNote (0) << "\", \"" << view->getLatencyNote (1) << "\"";

        EXPECT_TRUE (view->getLatencyNote (2).isEmpty()) << "no hardware path";

        // On screen: text below the plot where a note is, nothing there where none is. The
        // screen is read until the paint with the engines is there (the frequency labels
        // below the plot, in the grid's colour) and, where a note belongs, the note.
        const auto origin = view->getScreenPosition();
        const auto area = view->graphArea;
        const juce::Rectangle<int> labelRow (origin.x + area.getX(), origin.y + area.getBottom() + 4, area.getWidth(), 14);
        // The notes stand left of the acoustics row under the plot.
        const juce::Rectangle<int> noteRow (origin.x + area.getX(), origin.y + area.getBottom() + 24,
                                            view->groupDelayToggle.getX() - 40 - area.getX(), 16);
        const bool anyNote = expected (c.note1).isNotEmpty() || expected (c.note2).isNotEmpty();
        const auto shotFile = folder.getChildFile (juce::String ("linear-latency-") + c.name + ".png");
        juce::Image shot;

        runUntil ([&]
        {
            shot = screenshot (shotFile);
            return shot.isValid() && pixelsOf (shot, labelRow, gridColour) > 60 && (! anyNote || pixelsOf (shot, noteRow, textColour) > 60);
        });

        ASSERT_TRUE (shot.isValid()) << "ImageMagick's import took no screenshot";
        ASSERT_GT (pixelsOf (shot, labelRow, gridColour), 60) << "the view with its engines never reached the screen";

        if (anyNote)
            EXPECT_GT (pixelsOf (shot, noteRow, textColour), 60) << "the note is not on the screen";
        else
            EXPECT_EQ (pixelsOf (shot, noteRow, textColour), 0) << "a note where none belongs";

        // The first note's swatch has the colour of its slot's curve.
        if (expected (c.note1).isNotEmpty() || expected (c.note2).isNotEmpty())
        {
            const auto swatchColour = expected (c.note1).isNotEmpty() ? leftGraphColour : leftGraphColour2;
            const auto swatch = shot.getPixelAt (origin.x + area.getX() + 10, origin.y + area.getBottom() + 32);
            EXPECT_TRUE (CurvePixels::similar (swatch, swatchColour, 12))
                << swatch.toDisplayString (false) << " instead of " << swatchColour.toDisplayString (false);
        }

        shown.close();
    }
}

TEST (LinearLatencyLabelTab, TheMeasurersViewHasTheSizeOfTheViewInTheMainWindow)
{
    auto main = std::make_unique<MainContentComponent>();
    auto* view = main->linearAnalysis.get();
    ASSERT_NE (view, nullptr);

    const auto inMain = main->getLocalArea (view, view->getLocalBounds());
    EXPECT_EQ (inMain, ViewFactory::viewBoundsInContent (main->getWidth(), main->getHeight()))
        << inMain.toString() << " in a main window of " << main->getWidth() << " x " << main->getHeight();
}
