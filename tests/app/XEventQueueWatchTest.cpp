// Events that Xlib has already read from the server while the program waited for a reply reach
// the window, without anything else having to arrive on the connection first. The fixture puts a
// button press into exactly that place: a second client sends it, then a round trip on the
// program's own connection reads it into Xlib's queue, where the message loop's wait on the
// socket cannot see it.
#ifndef JUCE_GUI_BASICS_INCLUDE_XHEADERS
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "app/XEventQueueWatch.h"
#include "tests/support/PollUntil.h"

#include <atomic>

namespace
{
    struct PressCounter : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override   { ++presses; }
        std::atomic<int> presses { 0 };
    };

    /** Sends a press of the first button at (x, y) of the window from a connection of its own,
        and returns once the server has handled it. */
    bool pressFromAnotherClient (::Window window, int x, int y)
    {
        auto* other = XOpenDisplay (nullptr);

        if (other == nullptr)
            return false;

        XEvent event {};
        event.xbutton.type = ButtonPress;
        event.xbutton.display = other;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow (other);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        event.xbutton.time = CurrentTime;

        const bool sent = XSendEvent (other, window, True, ButtonPressMask, &event) != 0;
        XSync (other, False);
        XCloseDisplay (other);
        return sent;
    }
}

TEST (XEventQueueWatch, APressAlreadyReadIntoXlibsQueueIsDispatched)
{
    PressCounter target;
    target.setBounds (50, 50, 200, 150);
    target.addToDesktop (0);
    target.setVisible (true);

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr) << "the GUI tests need an X server (run them through scripts/test.sh)";
    ASSERT_NE (target.getPeer(), nullptr);
    const auto window = (::Window) (juce::pointer_sized_uint) target.getPeer()->getNativeHandle();

    // The window takes part in the loop before the fixture starts: mapped, painted, quiet.
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return target.isShowing(); }, 30000));
    TestPolling::pollUntilPumping ([&]
    {
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        return XPending (display) == 0;
    }, 30000);

    XEventQueueWatch watch;

    ASSERT_TRUE (pressFromAnotherClient (window, 20, 20));

    {
        // The round trip's reply comes after the press on the socket: Xlib reads both and keeps
        // the press in its queue.
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        XSync (display, False);
        ASSERT_GT (XEventsQueued (display, QueuedAlready), 0) << "the press did not arrive before the reply";
    }

    // (Any event arriving on the socket meanwhile would also wake the loop, so how the press
    // got out is not asserted; without the watch, and nothing else arriving, it stays.)
    EXPECT_TRUE (TestPolling::pollUntilPumping ([&] { return target.presses.load() > 0; }, 30000))
        << "the press stayed in Xlib's queue";
}
