#pragma once

// Helpers of the tests that drive a real window of their own process: components and windows
// found by type and test, buttons by their label, clicks posted as the window system delivers
// them or made with the real pointer of the test's X server, and the keyboard focus given to a
// window as a window manager would. Every wait polls with a deadline while the message loop runs.
#include <juce_gui_basics/juce_gui_basics.h>
#include "tests/app/X11TestClient.h"
#include "tests/support/PollUntil.h"
#include "tests/views/PostedMouse.h"

#include <functional>

namespace WindowTest
{
    /** The first component below `parent` (depth first) of this type for which `matches` holds. */
    template <typename Type>
    Type* findChild (juce::Component& parent, const std::function<bool (Type&)>& matches)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && matches (*typed))
                return typed;

            if (auto* found = findChild<Type> (*child, matches))
                return found;
        }

        return nullptr;
    }

    /** The first top-level window of this type for which `matches` holds. */
    template <typename Type>
    Type* findWindow (const std::function<bool (Type&)>& matches)
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<Type*> (juce::TopLevelWindow::getTopLevelWindow (i)); window != nullptr && matches (*window))
                return window;

        return nullptr;
    }

    /** A button on the screen below `parent` whose text is one of these. */
    inline juce::Button* buttonLabelled (juce::Component& parent, const juce::StringArray& texts)
    {
        return findChild<juce::Button> (parent, [&] (juce::Button& b) { return texts.contains (b.getButtonText()) && b.isShowing(); });
    }

    /** A left click as the window system delivers it: press and release posted at the centre. */
    inline bool click (juce::Component& component)
    {
        const auto centre = component.getLocalBounds().getCentre();
        return PostedMouse::post (component, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
            && PostedMouse::post (component, centre);
    }

    /** Moves the real pointer of the test's X server to a point of the screen. */
    inline bool warpRealPointer (juce::Point<int> screen)
    {
        X11TestClient x11;

        if (! x11.isConnected())
            return false;

        x11.warpPointer (screen.x, screen.y);
        return true;
    }

    /** Puts the real pointer in the screen's bottom-right corner, away from the test window: a
        window that appears under it gets the pointer's own enter and move events, which would
        lead the mouse instead of the posted events. */
    inline bool parkRealPointer()
    {
        X11TestClient x11;

        if (! x11.isConnected())
            return false;

        x11.parkPointerBottomRight();
        return true;
    }

    /** A left click at the middle of a component, as a user makes it: the real pointer moved
        there (a button asks the window system where the pointer is while it is held, when it
        gains the keyboard focus for one), the press and release posted to its window once JUCE
        sees the pointer over it, then the pointer parked away from the window again. */
    inline bool clickWithRealPointer (juce::Component& c)
    {
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const auto centre = c.getLocalBounds().getCentre();

        if (! warpRealPointer (c.localPointToGlobal (centre))
             || ! TestPolling::pollUntilPumping ([&] { return mouse.getComponentUnderMouse() == &c; }, 20000, 5))
            return false;

        const bool clicked = click (c);
        parkRealPointer();
        return clicked;
    }

    /** Brings a window to the front with the keyboard focus on `focus`, the focus set on the
        window itself as a window manager would after a click (a bare X server gives it to
        whatever window is under the pointer). True once the process is in the foreground and
        `alsoUntil` (if given) holds, within a minute. */
    inline bool activateWindow (juce::Component& window, juce::Component& focus, const std::function<bool()>& alsoUntil = {})
    {
        window.toFront (true);
        focus.grabKeyboardFocus();

        X11TestClient x11;
        if (x11.isConnected() && window.getPeer() != nullptr)
            x11.setInputFocus ((unsigned long) (juce::pointer_sized_int) window.getPeer()->getNativeHandle());

        return TestPolling::pollUntilPumping ([&]
        {
            return juce::Process::isForegroundProcess() && (! alsoUntil || alsoUntil());
        }, 60000);
    }
}
