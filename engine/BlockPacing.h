#pragma once

/**
    How long the engine sleeps after a measurement block, by the speed setting: 1 (realtime)
    fills the block's real-time duration, 2 and 3 ("faster", "still faster") sleep a quarter
    and a tenth of the spare time, 4 (ultra) and a block that overran its duration sleep
    1 ms, just enough to let other threads in.
*/
struct BlockPacing
{
    /** The real-time duration of a block in milliseconds, computed in float. */
    static float blockDurationMs (int blockSize, float sampleRate) noexcept;

    /** Whole milliseconds to sleep after a block that took elapsedMs of the targetMs its
        samples last in real time. */
    static int sleepAfterBlock (int speed, double elapsedMs, float targetMs) noexcept;

    /** Sleeps ms whole milliseconds (nothing for ms ≤ 0). */
    static void sleep (int ms) noexcept;
};
