// The graph draws only when something it shows changed: a still window renders no GL frame and
// takes no background snapshot however long it stands, a published block gives exactly one
// frame, a change of the painting behind the graph one snapshot and one frame. Real window,
// OpenGL on; waits count the pacer's own ticks, never the clock.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "render/OpenGLGraph.h"
#include "tests/support/PollUntil.h"

#include <atomic>

namespace
{
    /** What a view hands the graph, with no engine: one stored curve, a stamp the test moves
        as an engine's published block would. */
    struct StillSource : public CurveSource
    {
        StillSource()   { stored.push_back ({ { -1.0f, -0.5f }, { 0.0f, 0.5f }, { 1.0f, -0.5f } }); }

        bool hasLiveSource (int) const override                        { return false; }
        const Curves* computeCurvesOf (int, int& numCurves) override   { numCurves = 0; return nullptr; }
        const Curves& getStoredCurves() const override                 { return stored; }
        juce::Colour getStoredCurveColour (int) const override         { return juce::Colours::red; }
        juce::CriticalSection& getCurveLock() override                 { return lock; }
        juce::Rectangle<int> getGraphArea() const override             { return area; }
        juce::AffineTransform getZoomTransform() const override        { return {}; }
        juce::Rectangle<float> getSelection() const override           { return {}; }
        int getAnalysisMode() const override                           { return 0; }
        bool isSourceShown (int) const override                        { return true; }
        bool isShowingDifference() const override                      { return false; }
        juce::uint64 getContentStamp() const override                  { return stamp.load(); }

        Curves stored;
        juce::CriticalSection lock;
        juce::Rectangle<int> area { 0, 0, 300, 200 };
        std::atomic<juce::uint64> stamp { 1 };
    };

    /** The parent whose painting is the graph's background, as a view does it: a repaint that
        reaches the graph's place renews the background. */
    struct Parent : public juce::Component
    {
        explicit Parent (CurveSource& source) : graph (source)
        {
            setOpaque (true);
            addAndMakeVisible (graph);
            graph.setUseOpenGL (true);
            setSize (400, 300);
        }

        ~Parent() override  { graph.stopDrawing(); }

        void resized() override                    { graph.setBounds (50, 50, 300, 200); }
        void paint (juce::Graphics& g) override    { g.fillAll (colour); }

        void paintOverChildren (juce::Graphics& g) override
        {
            if (g.getClipBounds().intersects (graph.getBounds()))
                graph.backgroundChanged();

            // Painting means showing again (after a hidden tab or a minimised window).
            graph.wakePacer();
        }

        juce::Colour colour { juce::Colours::darkblue };
        OpenGLGraph graph;
    };

    class FramePacerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            window = std::make_unique<juce::DocumentWindow> ("pacer", juce::Colours::black, 0, true);
            window->setUsingNativeTitleBar (true);
            window->setContentNonOwned (&parent, true);
            window->setTopLeftPosition (20, 40);
            window->setVisible (true);

            // A window becoming active repaints itself (its painting may change with focus):
            // the still picture starts after that.
            window->toFront (true);
            TestPolling::pollUntilPumping ([this] { return window->isActiveWindow(); }, 5000);

            // The first frames: the background taken, the viewport met, all drawn.
            ASSERT_TRUE (TestPolling::pollUntilPumping ([this] { return graph().getNumRenderedFrames() > 0; }, 20000))
                << "no GL frame at all";
            ASSERT_TRUE (settle());
        }

        void TearDown() override
        {
            window->clearContentComponent();
            window.reset();
        }

        OpenGLGraph& graph()    { return parent.graph; }

        /** Waits until nothing is waiting to be drawn and the window's own start-up repaints
            (mapping, focus) are over: no frame and no snapshot for ten pacer ticks. */
        bool settle()
        {
            for (int attempt = 0; attempt < 100; ++attempt)
            {
                if (! TestPolling::pollUntilPumping ([this] { return graph().isSettled(); }, 20000))
                    return false;

                const int frames = graph().getNumRenderedFrames(), snapshots = graph().getNumSnapshots();

                if (! waitTicks (10))
                    return false;

                if (graph().isSettled() && frames == graph().getNumRenderedFrames() && snapshots == graph().getNumSnapshots())
                    return true;
            }

            return false;
        }

        /** Runs the message loop until the pacer has ticked n more times. */
        bool waitTicks (int n)
        {
            const int until = graph().getNumPacerTicks() + n;
            return TestPolling::pollUntilPumping ([&] { return graph().getNumPacerTicks() >= until; }, 60000, 5);
        }

        StillSource source;
        Parent parent { source };
        std::unique_ptr<juce::DocumentWindow> window;
    };
}

TEST_F (FramePacerTest, StillWindowRendersNoFrameAndTakesNoSnapshot)
{
    const int frames = graph().getNumRenderedFrames(), snapshots = graph().getNumSnapshots();

    // Three seconds of the pacer at its 30 ticks a second.
    ASSERT_TRUE (waitTicks (90));

    EXPECT_EQ (graph().getNumRenderedFrames(), frames);
    EXPECT_EQ (graph().getNumSnapshots(), snapshots);
    EXPECT_TRUE (graph().isPacing()) << "the pacer stopped while showing";
}

TEST_F (FramePacerTest, PublishedBlockGivesExactlyOneFrame)
{
    const int frames = graph().getNumRenderedFrames(), snapshots = graph().getNumSnapshots();

    ++source.stamp;
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return graph().getNumRenderedFrames() > frames; }, 20000));
    ASSERT_TRUE (settle());
    ASSERT_TRUE (waitTicks (30));

    EXPECT_EQ (graph().getNumRenderedFrames(), frames + 1);
    EXPECT_EQ (graph().getNumSnapshots(), snapshots) << "new curves need no new background";
}

TEST_F (FramePacerTest, ColourChangeBehindTheGraphIsDrawnAndThenTheGraphRests)
{
    const int frames = graph().getNumRenderedFrames(), snapshots = graph().getNumSnapshots();

    parent.colour = juce::Colours::darkgreen;
    parent.repaint();
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return graph().getNumRenderedFrames() > frames; }, 20000));
    ASSERT_TRUE (settle());

    // A snapshot of the new painting, and a frame to show it. (On a slow machine the window
    // system may ask for the window's painting again once or twice; how often is not ours.)
    EXPECT_GT (graph().getNumSnapshots(), snapshots);
    const auto snapshot = graph().getSnapshot();
    ASSERT_TRUE (snapshot.isValid());
    EXPECT_EQ (snapshot.getPixelAt (2, 2).getARGB(), juce::Colours::darkgreen.getARGB());

    // Then nothing more: the change does not keep the graph drawing.
    const int framesAfter = graph().getNumRenderedFrames(), snapshotsAfter = graph().getNumSnapshots();
    ASSERT_TRUE (waitTicks (30));
    EXPECT_EQ (graph().getNumRenderedFrames(), framesAfter);
    EXPECT_EQ (graph().getNumSnapshots(), snapshotsAfter);
}

TEST_F (FramePacerTest, HiddenGraphStopsItsPacerAndDrawsTheChangeWhenShownAgain)
{
    parent.setVisible (false);
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return ! graph().isPacing(); }, 20000)) << "a hidden graph keeps ticking";

    const int frames = graph().getNumRenderedFrames();
    ++source.stamp;
    parent.setVisible (true);

    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return graph().getNumRenderedFrames() > frames; }, 20000))
        << "the change made while hidden is not drawn";
    EXPECT_TRUE (graph().isPacing());
}
