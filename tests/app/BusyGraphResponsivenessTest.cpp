// The real program with two plug-ins drawing seconds of attack/release bursts: every click on
// a tab is answered and the File menu's Quit ends it. A frame that draws every sample of the
// bursts holds the message-manager lock (OpenGL) or the message thread (software) for so long
// that clicks, menus and the close request go unanswered; with native rendering, clicks that Xlib
// had read during a paint's round trip also waited in its queue until the next event came. Run
// with each renderer. Clicks and keys go through the X
// server's XTEST extension as a user's mouse sends them; what the window shows is read straight
// from the X server, which a busy program cannot hold back.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "tests/app/RunningProgram.h"
#include "tests/app/X11TestClient.h"
#include "tests/support/PollUntil.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <vector>

namespace
{
    // Windows come and go while the window tree is walked (the plug-ins' windows close): a
    // request naming one that has just gone is an X error to ignore, not the end of the test.
    int ignoreXError (Display*, XErrorEvent*)   { return 0; }

    /** A user's mouse, keyboard and eyes on the X server. */
    class ScreenUser
    {
    public:
        ScreenUser() : display (XOpenDisplay (nullptr)) {}
        ~ScreenUser()     { if (display != nullptr) XCloseDisplay (display); }

        bool canDrive()
        {
            int event = 0, error = 0, major = 0, minor = 0;
            return display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
        }

        void moveTo (juce::Point<int> p)
        {
            XTestFakeMotionEvent (display, DefaultScreen (display), p.x, p.y, CurrentTime);
            XFlush (display);
        }

        void click (juce::Point<int> p)
        {
            moveTo (p);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XFlush (display);
        }

        void pressKey (KeySym key)
        {
            const auto code = XKeysymToKeycode (display, key);
            XTestFakeKeyEvent (display, code, True, CurrentTime);
            XTestFakeKeyEvent (display, code, False, CurrentTime);
            XFlush (display);
        }

        /** The pixels of a rectangle of the screen, row by row (empty when it cannot be read). */
        std::vector<std::uint32_t> pixels (juce::Rectangle<int> area)
        {
            std::vector<std::uint32_t> result;
            auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                     (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);

            if (image == nullptr)
                return result;

            result.reserve ((size_t) area.getWidth() * (size_t) area.getHeight());

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    result.push_back ((std::uint32_t) XGetPixel (image, x, y) & 0xffffffu);

            XDestroyImage (image);
            return result;
        }

        /** Waits until the area looks different from `before` and stays so for two looks in a
            row: what it then shows. Empty when that did not happen within timeoutMs. */
        std::vector<std::uint32_t> waitForChange (juce::Rectangle<int> area, const std::vector<std::uint32_t>& before, int timeoutMs)
        {
            std::vector<std::uint32_t> last;
            const bool changed = TestPolling::pollUntil ([&]
            {
                auto now = pixels (area);
                const bool settled = now != before && now == last;
                last = std::move (now);
                return settled;
            }, timeoutMs, 50);

            return changed ? last : std::vector<std::uint32_t> {};
        }

        /** Waits until the area stops changing between two looks: what it then shows. */
        std::vector<std::uint32_t> waitUntilSteady (juce::Rectangle<int> area, int timeoutMs)
        {
            std::vector<std::uint32_t> last;
            TestPolling::pollUntil ([&]
            {
                auto now = pixels (area);
                const bool steady = ! now.empty() && now == last;
                last = std::move (now);
                return steady;
            }, timeoutMs, 50);

            return last;
        }

    private:
        Display* display;
    };

    bool near (std::uint32_t rgb, std::uint32_t other)
    {
        auto channel = [] (std::uint32_t c, int shift) { return (int) ((c >> shift) & 0xffu); };
        int distance = 0;

        for (int shift : { 0, 8, 16 })
            distance += std::abs (channel (rgb, shift) - channel (other, shift));

        return distance <= 90;
    }

    /** Run once with OpenGL rendering and once with the native (software) renderer. */
    class BusyGraphResponsiveness : public ::testing::TestWithParam<bool>
    {
    protected:
        void SetUp() override
        {
            XSetErrorHandler (ignoreXError);
            ASSERT_TRUE (x11.isConnected()) << "the GUI tests need an X server (run them through scripts/test.sh)";
            ASSERT_TRUE (user.canDrive()) << "the X server has no XTEST extension";
            home = juce::File::createTempFile ("klanquist-home");
            home.createDirectory();
        }

        void TearDown() override   { home.deleteRecursively(); }

        X11TestClient x11;
        ScreenUser user;
        juce::File home;
    };
}

