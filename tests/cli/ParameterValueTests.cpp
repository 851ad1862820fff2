// klanquist-measure's --param on Debian's plug-ins: values are set exactly, LADSPA plug-ins
// start at the defaults they declare, and a value the parameter cannot take is a bad
// argument. The truth comes from outside the program: a delay's echo at delay × sample rate,
// and the same plug-ins' LV2 builds, whose host applies the declared defaults itself.
#include "tests/cli/MeasureRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Tests that need Debian packages skip instead of failing when this is false. It works both for
// .so files and for .lv2 bundle folders, because a folder exists too.
bool installed (const char* path)
{
    return juce::File (path).exists();
}

// Formats a run for assertion messages: the exit code first, then everything the measurer printed.
juce::String describe (const MeasureRun& run)
{
    return "exit " + juce::String (run.exitCode) + "\n" + run.output;
}
} // namespace

//==============================================================================
TEST (ParameterValues, LadspaDelayPutsTheEchoAtTheSecondsGiven)
{
    // ladspa-sdk's delay line, wet only: the impulse response is one echo at 0.1 s × 44100.
    if (! installed ("/usr/lib/ladspa/delay.so"))
        GTEST_SKIP() << "ladspa-sdk is not installed";

    // LADSPA parameters are named by their port names as they stand, spaces and parentheses
    // included, in "name=value" form. A balance of 1 removes the direct sound, so the only peak in
    // the impulse response is the echo.
    const auto run = MeasureRun::run ({ "--plugin", "/usr/lib/ladspa/delay.so", "--analysis", "linear-impulse",
                                        "--param", "Delay (Seconds)=0.1", "--param", "Dry/Wet Balance=1" });
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    // 0.1 s × 44100 gives 4410 samples. Half a sample of tolerance requires the delay value to be
    // applied exactly, not rounded to a coarser step.
    EXPECT_NEAR ((double) run.summary["measuredLatencySamples"], 4410.0, 0.5);
}

TEST (ParameterValues, LadspaBuildsMeasureLikeTheirLv2BuildsAtTheirDefaults)
{
    // swh's plug-ins in both formats: the amplifier (gain default 0 dB), the hard limiter
    // (limit default 0 dB) and the shaper (waveshape default 0): the LV2 host starts them at
    // their declared defaults, so the LADSPA builds must measure the same.
    struct Case { const char* ladspa; const char* lv2Uri; const char* lv2Bundle; };

    const Case cases[] = {
        { "/usr/lib/ladspa/amp_1181.so",         "http://plugin.org.uk/swh-plugins/amp",         "/usr/lib/lv2/amp-swh.lv2" },
        { "/usr/lib/ladspa/hard_limiter_1413.so", "http://plugin.org.uk/swh-plugins/hardLimiter", "/usr/lib/lv2/hard_limiter-swh.lv2" },
        { "/usr/lib/ladspa/shaper_1187.so",      "http://plugin.org.uk/swh-plugins/shaper",      "/usr/lib/lv2/shaper-swh.lv2" },
    };

    // Counts the plug-ins measured in both formats; zero at the end means the test skips instead
    // of passing vacuously.
    int measured = 0;

    for (const auto& c : cases)
    {
        // A plug-in missing either build is passed over silently; only the count at the end
        // reports it.
        if (! installed (c.ladspa) || ! installed (c.lv2Bundle))
            continue;

        SCOPED_TRACE (c.ladspa);
        // Neither run passes --param, so each measures whatever starting values its format's
        // loading gives it.
        const auto ladspa = MeasureRun::run ({ "--plugin", c.ladspa, "--analysis", "thd" });
        const auto lv2 = MeasureRun::run ({ "--plugin", c.lv2Uri, "--analysis", "thd" });
        ASSERT_EQ (ladspa.exitCode, 0) << describe (ladspa);
        ASSERT_EQ (lv2.exitCode, 0) << describe (lv2);

        // Only the first channel's figures are compared.
        const auto ladspaChannel = ladspa.summary["channels"][0];
        const auto lv2Channel = lv2.summary["channels"][0];
        const double ladspaGain = ladspaChannel["gainDb"], lv2Gain = lv2Channel["gainDb"];
        const double ladspaThd = ladspaChannel["thdDb"], lv2Thd = lv2Channel["thdDb"];

        // Requires real numbers from the LADSPA run, so a NaN or infinite gain or THD is reported
        // plainly rather than as an odd distance.
        EXPECT_TRUE (std::isfinite (ladspaGain) && std::isfinite (ladspaThd));
        // 0.01 dB is tight enough that a LADSPA build started at any value other than its declared
        // default would show.
        EXPECT_NEAR (ladspaGain, lv2Gain, 0.01);

        // Both clean (or both equally distorted, to within a dB).
        if (lv2Thd < -100.0)
            EXPECT_LT (ladspaThd, -100.0);
        else
            EXPECT_NEAR (ladspaThd, lv2Thd, 1.0);

        ++measured;
    }

    if (measured == 0)
        GTEST_SKIP() << "swh-plugins and swh-lv2 are not both installed";
}

