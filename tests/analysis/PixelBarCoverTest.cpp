// The rectangles that stand for a run of one-column bars must light exactly the bars' pixels,
// each pixel once (a translucent colour blended twice would show), checked pixel by pixel.
#include <gtest/gtest.h>

#include "analysis/PixelBarCover.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

using analysis::PixelBar;

namespace
{
    constexpr int width = 120, height = 80;

    struct Case
    {
        std::string name;
        std::vector<PixelBar> bars;
    };

    std::vector<Case> cases()
    {
        std::vector<Case> result;
        std::mt19937 random (11);

        auto columns = [] (int first, int last, auto&& lowHigh)
        {
            std::vector<PixelBar> bars;

            for (int x = first; x <= last; ++x)
            {
                const auto [low, high] = lowHigh (x);
                bars.push_back ({ x, low, high });
            }

            return bars;
        };

        // A sine burst: every column swings from peak to peak; now and then a column's samples
        // miss a peak by a row.
        result.push_back ({ "burst", columns (0, width - 1, [] (int x)
        {
            return std::pair<int, int> { 10 + (x % 7 == 0), 70 - (x % 5 == 0) };
        }) });

        // Bursts of three levels with quiet columns between them.
        result.push_back ({ "three levels", columns (0, width - 1, [] (int x)
        {
            const int half = x < 30 ? 30 : x < 40 ? 0 : x < 80 ? 8 : 20;
            return std::pair<int, int> { 40 - half - x % 2, 40 + half + (x % 3 == 0) };
        }) });

        // Gaps between runs, a lone bar, an empty bar, and runs that drift so far that their
        // shared rows give out.
        result.push_back ({ "gaps and drift", [] {
            std::vector<PixelBar> bars { { 0, 5, 60 }, { 1, 6, 62 }, { 3, 10, 11 }, { 4, 20, 20 }, { 5, 20, 40 } };
            for (int x = 10; x < 100; ++x)
                bars.push_back ({ x, x / 2, x / 2 + 12 });
            return bars;
        }() });

        std::uniform_int_distribution<int> row (0, height), skip (1, 3);
        std::vector<PixelBar> noisy;

        for (int x = 0; x < width; x += skip (random) == 3 ? 2 : 1)
        {
            int a = row (random), b = row (random);
            noisy.push_back ({ x, std::min (a, b), std::max (a, b) });
        }

        result.push_back ({ "noise", noisy });
        result.push_back ({ "one bar", { { 7, 3, 9 } } });
        result.push_back ({ "none", {} });
        return result;
    }
}

TEST (PixelBarCover, RectanglesLightEveryPixelOfTheBarsOnceAndNothingElse)
{
    for (const auto& c : cases())
    {
        std::vector<int> wanted ((size_t) (width * height), 0), lit ((size_t) (width * height), 0);

        for (const auto& b : c.bars)
            for (int y = b.low; y < b.high; ++y)
                wanted[(size_t) (y * width + b.x)] = 1;

        int rectangles = 0;

        analysis::coverPixelBars (c.bars.data(), c.bars.size(), [&] (int left, int right, int low, int high)
        {
            ++rectangles;
            ASSERT_LT (left, right) << c.name;
            ASSERT_LT (low, high) << c.name;

            for (int y = low; y < high; ++y)
                for (int x = left; x < right; ++x)
                    ++lit[(size_t) (y * width + x)];
        });

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ (lit[(size_t) (y * width + x)], wanted[(size_t) (y * width + x)])
                    << c.name << ": pixel (" << x << ", " << y << ")";

        // The point of it: a burst costs a few rectangles per column at most, not one per bar
        // and side.
        if (c.name == "burst")
            EXPECT_LT (rectangles, (int) c.bars.size()) << c.name;
    }
}