TEST_P (BusyGraphResponsiveness, EveryTabClickIsAnsweredAndQuitEndsTheProgram)
{
    const auto settings = RunningProgram::settingsRestoringReferencePlugin (2, GetParam());
    ASSERT_TRUE (settings.isNotEmpty()) << "reference VST3 not found";
    const auto settingsFile = home.getChildFile ("QUIB/Klanquist.settings");
    settingsFile.getParentDirectory().createDirectory();
    settingsFile.replaceWithText (settings);

    RunningProgram program (juce::File (KLANQUIST_PROGRAM_PATH), home);
    ASSERT_GT (program.pid, 0);
    auto window = x11.waitForWindow ("Klanquist", 30000);
    ASSERT_TRUE (window.has_value()) << "no window titled Klanquist appeared";

    // Both plug-ins open their own windows; closed as a user would.
    for (const char* title : { "Klanquist Reference Gain Delay (#1)", "Klanquist Reference Gain Delay (#2)" })
    {
        auto pluginWindow = x11.waitForWindow (title, 30000);
        ASSERT_TRUE (pluginWindow.has_value()) << title << " did not appear";
        x11.requestClose (*pluginWindow);
    }

    ASSERT_TRUE (TestPolling::pollUntil ([&]
    {
        return ! x11.findWindow ("Klanquist Reference Gain Delay (#1)").has_value()
                && ! x11.findWindow ("Klanquist Reference Gain Delay (#2)").has_value();
    }, 30000));

    // Content 1000 × 750 at the bottom of the window, under the menu bar: the strip of load
    // buttons (30), the tab bar (30), then the view, whose graph area is (60, 50, 900, 600) and
    // whose mode switch lies at (900, 5, 40, 18).
    const juce::Point<int> content (window->x, window->y + window->height - 750);
    const auto menuBarHeight = window->height - 750;
    const juce::Rectangle<int> tabBar (content.x, content.y + 30, 640, 30);
    // The tab buttons are as wide as their names: Dynamics spans x 449 … 523, Performance 525 … 620.
    const auto dynamicsTab = content + juce::Point<int> (486, 45);
    const auto performanceTab = content + juce::Point<int> (572, 45);
    const auto modeSwitch = content + juce::Point<int> (920, 60 + 14);
    const juce::Rectangle<int> switchRow (content.x + 500, content.y + 60, 500, 50);
    const juce::Rectangle<int> graph (content.x + 60, content.y + 60 + 50, 900, 600);

    // The Dynamics tab, as the tab bar shows it selected (the pointer over it both times).
    user.moveTo (dynamicsTab);
    const auto beforeDynamics = user.waitUntilSteady (tabBar, 30000);
    user.click (dynamicsTab);
    const auto dynamicsShown = user.waitForChange (tabBar, beforeDynamics, 60000);
    ASSERT_FALSE (dynamicsShown.empty()) << "the Dynamics tab did not open";

    // Att/Rel: the row of controls changes to the bursts' durations and levels.
    const auto rampRow = user.waitUntilSteady (switchRow, 30000);
    user.click (modeSwitch);
    ASSERT_FALSE (user.waitForChange (switchRow, rampRow, 60000).empty()) << "the Att/Rel switch was not answered";

    // The bursts on screen: the 1 kHz sine of the loud burst fills its columns from top to
    // bottom. From here on every frame draws all of the engines' samples.
    const std::uint32_t curveColours[] = { 0xadd8e6, 0xee82ee, 0x4848ff, 0xff4848 };
    int columnsWithBursts = 0;

    TestPolling::pollUntil ([&]
    {
        const auto shown = user.pixels (graph);
        columnsWithBursts = 0;

        for (int x = 0; x < graph.getWidth() && ! shown.empty(); ++x)
        {
            int curvePixels = 0;

            for (int y = 0; y < graph.getHeight(); ++y)
                for (auto colour : curveColours)
                    if (near (shown[(size_t) (y * graph.getWidth() + x)], colour))
                        ++curvePixels;

            if (curvePixels > graph.getHeight() / 4)
                ++columnsWithBursts;
        }

        return columnsWithBursts > graph.getWidth() / 4;
    }, 120000, 200);

    ASSERT_GT (columnsWithBursts, graph.getWidth() / 4) << "the bursts never showed";

    // Twenty clicks between the Performance and the Dynamics tab, each answered.
    user.moveTo (performanceTab);
    const auto beforePerformance = user.waitUntilSteady (tabBar, 60000);
    user.click (performanceTab);
    const auto performanceShown = user.waitForChange (tabBar, beforePerformance, 60000);
    ASSERT_FALSE (performanceShown.empty()) << "click 1 (Performance) was not answered";

    for (int click = 2; click <= 20; ++click)
    {
        const bool toDynamics = click % 2 == 0;
        const auto& expected = toDynamics ? dynamicsShown : performanceShown;
        user.click (toDynamics ? dynamicsTab : performanceTab);

        ASSERT_TRUE (TestPolling::pollUntil ([&] { return user.pixels (tabBar) == expected; }, 60000, 20))
            << "click " << click << " (" << (toDynamics ? "Dynamics" : "Performance") << ") was not answered";
    }

    // File → Quit, through the real menu: opened with a click, its last item chosen with keys.
    user.click ({ window->x + 20, window->y + menuBarHeight / 2 });
    const juce::Rectangle<int> belowFile (window->x, window->y + menuBarHeight, 200, 150);
    const auto beforeMenu = user.pixels (belowFile);
    ASSERT_TRUE (TestPolling::pollUntil ([&] { return user.pixels (belowFile) != beforeMenu; }, 60000, 20))
        << "the File menu did not open";

    user.pressKey (XK_Up);
    user.pressKey (XK_Return);
    EXPECT_EQ (program.waitForExit (60000), 0) << "File → Quit did not end the program";
}

// (Xlib defines Bool as a macro, hence the values spelled out.)
INSTANTIATE_TEST_SUITE_P (Renderers, BusyGraphResponsiveness, ::testing::Values (true, false),
                          [] (const ::testing::TestParamInfo<bool>& renderer) { return renderer.param ? "OpenGL" : "Native"; });
