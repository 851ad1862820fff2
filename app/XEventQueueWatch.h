#pragma once

#include <juce_events/juce_events.h>

/** Makes sure that X events already read from the server are dispatched.

    The message loop waits for the X connection's socket to become readable. When the program
    itself reads from the socket outside that wait (waiting for a shared-memory image to be
    drawn, or any request that needs a reply), Xlib moves every event that arrived with it into
    its own queue; the socket then looks idle and a click can sit in that queue until the next
    event happens to arrive. Under load, with a graph painted in software many times a second,
    whole clicks, menus and close requests were held back that way.

    On each tick (ten a second, fifty for a second after it found events) this looks into
    Xlib's queue without reading; when events wait there, it hands them to the message loop's
    own handler for the X connection, which takes them in order as if the socket had woken it. (Waking the loop through the socket does not work: the
    next round trip reads the wake-up into the queue as well.) It does nothing on other systems. */
class XEventQueueWatch : private juce::Timer
{
public:
    XEventQueueWatch();
    ~XEventQueueWatch() override;

    /** Times so far that events were found waiting in Xlib's queue (message thread). */
    int getNumWakeUps() const noexcept     { return wakeUps; }

private:
    void timerCallback() override;

    static constexpr int idleLooksPerSecond = 10, busyLooksPerSecond = 50;

    int wakeUps = 0;
    int busyTicksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XEventQueueWatch)
};
