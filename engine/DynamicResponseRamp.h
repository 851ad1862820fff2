#pragma once

/**
    The level ramp of the stepped-level sine: from min to max in steps, then five silent
    steps below min before it starts again.
*/
struct DynamicResponseRamp
{
    /** Number of level slots: (int) ((max − min) / step) + 1, at least 1. */
    static int stepCount (float min, float max, float step) noexcept;

    /** The slot of a level: (int) ((level − min) / step), or −1 when the level lies below
        min or maps past the last of numSlots slots (possible when max − min is not a
        whole number of steps). Such a level is played but has no slot to be stored in. */
    static int slotForLevel (float level, float min, float step, int numSlots) noexcept;

    /** The level after this one: level + step, or min − 5 · step once it passes
        max + step / 2. */
    static float nextLevel (float level, float min, float max, float step) noexcept;
};
