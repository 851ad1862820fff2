// Debian's swh delay lines fill the fields of an instance in activate and free them in cleanup.
// JUCE's LV2 host frees the first instance it makes without activating it (it makes another
// when it is prepared), which LV2 allows: measured in this process, the plug-ins must not take
// the measurer down with them.
#include "tests/cli/MeasureRun.h"

#include <gtest/gtest.h>

namespace
{
    struct UnactivatedCase
    {
        const char* bundle;
        const char* uri;
    };

    void PrintTo (const UnactivatedCase& c, std::ostream* os)     { *os << c.uri; }

    class UnactivatedInstance : public testing::TestWithParam<UnactivatedCase> {};
}

TEST_P (UnactivatedInstance, IsFreedWithoutTakingTheProcessDown)
{
    const auto& c = GetParam();

    if (! juce::File (c.bundle).isDirectory())
        GTEST_SKIP() << "Debian package swh-lv2 is not installed";

    const auto run = MeasureRun::run ({ "--plugin", c.uri, "--analysis", "thd", "--in-process" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.summary.isObject());
}

INSTANTIATE_TEST_SUITE_P (SwhDelayLines, UnactivatedInstance, testing::Values (
    UnactivatedCase { "/usr/lib/lv2/delay-swh.lv2", "http://plugin.org.uk/swh-plugins/delay_n" },
    UnactivatedCase { "/usr/lib/lv2/comb-swh.lv2", "http://plugin.org.uk/swh-plugins/comb_l" },
    UnactivatedCase { "/usr/lib/lv2/allpass-swh.lv2", "http://plugin.org.uk/swh-plugins/allpass_c" }));
