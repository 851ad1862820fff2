/*
 * Converts a block's sample count to real-time milliseconds and chooses the sleep after each block
 * from the speed setting and the time the block took.
 */
#include "engine/BlockPacing.h"

#include <time.h>

float BlockPacing::blockDurationMs (int blockSize, float sampleRate) noexcept
{
    return (float) blockSize / sampleRate * 1000.0f;
}

int BlockPacing::sleepAfterBlock (int speed, double elapsedMs, float targetMs) noexcept
{
    if (elapsedMs > targetMs)
        return 1;

    const double spare = targetMs - elapsedMs;

    switch (speed)
    {
        case 1:  return (int) spare;
        // For example, with a 100 ms target and 60 ms elapsed, 40 ms are spare, so speed 2 sleeps
        // 10 ms.
        case 2:  return (int) (spare * 0.25);
        case 3:  return (int) (spare * 0.1);
        default: return 1;
    }
}

void BlockPacing::sleep (int ms) noexcept
{
    if (ms <= 0)
        return;

    timespec duration;
    duration.tv_sec = ms / 1000;
    duration.tv_nsec = (long) (ms % 1000) * 1000000L;
    nanosleep (&duration, nullptr);
}
