// The level option scales the SMPTE two-tone: 0 dB (the default) plays it as the views do,
// with its design peak of about 1.2512, and the figures state the peak played.

#include "tests/cli/MeasureRun.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    /** max |sin (p1 · 2π n / N) + 10^(−12/20) · sin (p2 · 2π n / N)| over one block: the
        design peak of the two-tone of 60 Hz and 7 kHz in whole periods of a 16384-sample
        block at 44.1 kHz (22 and 2600 periods). */
    double designPeak()
    {
        constexpr int n = 16384, low = 22, high = 2600;
        double peak = 0.0;

        for (int i = 0; i < n; ++i)
        {
            auto sine = [i] (int periods) { return std::sin (periods * 6.283185307179586 * i * (1.0 / n)); };
            peak = std::max (peak, std::abs (sine (low) + 0.25118864315095796 * sine (high)));
        }

        return peak;
    }

    double highestLevel (const ExportedGraph& graph)
    {
        double highest = -1.0e9;

        for (const auto& [x, y] : graph.points)
            if (std::isfinite (y))
                highest = std::max (highest, y);

        return highest;
    }
}

TEST (MeasureCliImd, LevelScalesTheTwoToneAndTheFiguresStateItsPeak)
{
    const juce::StringArray thru { "--plugin", KQ_URI_THRU, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR, "--analysis", "imd" };
    const double peak = designPeak();
    ASSERT_NEAR (peak, 1.2512, 0.01);

    auto atDefault = MeasureRun::run (thru);
    ASSERT_EQ (atDefault.exitCode, 0) << atDefault.output;
    EXPECT_NEAR ((double) atDefault.summary["peakAmplitude"], peak, 1.0e-12);

    auto arguments = thru;
    arguments.addArray ({ "--level-db", "-6" });
    const auto lower = MeasureRun::run (arguments);
    ASSERT_EQ (lower.exitCode, 0) << lower.output;
    EXPECT_NEAR ((double) lower.summary["peakAmplitude"], peak * std::pow (10.0, -6.0 / 20.0), 1.0e-12);

    // Through a pass-through the whole spectrum drops by the level, and stays free of
    // intermodulation.
    ASSERT_FALSE (atDefault.graphs.empty());
    ASSERT_FALSE (lower.graphs.empty());
    EXPECT_NEAR (highestLevel (lower.graphs[0]) - highestLevel (atDefault.graphs[0]), -6.0, 0.01);
    EXPECT_LT ((double) lower.summary["imdPercent"], 1.0e-3);
}
