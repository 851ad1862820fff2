// The faulty fixtures, each instantiated in a child process: one must die from a crash, the
// other must still be inside instantiation when the wait ends.
#include "tests/testplugins/ChildInstantiation.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "ReferencePluginPaths.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
    struct FaultyCase
    {
        const char* label;
        const char* format;
        const char* identifier;
        bool hangs;
    };

    const FaultyCase faultyCases[] =
    {
        { "LadspaCrash", "LADSPA", KLANQUIST_FAULTY_LADSPA_CRASH_FILE, false },
        { "LadspaHang",  "LADSPA", KLANQUIST_FAULTY_LADSPA_HANG_FILE,  true },
        { "Lv2Crash",    "LV2",    KQ_URI_FAULTY_CRASH,                false },
        { "Lv2Hang",     "LV2",    KQ_URI_FAULTY_HANG,                 true },
    };

    void PrintTo (const FaultyCase& c, std::ostream* os)  { *os << c.label; }

    class FaultyPlugin : public testing::TestWithParam<FaultyCase> {};
}

TEST_P (FaultyPlugin, FailsInsideInstantiation)
{
    const auto& c = GetParam();

    // A crash comes at once; the generous wait only bounds a fixture that stopped crashing.
    // A hang is judged after two seconds: a fixture that returned would be done long before.
    const auto outcome = ChildInstantiation::instantiateInChild (c.format, c.identifier, KLANQUIST_FAULTY_LV2_DIR,
                                                                 c.hangs ? 2.0 : 60.0);
    ASSERT_TRUE (outcome.reachedInstantiation);

    if (c.hangs)
    {
        EXPECT_TRUE (outcome.stillRunningAfterWait);
        EXPECT_EQ (outcome.signal, SIGKILL);
    }
    else
    {
        EXPECT_TRUE (outcome.exited);
        EXPECT_EQ (outcome.signal, SIGSEGV);
    }
}

INSTANTIATE_TEST_SUITE_P (Fixtures, FaultyPlugin, testing::ValuesIn (faultyCases),
                          [] (const testing::TestParamInfo<FaultyCase>& p) { return std::string (p.param.label); });

TEST (FaultyPluginChild, ReferencePluginInstantiatesCleanlyInTheSameHarness)
{
    // The harness itself must not make every plug-in look faulty.
    const auto outcome = ChildInstantiation::instantiateInChild ("LADSPA", KLANQUIST_REFERENCE_LADSPA_FILE, {}, 60.0);
    ASSERT_TRUE (outcome.reachedInstantiation);
    EXPECT_TRUE (outcome.exited);
    EXPECT_EQ (outcome.signal, 0);
    EXPECT_EQ (outcome.exitCode, 0);
}
