#pragma once

#include <juce_core/juce_core.h>

/**
    --check-realtime: what of a realtime analysis's figures (the JSON summary of one slot) a
    real-time host cannot accept. Any allocation, lock, system call, context switch or page
    fault per block, or thread created, above `callsTolerance`, and a denormal slowdown (flags
    cleared) above `denormalTolerance`, each gives a line naming the figure, its value and the
    functions seen of its kind. A figure that is null or "unavailable" is not a failure; it
    gives no line.
*/
struct RealtimeCheck
{
    double callsTolerance = 0.0;
    double denormalTolerance = 3.0;

    /** The failures of one slot's summary, one line each; empty when it passes. */
    juce::StringArray findFailures (const juce::var& slot) const;
};
