/*
 * Checks computeStartSize against a table of display scale, main display size and expected start
 * size. The expected sizes are 1000×750 times the scale, shrunk by a common factor when the scaled
 * size exceeds the display.
 */
#include <gtest/gtest.h>
#include "app/StartSize.h"

struct StartSizeCase { double scale; int displayW, displayH; int w, h; };

class StartSize : public ::testing::TestWithParam<StartSizeCase> {};

TEST_P (StartSize, FitsTheMainDisplay)
{
    auto c = GetParam();
    auto size = computeStartSize (c.scale, { 0, 0, c.displayW, c.displayH });
    EXPECT_EQ (size.x, c.w);
    EXPECT_EQ (size.y, c.h);
}

// With scale 1.5, 1500×1125 fits inside 1600×1200, so it stays unshrunk.
INSTANTIATE_TEST_SUITE_P (Table, StartSize, ::testing::Values (
    StartSizeCase { 1.0, 1920, 1080, 1000, 750 },
    StartSizeCase { 1.0, 1280, 700, 840, 630 },     // 750/700 > 1: f = 0.9·700/750
    StartSizeCase { 1.5, 2560, 1440, 1500, 1125 },
    StartSizeCase { 1.5, 1600, 1200, 1500, 1125 },  // fits as it is
    StartSizeCase { 2.0, 1920, 1080, 1296, 972 },   // height rules: f = 0.9·1080/1500
    StartSizeCase { 1.0, 1000, 750, 1000, 750 }));  // exactly fitting is no overflow
