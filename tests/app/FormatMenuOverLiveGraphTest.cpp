// The menu of a file holding several plug-ins, shown over a live OpenGL graph in a real window:
// the GL render thread takes the message-manager lock for every frame while the menu's modal
// loop runs, so the message thread must hold no curve lock there. The menu is the real
// PopupMenu, answered by keys posted to the main window as a user's keyboard would send them.
#include <gtest/gtest.h>
#include "tests/app/GuiTestSupport.h"
#include "tests/support/PollUntil.h"
#include "tests/views/WindowTestHelpers.h"
#include "app/MainContentComponent.h"
#include "plugins/PluginWindow.h"
#include "engine/AudioThread.h"
#include "render/OpenGLGraph.h"
#include "views/LinearAnalysisComponent.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "ReferencePluginPaths.h"
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
    /** Ends the process with a message when `armed` is not cleared in time: a deadlocked
        message thread could never report the failure itself. */
    class HangWatchdog
    {
    public:
        HangWatchdog (const char* what, int seconds)
            : worker ([this, what, seconds]
              {
                  std::unique_lock<std::mutex> lock (mutex);
                  if (! condition.wait_for (lock, std::chrono::seconds (seconds), [this] { return done; }))
                  {
                      std::fprintf (stderr, "HANG: %s did not finish within %d s (message thread blocked)\n", what, seconds);
                      std::fflush (stderr);
                      std::_Exit (3);
                  }
              })
        {
        }

        ~HangWatchdog()
        {
            {
                std::lock_guard<std::mutex> lock (mutex);
                done = true;
            }
            condition.notify_all();
            worker.join();
        }

    private:
        std::mutex mutex;
        std::condition_variable condition;
        bool done = false;
        std::thread worker;
    };

    /** Watches, from the message thread, for the plug-in menu to be on screen, then presses
        the given keys into the main window the way the window system delivers them. */
    class MenuAnswerer : private juce::Timer
    {
    public:
        MenuAnswerer (juce::Component& mainWindowContent, std::vector<juce::KeyPress> keysToPress)
            : content (mainWindowContent), keys (std::move (keysToPress))
        {
            startTimer (20);
        }

        std::atomic<bool> menuSeen { false }, keysSent { false };
        std::atomic<int> framesWhileMenuOpen { -1 };

    private:
        void timerCallback() override
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();

            if (modal == nullptr || modal == &content || ! modal->isShowing())
                return;

            if (! menuSeen.exchange (true))
            {
                // Let the render thread draw while the menu is open: with a curve lock held
                // across the menu, its first frame would never end.
                frameCountAtMenu = graphFrames();
                return;
            }

            if (graphFrames() < frameCountAtMenu + 1)
                return;

            framesWhileMenuOpen = graphFrames() - frameCountAtMenu;
            stopTimer();

            auto* peer = content.getPeer();
            for (auto& key : keys)
                if (peer != nullptr)
                    peer->handleKeyPress (key);

            keysSent = true;
        }

        int graphFrames() const
        {
            if (auto* main = dynamic_cast<MainContentComponent*> (&content))
                return main->linearAnalysis->openGLGraph->getNumRenderedFrames();
            return 0;
        }

        juce::Component& content;
        std::vector<juce::KeyPress> keys;
        int frameCountAtMenu = 0;
    };

    /** The Hammerstein reference: a curve that is not flat, so slot 2's flat 0 dB curve can't hide it. */
    juce::PluginDescription hammerstein (const juce::OwnedArray<juce::PluginDescription>& candidates)
    {
        for (auto* d : candidates)
            if (d->name.containsIgnoreCase ("hammerstein"))
                return *d;
        ADD_FAILURE() << "no Hammerstein plug-in in the reference LADSPA library";
        return *candidates[0];
    }

    bool imageHasColour (const juce::Image& image, juce::Colour colour)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                auto p = image.getPixelAt (x, y);
                if (p.getAlpha() > 200
                     && std::abs (p.getRed() - colour.getRed()) < 24
                     && std::abs (p.getGreen() - colour.getGreen()) < 24
                     && std::abs (p.getBlue() - colour.getBlue()) < 24)
                    return true;
            }
        return false;
    }
}

class FormatMenuOverLiveGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSettings (settingsXml ({ { "useOpenGL", "1" }, { "loadLastLoadedPlugin", "0" } }));
        main = std::make_unique<MainContentComponent>();

        window = std::make_unique<juce::DocumentWindow> ("Klanquist", backgroundColour, 0);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (main.get(), true);
        window->setTopLeftPosition (10, 10);
        window->setVisible (true);
        pumpMessages (200);
    }

    void TearDown() override
    {
        window.reset();
        main.reset();
        resetSettings();
    }

    /** As a user's click on "Load #2 (file)" would: the window active, the button focused.
        A popup menu closes itself as soon as no window of the program has the keyboard focus.
        A bare X server gives the focus to whatever window is under the pointer, and the menu
        opens under the pointer: the focus is set on the main window itself, as a window
        manager would after a click, so that it stays there while the menu is open. */
    void activateWindow()
    {
        ASSERT_TRUE (WindowTest::activateWindow (*window, main->loadButton2, []
        {
            return juce::Component::getCurrentlyFocusedComponent() != nullptr;
        })) << "the window never got the keyboard focus";
    }

    /** "Load #2 (file)" on the reference LADSPA library, the real menu answered with these keys.
        On a bare X server the menu may close by itself before the keys arrive (it closes when the
        program seems to lose the focus): then it is opened again, as a user would. */
    std::unique_ptr<MenuAnswerer> loadFromTheMenu (std::vector<juce::KeyPress> keys)
    {
        std::unique_ptr<MenuAnswerer> answerer;

        for (int attempt = 0; attempt < 10 && (answerer == nullptr || ! answerer->keysSent.load()); ++attempt)
        {
            activateWindow();
            answerer = std::make_unique<MenuAnswerer> (*main, keys);
            HangWatchdog watchdog ("the plug-in menu over a live graph", 120);
            main->loadPluginFile (juce::File (KLANQUIST_REFERENCE_LADSPA_FILE), 2);
        }

        return answerer;
    }

    std::unique_ptr<MainContentComponent> main;
    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F (FormatMenuOverLiveGraphTest, MenuAppearsAndAChoiceLoadsWhileCurvesAreDrawn)
{
    auto candidates = main->findPluginsInFile (KLANQUIST_REFERENCE_LADSPA_FILE);
    ASSERT_GT (candidates.size(), 2);

    // Slot 1 measured and drawn with OpenGL on the linear tab.
    auto first = hammerstein (candidates);
    main->loadPlugin (&first, 1, nullptr);
    main->pluginWindow1.reset();
    ASSERT_NE (main->thread1, nullptr);
    ASSERT_EQ (main->getCurrentView(), main->linearAnalysis.get());

    auto& graph = *main->linearAnalysis->openGLGraph;
    ASSERT_TRUE (graph.isUsingOpenGL());
    const int framesBefore = graph.getNumRenderedFrames();
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return graph.getNumRenderedFrames() > framesBefore + 3; }, 60000))
        << "the OpenGL graph never rendered";

    // "Load #2 (file)" on the LADSPA library: the real menu, answered with Down, Down, Return.
    auto answerer = loadFromTheMenu ({ juce::KeyPress (juce::KeyPress::downKey), juce::KeyPress (juce::KeyPress::downKey),
                                       juce::KeyPress (juce::KeyPress::returnKey) });

    EXPECT_TRUE (answerer->menuSeen.load()) << "the menu never appeared";
    ASSERT_TRUE (answerer->keysSent.load()) << "the menu never stayed open long enough to be answered";
    EXPECT_GE (answerer->framesWhileMenuOpen.load(), 1) << "the graph stopped drawing while the menu was open";
    ASSERT_NE (main->plugin2, nullptr);
    EXPECT_EQ (main->description2.name, candidates[1]->name);
    main->pluginWindow2.reset();

    // Both slots' curves are drawn afterwards.
    ASSERT_NE (main->thread2, nullptr);
    juce::Image frame;
    const bool both = TestPolling::pollUntilPumping ([&]
    {
        frame = graph.renderExportImage (5000);
        // Left and right curves of a slot coincide here: the right one, drawn last, shows.
        return frame.isValid() && imageHasColour (frame, rightGraphColour) && imageHasColour (frame, rightGraphColour2);
    }, 60000);
    EXPECT_TRUE (both) << "the curves of both slots were not drawn after the choice";

    if (! both && frame.isValid())
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("format-menu-frame.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (frame, out);
        ADD_FAILURE() << "frame written to " << file.getFullPathName();
    }
}

TEST_F (FormatMenuOverLiveGraphTest, EscapeDismissesTheMenuAndLeavesSlotTwoEmpty)
{
    auto candidates = main->findPluginsInFile (KLANQUIST_REFERENCE_LADSPA_FILE);
    ASSERT_GT (candidates.size(), 1);
    auto first = hammerstein (candidates);
    main->loadPlugin (&first, 1, nullptr);
    main->pluginWindow1.reset();

    auto& graph = *main->linearAnalysis->openGLGraph;
    const int framesBefore = graph.getNumRenderedFrames();
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return graph.getNumRenderedFrames() > framesBefore + 3; }, 60000));

    auto answerer = loadFromTheMenu ({ juce::KeyPress (juce::KeyPress::escapeKey) });

    EXPECT_TRUE (answerer->menuSeen.load());
    EXPECT_TRUE (answerer->keysSent.load());
    EXPECT_EQ (main->plugin2, nullptr);
    EXPECT_NE (main->plugin1, nullptr);
    EXPECT_TRUE (main->thread1->isThreadRunning());
}
