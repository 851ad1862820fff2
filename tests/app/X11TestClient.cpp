/*
 * Opens one Xlib connection and uses it to act like a window manager toward the program under
 * test. It finds mapped windows by UTF-8 title with a depth-first walk from the root, waits until
 * a window's id and size stop changing, and sends the WM_DELETE_WINDOW message of a close button.
 * It also moves the pointer or the keyboard focus. Every method uses the display opened in the
 * constructor, and most return at once when it is null.
 */
#include "tests/app/X11TestClient.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <functional>
#include <thread>

X11TestClient::X11TestClient()
{
    display = XOpenDisplay (nullptr);

    // Without a window manager nobody has created these atoms yet, and programs that look them
    // up only if they exist would then not recognise the close request: make them exist before
    // the program under test starts.
    if (display != nullptr)
    {
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        // The flush sends the intern requests now instead of leaving them in Xlib's output buffer.
        XFlush (display);
    }
}
X11TestClient::~X11TestClient() { if (display != nullptr) XCloseDisplay (display); }

std::string X11TestClient::titleOf (unsigned long window)
{
    // JUCE writes the title as UTF-8 text, which XFetchName does not return.
    XTextProperty property {};
    std::string result;

    if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
    {
        char** list = nullptr;
        int count = 0;
        // A non-negative result means Success or a count of characters that could not be
        // converted, and a list comes back in both cases; only its first string is kept.
        if (Xutf8TextPropertyToTextList (display, &property, &list, &count) >= Success && count > 0 && list != nullptr)
            result = list[0];
        if (list != nullptr)
            XFreeStringList (list);
        // The value was allocated by Xlib and is freed whether or not the conversion worked.
        XFree (property.value);
    }

    return result;
}

std::optional<X11TestClient::Window> X11TestClient::findWindow (const std::string& title)
{
    if (display == nullptr)
        return {};

    std::optional<Window> found;

    // Wrapping the lambda in std::function lets it recurse. The first match in depth-first order
    // wins, and every later visit returns at once.
    std::function<void (::Window)> visit = [&] (::Window w)
    {
        if (found)
            return;

        auto name = titleOf (w);
        XWindowAttributes attributes;
        if (name == title && XGetWindowAttributes (display, w, &attributes) != 0
            && attributes.map_state == IsViewable)
        {
            int x = 0, y = 0;
            ::Window child;
            // The size comes from the attributes, but the position is translated to root
            // coordinates, since a reparented window's own origin is relative to its frame.
            XTranslateCoordinates (display, w, DefaultRootWindow (display), 0, 0, &x, &y, &child);
            found = Window { w, name, x, y, attributes.width, attributes.height };
        }

        ::Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, w, &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count; ++i)
                visit (children[i]);
            if (children != nullptr)
                XFree (children);
        }
    };

    visit (DefaultRootWindow (display));
    return found;
}

std::optional<X11TestClient::Window> X11TestClient::waitForWindow (const std::string& title, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    // A window may be mapped before it takes its final size: wait until it has kept its
    // geometry for half a second.
    std::optional<Window> last;
    int stableFor = 0;

    while (std::chrono::steady_clock::now() < end)
    {
        auto w = findWindow (title);

        // A poll counts only when the same id comes back with the same width and height as the
        // previous poll; position is not compared.
        if (w && last && w->id == last->id && w->width == last->width && w->height == last->height)
        {
            // Six polls in a row showing the same window (five matches at 100 ms each) return it;
            // a change or a missing window resets the count.
            if ((stableFor += 100) >= 500)
                return w;
        }
        else
        {
            stableFor = 0;
        }

        last = w;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    // If the geometry never settles before the deadline, no window is returned, even if one
    // exists.
    return {};
}

void X11TestClient::requestClose (const Window& window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask delivers the message only to the client that created the window, which
    // is how a window manager's close request arrives.
    XSendEvent (display, window.id, False, NoEventMask, &event);
    XFlush (display);
}

void X11TestClient::parkPointer()
{
    if (display == nullptr)
        return;

    // With no source window and the root as destination, the pointer moves to the root's (0, 0);
    // XSync waits until the server has done it.
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, 0, 0);
    XSync (display, False);
}

void X11TestClient::warpPointer (int x, int y)
{
    if (display == nullptr)
        return;

    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, x, y);
    XSync (display, False);
}

void X11TestClient::parkPointerBottomRight()
{
    if (display == nullptr)
        return;

    const int screen = DefaultScreen (display);
    // The last pixel is one less than the size, so on a 1920×1080 screen the pointer goes to
    // (1919, 1079).
    warpPointer (DisplayWidth (display, screen) - 1, DisplayHeight (display, screen) - 1);
}

void X11TestClient::setInputFocus (unsigned long window)
{
    if (display == nullptr)
        return;

    // RevertToParent hands the focus to the window's parent if the window later becomes
    // unviewable.
    XSetInputFocus (display, (::Window) window, RevertToParent, CurrentTime);
    XSync (display, False);
}
