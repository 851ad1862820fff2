#pragma once

// Waiting for a condition in tests: checked again and again until it holds or a generous
// deadline passes, never a fixed sleep standing in for "long enough".
#include <juce_events/juce_events.h>
#include <functional>

namespace TestPolling
{
    namespace detail
    {
        template <typename Pause>
        bool pollUntil (const std::function<bool()>& condition, int timeoutMs, Pause&& pause)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

            while (! condition())
            {
                // One last look: the condition may have come true during the last pause.
                if (juce::Time::getMillisecondCounter() >= deadline)
                    return condition();

                pause();
            }

            return true;
        }
    }

    /** Checks the condition every intervalMs, sleeping in between, until it holds (true) or
        timeoutMs has passed (false). For threads that are not the message thread, or tests
        without a message loop. */
    inline bool pollUntil (const std::function<bool()>& condition, int timeoutMs, int intervalMs = 20)
    {
        return detail::pollUntil (condition, timeoutMs, [intervalMs] { juce::Thread::sleep (intervalMs); });
    }

    /** The same on the message thread: runs the message loop for intervalMs between checks,
        so that windows paint, timers fire and asynchronous calls arrive while it waits. */
    inline bool pollUntilPumping (const std::function<bool()>& condition, int timeoutMs, int intervalMs = 20)
    {
        return detail::pollUntil (condition, timeoutMs, [intervalMs]
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (intervalMs);
        });
    }
}
