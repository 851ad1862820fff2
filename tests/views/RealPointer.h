#pragma once

// The X server's real pointer, moved and pressed with xdotool as a user's hand would: the
// window gets the same motion and button events a mouse gives it.
#include <juce_gui_basics/juce_gui_basics.h>

namespace RealPointer
{
    /** Runs xdotool with these arguments and waits for it; true when it succeeded. */
    inline bool xdotool (const juce::StringArray& args)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (args);
        juce::ChildProcess process;

        if (! process.start (command, 0))
            return false;

        process.waitForProcessToFinish (10000);
        return process.getExitCode() == 0;
    }

    /** Moves the pointer to a point of a component on screen (returns once the server moved it). */
    inline bool moveTo (juce::Component& c, juce::Point<int> local)
    {
        const auto p = c.localPointToGlobal (local);
        return xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) });
    }

    /** Presses (true) or releases (false) the left button where the pointer is. */
    inline bool leftButton (bool down)
    {
        return xdotool ({ down ? "mousedown" : "mouseup", "1" });
    }
}