TEST (ParameterValues, LadspaGainIsSetInItsOwnUnits)
{
    if (! installed ("/usr/lib/ladspa/amp_1181.so"))
        GTEST_SKIP() << "swh-plugins is not installed";

    // A negative, a zero and a fractional gain. Each must come back within 1e-4 dB, so the number
    // is taken in the port's own dB units and not mapped or rounded.
    for (const double gainDb : { -6.0, 0.0, 12.5 })
    {
        const auto run = MeasureRun::run ({ "--plugin", "/usr/lib/ladspa/amp_1181.so", "--analysis", "thd",
                                            "--param", "Amps gain (dB)=" + juce::String (gainDb) });
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_NEAR ((double) run.summary["channels"][0]["gainDb"], gainDb, 1.0e-4);
    }
}

//==============================================================================
TEST (ParameterValues, ValuesAParameterCannotTakeAreBadArguments)
{
    // installedAt is what must exist for the case to run. For LV2 cases it is the bundle folder,
    // since plugin is then a URI. exitCode is 0 for an accepted value, 1 for an unknown name and 2
    // for a bad value.
    struct Case
    {
        const char* name;
        const char* plugin;
        const char* installedAt;
        juce::StringArray parameter;
        int exitCode;
        juce::StringArray fragments;
    };

    const char* const amp = "/usr/lib/ladspa/amp_1181.so";
    const char* const ampUri = "http://plugin.org.uk/swh-plugins/amp";
    const char* const ampBundle = "/usr/lib/lv2/amp-swh.lv2";
    const char* const taps = "/usr/lib/ladspa/delayorama_1402.so";

    // A trailing unit matching the port's own ("dB") is accepted. A fraction for an integer port
    // is refused as "a whole number". An unknown name exits 1, and the expected fragment "Amps
    // gain (dB)" shows the message names a parameter the plug-in has.
    const Case cases[] = {
        { "LADSPA text",          amp,    amp,       { "--param", "Amps gain (dB)=abc" }, 2,
          { "Bad value for --param Amps gain (dB)=abc", "\"Amps gain (dB)\" takes a number from -70 to 70 (dB)" } },
        { "LADSPA above range",   amp,    amp,       { "--param", "Amps gain (dB)=80" }, 2,
          { "Bad value for --param Amps gain (dB)=80", "from -70 to 70" } },
        { "LADSPA unit accepted", amp,    amp,       { "--param", "Amps gain (dB)=-3 dB" }, 0, {} },
        { "LADSPA fraction",      taps,   taps,      { "--param", "Number of taps=2.5" }, 2,
          { "\"Number of taps\" takes a whole number from 2 to 128" } },
        { "LV2 text",             ampUri, ampBundle, { "--param", "gain=abc" }, 2,
          { "Bad value for --param gain=abc", "a number from -70 to 70" } },
        { "LV2 below range",      ampUri, ampBundle, { "--param", "gain=-71" }, 2,
          { "Bad value for --param gain=-71", "a number from -70 to 70" } },
        { "unknown name",         amp,    amp,       { "--param", "volume=3" }, 1,
          { "Unknown parameter \"volume\"", "Amps gain (dB)" } },
    };

    int checked = 0;

    for (const auto& c : cases)
    {
        if (! installed (c.installedAt))
            continue;

        SCOPED_TRACE (c.name);
        juce::StringArray arguments { "--plugin", c.plugin, "--analysis", "thd" };
        arguments.addArray (c.parameter);
        const auto run = MeasureRun::run (arguments);

        // ASSERT ends the whole test at the first wrong exit code, so later cases are not run
        // after it.
        ASSERT_EQ (run.exitCode, c.exitCode) << describe (run);

        for (const auto& fragment : c.fragments)
            EXPECT_TRUE (run.output.contains (fragment)) << "missing \"" << fragment << "\" in\n" << run.output;

        // Even a refused run writes a summary, whose status is "failed" and whose exitCode matches
        // the process's own.
        if (c.exitCode != 0)
        {
            EXPECT_EQ (run.summary["status"].toString(), "failed");
            EXPECT_EQ ((int) run.summary["exitCode"], c.exitCode);
        }

        ++checked;
    }

    if (checked == 0)
        GTEST_SKIP() << "neither swh-plugins nor swh-lv2 is installed";
}

// With --in-process the plug-in's value check still gives exit code 2 and the same range message.
TEST (ParameterValues, BadValueInTheMeasurersOwnProcessIsABadArgumentToo)
{
    if (! installed ("/usr/lib/ladspa/amp_1181.so"))
        GTEST_SKIP() << "swh-plugins is not installed";

    const auto run = MeasureRun::run ({ "--plugin", "/usr/lib/ladspa/amp_1181.so", "--analysis", "thd", "--in-process",
                                        "--param", "Amps gain (dB)=loud" });
    EXPECT_EQ (run.exitCode, 2) << describe (run);
    EXPECT_TRUE (run.output.contains ("takes a number from -70 to 70")) << run.output;
}
