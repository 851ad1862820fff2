#pragma once

#include <optional>
#include <string>

/** A small X11 client for driving the real program in tests: finds top-level windows by title,
    reads their geometry and asks them to close the way a window manager would. */
class X11TestClient
{
public:
    /** Connects to $DISPLAY. Create it before starting the program under test. */
    X11TestClient();
    ~X11TestClient();

    bool isConnected() const noexcept { return display != nullptr; }

    struct Window { unsigned long id; std::string title; int x, y, width, height; };

    /** The first viewable window whose title is exactly this, if any. */
    std::optional<Window> findWindow (const std::string& title);

    /** Polls for the window for up to timeoutMs. */
    std::optional<Window> waitForWindow (const std::string& title, int timeoutMs);

    /** Gives a window the keyboard focus, as a window manager does after a click (the focus
        then stays there instead of following the pointer). */
    void setInputFocus (unsigned long window);

    /** Moves the pointer to the screen's top-left corner, off every window under test, so
        that no mouse readout or hover state shows in a screenshot. */
    void parkPointer();

    /** Moves the pointer to a point of the screen. */
    void warpPointer (int x, int y);

    /** Moves the pointer to the screen's bottom-right corner, away from test windows placed near
        the top left. */
    void parkPointerBottomRight();

    /** Sends WM_DELETE_WINDOW, as a close button in the title bar does. */
    void requestClose (const Window& window);

private:
    std::string titleOf (unsigned long window);

    struct _XDisplay* display = nullptr;
};
