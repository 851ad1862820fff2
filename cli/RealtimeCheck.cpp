/*
 * Turns one slot's figures, a JSON object, into failure lines. Each count above callsTolerance and
 * any denormal slowdown above denormalTolerance gives a line; counts with a kind also list the
 * functions of that kind seen.
 */
#include "cli/RealtimeCheck.h"

namespace
{
    /** The functions of one kind in functionsSeen, "pthread_mutex_lock x1 (plugin)". */
    juce::String functionsOfKind (const juce::var& slot, const juce::String& kind)
    {
        juce::StringArray names;

        if (const auto* functions = slot["functionsSeen"].getArray())
            for (const auto& seen : *functions)
                if (seen["kind"].toString() == kind)
                    names.add (seen["name"].toString() + " x" + seen["perBlock"].toString() + " (" + seen["by"].toString() + ")");

        // The leading colon lets the caller append the list straight after the figure, or nothing
        // when no function matched.
        return names.isEmpty() ? juce::String() : ": " + names.joinIntoString (", ");
    }

    bool isNumber (const juce::var& value)
    {
        return value.isInt() || value.isInt64() || value.isDouble();
    }
}

juce::StringArray RealtimeCheck::findFailures (const juce::var& slot) const
{
    juce::StringArray failures;

    struct Count { const char* figure; const char* kind; };
    // Entries with a null kind are reported as the bare figure, without a function list.
    static constexpr Count counts[] =
    {
        { "allocationsPerBlock", "allocation" },
        { "locksPerBlock", "lock" },
        { "systemCallsPerBlock", "systemCall" },
        { "contextSwitchesPerBlock", nullptr },
        { "pageFaultsPerBlock", nullptr },
        { "threadsCreated", "threadCreation" },
    };

    for (const auto& count : counts)
    {
        const auto value = slot[count.figure];

        // A figure that is missing or not a number is skipped, not failed. With callsTolerance 0,
        // locksPerBlock 1 gives "locksPerBlock 1: pthread_mutex_lock x1 (plugin)".
        if (isNumber (value) && (double) value > callsTolerance)
            failures.add (juce::String (count.figure) + " " + value.toString()
                          + (count.kind != nullptr ? functionsOfKind (slot, count.kind) : juce::String()));
    }

    const auto slowdown = slot["denormalSlowdown"];

    // The slowdown is shown with one decimal, followed by the tolerance it exceeded.
    if (isNumber (slowdown) && (double) slowdown > denormalTolerance)
        failures.add ("denormalSlowdown " + juce::String ((double) slowdown, 1) + " (above "
                      + juce::String (denormalTolerance) + ")");

    return failures;
}
