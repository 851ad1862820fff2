// The sleep after each measurement block, by the speed setting.

#include <gtest/gtest.h>

#include "engine/BlockPacing.h"

TEST (BlockPacing, ABlockLastsItsSamplesInRealTime)
{
    // N / fs seconds: 16384 samples at 44.1 kHz are 371.52 ms, 65536 at 96 kHz 682.67 ms.
    EXPECT_NEAR (BlockPacing::blockDurationMs (16384, 44100.0f), 16384.0 / 44100.0 * 1000.0, 1.0e-3);
    EXPECT_NEAR (BlockPacing::blockDurationMs (65536, 96000.0f), 65536.0 / 96000.0 * 1000.0, 1.0e-3);
}

TEST (BlockPacing, RealtimeFillsTheBlockFasterSpeedsSleepAShareUltraAndOverrunsOneMillisecond)
{
    struct Case { int speed; double elapsed; float target; int sleep; };

    const Case cases[] {
        // Realtime: the whole spare time, truncated to whole milliseconds.
        { 1, 0.0,   371.5f, 371 },
        { 1, 100.0, 371.5f, 271 },
        // Faster and still faster: a quarter and a tenth of the spare time.
        { 2, 100.0, 371.5f, 67 },     // 271.5 / 4 = 67.875
        { 3, 100.0, 371.5f, 27 },     // 271.5 / 10 = 27.15
        { 2, 371.0, 371.5f, 0 },      // 0.125 ms: nothing left to sleep
        // Ultra: always 1 ms, however much time is left.
        { 4, 0.0,   371.5f, 1 },
        { 4, 371.0, 371.5f, 1 },
        // A block that overran its duration: 1 ms at every speed.
        { 1, 400.0, 371.5f, 1 },
        { 2, 400.0, 371.5f, 1 },
        { 3, 372.0, 371.5f, 1 },
        // Exactly on time is no overrun, and leaves nothing to sleep.
        { 1, 371.5, 371.5f, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BlockPacing::sleepAfterBlock (c.speed, c.elapsed, c.target), c.sleep)
            << "speed " << c.speed << ", " << c.elapsed << " of " << c.target << " ms";
}
