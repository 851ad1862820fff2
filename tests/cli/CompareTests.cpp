// --compare: the curves of a run against an --out file of an earlier one, as a plug-in
// developer's CI would use it. The reference gain and delay plug-ins give exact curves.

#include "tests/cli/MeasureRun.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

namespace
{
// Tests --compare, which checks a run's curves against an --out file from an earlier run. Each
// Baseline runs the measurer once with --out into a temporary file, and the file is deleted when
// the Baseline goes out of scope. Later runs against that file are checked for the exit code of
// each verdict (0 within, 4 outside, 2 refused or unreadable), for fragments of the printed
// report, and for the summary and graphs, which are still written when the verdict fails. The
// reference helper puts the plug-in URI and the reference LV2 folder in front of each case's own
// arguments.
juce::StringArray reference (const char* uri, const juce::StringArray& more)
{
    juce::StringArray arguments { "--plugin", uri, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR };
    arguments.addArray (more);
    return arguments;
}

/** A baseline written by the measurer itself. */
struct Baseline
{
    // The member initializer of file has already made the temporary path before this body runs, so
    // --out always gets a real path. The EXPECTs make a failed baseline run show up next to the
    // test that uses it.
    explicit Baseline (const juce::StringArray& arguments)
    {
        auto withOut = arguments;
        withOut.addArray ({ "--out", file.getFullPathName() });
        const auto run = MeasureRun::runPlain (withOut);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (file.existsAsFile());
    }

    // Removes the baseline even when a test's checks fail, so runs leave no temporary files
    // behind.
    ~Baseline()     { file.deleteFile(); }

    juce::File file = juce::File::createTempFile ("baseline.txt");
};
} // namespace

TEST (MeasureCliCompare, VerdictsAgainstBaselinesOfTheGainReference)
{
    // This baseline is linear-impulse at gain -6. The loop below adds linear-impulse to any case
    // that names no analysis, so most cases change only one thing.
    const Baseline gainMinus6 (reference (KQ_URI_GAIN, { "--analysis", "linear-impulse", "--param", "gain=-6" }));
    const auto path = gainMinus6.file.getFullPathName();

    struct Case { const char* name; juce::StringArray arguments; int exitCode; const char* verdict; juce::StringArray fragments; };

    // Quality 2 doubles the points from 8191 to 16383, and 48000 Hz moves the top frequency from
    // 22050 to 24000. Both differences are refused with exit 2 rather than judged outside.
    const Case cases[] = {
        { "same plug-in", reference (KQ_URI_GAIN, { "--param", "gain=-6" }), 0, "within",
          { "within tolerance: 0 of 16382 points outside" } },
        { "within a wide tolerance", reference (KQ_URI_GAIN, { "--param", "gain=-6.05", "--tolerance-db", "0.1" }), 0, "within",
          { "0 of 16382 points outside" } },
        // 2 channels × 8191 bins, every one 2.5 dB above the baseline.
        { "another gain", reference (KQ_URI_GAIN, { "--param", "gain=-3.5", "--tolerance-db", "0.5" }), 4, "outside",
          { "16382 of 16382 points outside", "baseline -6.00000, measured -3.50000, difference 2.50000 dB" } },
        { "another gain, below", reference (KQ_URI_GAIN, { "--param", "gain=-7" }), 4, "outside",
          { "16382 of 16382 points outside", "measured -7.00000, difference -1.00000 dB" } },
        { "another sample rate", reference (KQ_URI_GAIN, { "--param", "gain=-6", "--sample-rate", "48000" }), 2, "refused",
          { "refused", "another analysis, sample rate or quality", "22050.00000 Hz", "24000.00000 Hz" } },
        { "another quality", reference (KQ_URI_GAIN, { "--param", "gain=-6", "--quality", "2" }), 2, "refused",
          { "refused", "8191 points", "16383 points" } },
        { "another analysis", reference (KQ_URI_GAIN, { "--param", "gain=-6", "--analysis", "thd" }), 2, "refused",
          { "refused" } },
    };

    for (const auto& c : cases)
    {
        auto arguments = c.arguments;

        // A case that names its own analysis keeps it, so the thd case stays different from the
        // linear-impulse baseline and gets the verdict refused.
        if (! arguments.contains ("--analysis"))
            arguments.addArray ({ "--analysis", "linear-impulse" });

        arguments.addArray ({ "--compare", path });
        const auto run = MeasureRun::run (arguments);

        EXPECT_EQ (run.exitCode, c.exitCode) << c.name << "\n" << run.output;

        for (const auto& fragment : c.fragments)
            EXPECT_TRUE (run.output.contains (fragment)) << c.name << ": no \"" << fragment << "\" in\n" << run.output;

        // The outputs are written whatever the verdict, for CI to keep.
        ASSERT_TRUE (run.summary.isObject()) << c.name;
        // The verdict is read back from the JSON summary, not only from the exit code.
        EXPECT_EQ (run.summary["comparison"]["verdict"].toString(), c.verdict) << c.name;
        EXPECT_FALSE (run.graphs.empty()) << c.name;
    }
}

TEST (MeasureCliCompare, PhaseCurvesAreComparedInDegrees)
{
    // The reporting delay's phase is flat once its latency is compensated; the unreported
    // one's turns by 2π·k·64/N per bin.
    const juce::StringArray phase { "--analysis", "linear-impulse", "--display", "phase" };
    const Baseline flat (reference (KQ_URI_DELAY, phase));

    auto compareWith = [&] (const char* uri)
    {
        auto arguments = reference (uri, phase);
        arguments.addArray ({ "--compare", flat.file.getFullPathName(), "--tolerance-deg", "1" });
        return MeasureRun::run (arguments);
    };

    // The thru plug-in has no delay, so its flat phase matches the compensated delay's phase
    // within 1 degree.
    const auto thru = compareWith (KQ_URI_THRU);
    EXPECT_EQ (thru.exitCode, 0) << thru.output;

    // With a 64-sample lag left in, the phase goes well past the 1 degree tolerance, and the
    // report states the difference in degrees.
    const auto unreported = compareWith (KQ_URI_DELAY_UNREPORTED);
    EXPECT_EQ (unreported.exitCode, 4) << unreported.output;
    EXPECT_TRUE (unreported.output.contains ("degrees")) << unreported.output;
}

TEST (MeasureCliCompare, UnreadableBaselinesAreBadArguments)
{
    const auto garbled = juce::File::createTempFile ("baseline.txt");
    garbled.replaceWithText ("Graph #0 from AudioThread1\n1.0 2.0\nthree four\n");

    struct Case { const char* name; juce::String path; const char* fragment; };

    for (const auto& c : { Case { "missing", "/no/such/baseline.txt", "cannot be read" },
                           Case { "garbled", garbled.getFullPathName(), "line 3 is not part of a curve file" } })
    {
        // A missing file and an unreadable file both end with exit 2, like any other bad argument.
        const auto run = MeasureRun::runPlain (reference (KQ_URI_GAIN, { "--analysis", "thd", "--compare", c.path }));
        EXPECT_EQ (run.exitCode, 2) << c.name << "\n" << run.output;
        EXPECT_TRUE (run.output.contains (c.fragment)) << c.name << "\n" << run.output;
    }

    garbled.deleteFile();
}
