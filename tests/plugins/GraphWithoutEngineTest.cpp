// A view whose engines all go keeps drawing safely: in the real window with OpenGL on, emptying
// the slots takes the graph's GL surface away cleanly (the X server no longer lists its window
// under ours), and expose events, a resize and a new load afterwards leave the program whole.
#include "tests/plugins/SeparateProcessTestSupport.h"
#include "render/OpenGLGraph.h"
#include "views/LinearAnalysisComponent.h"

#include <X11/Xlib.h>

using namespace PluginTestSupport;
using namespace SeparateProcessTestSupport;

namespace
{
    juce::PluginDescription gain()
    {
        return ladspa (juce::File (KLANQUIST_REFERENCE_LADSPA_FILE), 1, "Klanquist Reference Gain");
    }

    /** The X server's view of a window: how many windows it holds, as another client sees it. */
    struct XServer
    {
        XServer()  { display = XOpenDisplay (nullptr); }
        ~XServer() { if (display != nullptr) XCloseDisplay (display); }

        int numChildren (::Window window)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return -1;
            if (children != nullptr)
                XFree (children);
            return (int) count;
        }

        /** Maps a window of our own over the area, then takes it away and raises nothing:
            the server sends the windows below it expose events for the uncovered area. */
        void coverAndUncover (juce::Rectangle<int> area)
        {
            XSetWindowAttributes attributes {};
            attributes.override_redirect = True;
            attributes.background_pixel = BlackPixel (display, DefaultScreen (display));
            auto w = XCreateWindow (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                    (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), 0,
                                    CopyFromParent, InputOutput, static_cast<Visual*> (nullptr),
                                    CWOverrideRedirect | CWBackPixel, &attributes);
            XMapRaised (display, w);
            XSync (display, False);
            XUnmapWindow (display, w);
            XSync (display, False);
            XMapRaised (display, w);
            XSync (display, False);
            XDestroyWindow (display, w);
            XSync (display, False);
        }

        ::Display* display = nullptr;
    };
}

class GraphWithoutEngineTest : public SeparateProcessSlotsTest,
                               public ::testing::WithParamInterface<bool>
{
};

TEST_P (GraphWithoutEngineTest, EmptyingTheSlotsRemovesTheGLSurfaceAndExposeEventsAreHarmless)
{
    start (GetParam());
    XServer server;
    ASSERT_NE (server.display, nullptr);

    auto& view = *main().linearAnalysis;
    ASSERT_TRUE (view.isShowing());
    ASSERT_TRUE (main().useOpenGL);

    auto* peer = main().getPeer();
    ASSERT_NE (peer, nullptr);
    const auto topWindow = (::Window) peer->getNativeHandle();
    const int windowsWithoutGraph = server.numChildren (topWindow);
    ASSERT_GE (windowsWithoutGraph, 0);

    const auto screenArea = main().getScreenBounds();

    for (int round = 0; round < 2; ++round)
    {
        ASSERT_NE (loadAndWait (gain(), 1), nullptr) << "round " << round;
        ASSERT_TRUE (keepsMeasuring (main().thread1));

        // The graph draws with OpenGL into a window of its own under ours.
        const auto frames = view.openGLGraph->getNumRenderedFrames();
        ASSERT_TRUE (pollUntilPumping ([&] { return view.openGLGraph->getNumRenderedFrames() > frames; }, 60000));
        ASSERT_TRUE (view.openGLGraph->isUsingOpenGL());
        ASSERT_TRUE (pollUntilPumping ([&] { return server.numChildren (topWindow) == windowsWithoutGraph + 1; }, 20000))
            << server.numChildren (topWindow);

        // With no engine left, the graph and its GL window are gone from the window.
        main().unloadPlugin (1);
        ASSERT_EQ (main().plugin1, nullptr);
        EXPECT_EQ (view.openGLGraph->getParentComponent(), nullptr);
        EXPECT_TRUE (pollUntilPumping ([&] { return server.numChildren (topWindow) == windowsWithoutGraph; }, 20000))
            << "the GL window of the detached graph is still there: " << server.numChildren (topWindow)
            << " windows under ours, " << windowsWithoutGraph << " before the load";

        // Expose events over the whole window and a resize: the program paints on.
        for (int i = 0; i < 3; ++i)
        {
            server.coverAndUncover (screenArea);
            pumpMessages (20);
        }

        ui->window->setSize (ui->window->getWidth() - 40, ui->window->getHeight() - 30);
        pumpMessages (20);
        server.coverAndUncover (screenArea);
        ui->window->setSize (ui->window->getWidth() + 40, ui->window->getHeight() + 30);

        bool answered = false;
        juce::MessageManager::callAsync ([&answered] { answered = true; });
        ASSERT_TRUE (pollUntilPumping ([&] { return answered; }, 20000));
    }

    // A last load after it all: the graph comes back and draws.
    ASSERT_NE (loadAndWait (gain(), 1), nullptr);
    const auto frames = view.openGLGraph->getNumRenderedFrames();
    EXPECT_TRUE (pollUntilPumping ([&] { return view.openGLGraph->getNumRenderedFrames() > frames; }, 60000));
    EXPECT_EQ (view.openGLGraph->getParentComponent(), &view);
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
}

namespace
{
    std::string modeName (const ::testing::TestParamInfo<bool>& mode)
    {
        return mode.param ? "SeparateProcess" : "InProcess";
    }
}

INSTANTIATE_TEST_SUITE_P (InProcessAndSeparate, GraphWithoutEngineTest, ::testing::Values (false, true), modeName);
