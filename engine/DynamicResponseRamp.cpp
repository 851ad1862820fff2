/*
 * Computes the stepped-level sine's ramp: how many level slots a range holds, which slot a level
 * lands in, and which level comes next.
 */
#include "engine/DynamicResponseRamp.h"

int DynamicResponseRamp::stepCount (float min, float max, float step) noexcept
{
    if (! (step > 0.0f) || ! (max >= min))
        return 1;

    return (int) ((max - min) / step) + 1;
}

int DynamicResponseRamp::slotForLevel (float level, float min, float step, int numSlots) noexcept
{
    if (! (level >= min) || ! (step > 0.0f))
        return -1;

    const int slot = (int) ((level - min) / step);
    return slot < numSlots ? slot : -1;
}

float DynamicResponseRamp::nextLevel (float level, float min, float max, float step) noexcept
{
    level += step;

    // For example, with min −10, max 0 and step 1, the level after 0 is −15.
    if (level > max + step * 0.5f)
        level = min + step * -5.0f;

    return level;
}
