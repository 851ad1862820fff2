#pragma once

// Mouse events handed to a window the way the window system's events are: posted to the message
// loop and given to the window's peer, from where JUCE finds the component under the mouse and
// tells it and its mouse listeners, as it does for a real mouse.
#include <juce_gui_basics/juce_gui_basics.h>
#include "tests/support/PollUntil.h"

#include <atomic>
#include <memory>

namespace PostedMouse
{
    /** Posts a mouse event at a point of a component (with these buttons held, none for a move)
        and runs the message loop until it has been dispatched. False when the component has no
        window or the event was not dispatched in time. */
    inline bool post (juce::Component& component, juce::Point<int> local, juce::ModifierKeys buttons = {})
    {
        if (component.getPeer() == nullptr)
            return false;

        auto dispatched = std::make_shared<std::atomic<bool>> (false);
        juce::Component::SafePointer<juce::Component> target (&component);

        juce::MessageManager::callAsync ([target, local, buttons, dispatched]
        {
            if (target != nullptr)
            {
                if (auto* peer = target->getPeer())
                {
                    // The window system sets the held buttons before it hands the event on.
                    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons()
                                                                                                .withFlags (buttons.getRawFlags());
                    const auto inPeer = peer->getComponent().getLocalPoint (target.getComponent(), local).toFloat();
                    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys::currentModifiers,
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis());
                }
            }

            *dispatched = true;
        });

        return TestPolling::pollUntilPumping ([dispatched] { return dispatched->load(); }, 10000, 5);
    }

    /** Moves the mouse to a point of a component. */
    inline bool moveTo (juce::Component& component, juce::Point<int> local)
    {
        return post (component, local);
    }

    /** A drag with the left button from one point to another through a point between them. */
    inline bool drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to)
    {
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

        return post (component, from)
            && post (component, from, left)
            && post (component, (from + to) / 2, left)
            && post (component, to, left)
            && post (component, to);
    }
}
