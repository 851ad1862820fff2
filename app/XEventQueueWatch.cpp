#ifndef JUCE_GUI_BASICS_INCLUDE_XHEADERS
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include <juce_gui_basics/juce_gui_basics.h>
#include "app/XEventQueueWatch.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

XEventQueueWatch::XEventQueueWatch()
{
   #if JUCE_LINUX || JUCE_BSD
    // A held event waits at most one tick; looking into the queue costs no I/O, but every
    // tick wakes the message thread, so the watch looks often only while it finds events.
    startTimerHz (idleLooksPerSecond);
   #endif
}

XEventQueueWatch::~XEventQueueWatch()
{
    stopTimer();
}

void XEventQueueWatch::timerCallback()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    auto* display = windowSystem->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    int connection = -1;

    {
        const juce::XWindowSystemUtilities::ScopedXLock xLock;

        if (x->xEventsQueued (display, QueuedAlready) == 0)
        {
            if (busyTicksLeft > 0 && --busyTicksLeft == 0)
                startTimerHz (idleLooksPerSecond);

            return;
        }

        connection = x->xConnectionNumber (display);
    }

    // Events held once come in series (a click, its release, the menu it opens): look often
    // for the next second.
    if (busyTicksLeft == 0)
        startTimerHz (busyLooksPerSecond);

    busyTicksLeft = busyLooksPerSecond;

    // The loop's own handler for the connection takes every queued event, in order, as it
    // would have had the socket woken it. Posted, so that it runs as a message of its own and
    // not inside this timer's callback.
    ++wakeUps;
    juce::MessageManager::callAsync ([connection] { juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection); });
   #endif
}
