// Options that would mean nothing are refused before anything is measured: given twice,
// not read by the analysis chosen, or without their partner. Each ends the built measurer
// with exit code 2 and a message naming the option and what it accepts.

#include "cli/MeasureCommandLine.h"
#include "tests/cli/MeasureRun.h"

#include <ReferencePluginPaths.h>
#include "testplugins/ReferencePluginBehaviour.h"

#include <gtest/gtest.h>

#include <iterator>

namespace
{
// Builds the argument list every case starts from: the reference gain plug-in, found in the
// reference LV2 folder, followed by the extra arguments in their given order. The options under
// test therefore always come after a valid --plugin.
juce::StringArray gain (const juce::StringArray& more)
{
    juce::StringArray arguments { "--plugin", KQ_URI_GAIN, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR };
    arguments.addArray (more);
    return arguments;
}
} // namespace

TEST (MeasureCliOptions, MeaninglessOptionsEndInExitCodeTwoNamingTheOption)
{
    // Each string in fragments only has to appear somewhere in the output. The full message is
    // never compared, and the fragments may appear in any order.
    struct Case { const char* name; juce::StringArray arguments; juce::StringArray fragments; };

    // Value forms vary on purpose: "analysis twice" mixes "--analysis thd" with "--analysis=imd"
    // and expects both values quoted, and "frequency with imd" puts --frequency before --analysis,
    // so the refusal cannot depend on option order. Block-size cases expect the offending item
    // quoted, and 16385 is checked against the default block of 16384 samples. Where a second
    // fragment names another option or analysis, it is the one the refused option belongs to.
    const Case cases[] = {
        { "plug-in twice",           gain ({ "--plugin", KQ_URI_THRU, "--analysis", "thd" }),
          { "--plugin is given twice", KQ_URI_GAIN, KQ_URI_THRU, "give it once" } },
        { "analysis twice",          gain ({ "--analysis", "thd", "--analysis=imd" }),
          { "--analysis is given twice (\"thd\" and \"imd\")" } },
        { "flag twice",              gain ({ "--analysis", "thd", "--in-process", "--in-process" }),
          { "--in-process is given twice" } },
        { "json twice",              gain ({ "--analysis", "thd", "--json", "a.json", "--json", "-" }),
          { "--json is given twice" } },
        { "flag with a value",       gain ({ "--analysis", "thd", "--verbose=yes" }),
          { "--verbose takes no value" } },
        { "param2 alone",            gain ({ "--analysis", "thd", "--param2", "gain=-6" }),
          { "--param2", "--plugin2" } },
        { "tolerance-db alone",      gain ({ "--analysis", "thd", "--tolerance-db", "0.5" }),
          { "--tolerance-db", "--compare" } },
        { "tolerance-deg alone",     gain ({ "--analysis", "linear-impulse", "--display", "phase", "--tolerance-deg", "2" }),
          { "--tolerance-deg", "--compare" } },
        { "degrees on magnitudes",   gain ({ "--analysis", "linear-impulse", "--compare", "base.txt", "--tolerance-deg", "2" }),
          { "--tolerance-deg applies to phase curves", "--tolerance-db" } },
        { "dB on phases",            gain ({ "--analysis", "linear-noise", "--display", "phase", "--compare", "base.txt",
                                            "--tolerance-db", "2" }),
          { "--tolerance-db does not apply to phase curves", "--tolerance-deg" } },
        { "display with thd",        gain ({ "--analysis", "thd", "--display", "phase" }),
          { "--display does not apply to --analysis thd", "linear-impulse or linear-noise" } },
        { "order with thd-sweep",    gain ({ "--analysis", "thd-sweep", "--order", "3" }),
          { "--order does not apply to --analysis thd-sweep", "use it with --analysis hammerstein" } },
        { "frequency with imd",      gain ({ "--frequency", "500", "--analysis", "imd" }),
          { "--frequency does not apply to --analysis imd", "thd" } },
        { "frequency with sweep",    gain ({ "--analysis", "gain-sweep", "--frequency", "500" }),
          { "--frequency does not apply to --analysis gain-sweep" } },
        { "level with noise",        gain ({ "--analysis", "linear-noise", "--level-db", "-6" }),
          { "--level-db does not apply to --analysis linear-noise", "imd" } },
        { "level with the ramp",     gain ({ "--analysis", "dynamics-ramp", "--level-db", "-6" }),
          { "--level-db does not apply to --analysis dynamics-ramp" } },
        { "level with performance",  gain ({ "--analysis", "performance", "--level-db", "-6" }),
          { "--level-db does not apply to --analysis performance" } },
        { "latency check with noise", gain ({ "--analysis", "linear-noise", "--check-latency" }),
          { "--check-latency does not apply to --analysis linear-noise", "--analysis linear-impulse" } },
        { "block sizes with thd",    gain ({ "--analysis", "thd", "--block-sizes", "64,128" }),
          { "--block-sizes does not apply to --analysis thd", "performance" } },
        { "block size not a number", gain ({ "--analysis", "performance", "--block-sizes", "64,many" }),
          { "--block-sizes", "\"many\"" } },
        { "block size zero",         gain ({ "--analysis", "performance", "--block-sizes", "0,64" }),
          { "--block-sizes", "\"0\"" } },
        { "empty block size",        gain ({ "--analysis", "performance", "--block-sizes", "64,,128" }),
          { "--block-sizes" } },
        { "block size twice",        gain ({ "--analysis", "performance", "--block-sizes", "64,128,64" }),
          { "--block-sizes", "64 is given twice" } },
        { "block size beyond block", gain ({ "--analysis", "performance", "--block-sizes", "64,16385" }),
          { "--block-sizes", "16385 is larger than the block of 16384 samples" } },
        { "expectation malformed",   gain ({ "--analysis", "thd", "--expect", "thdDb<-90" }),
          { "--expect \"thdDb<-90\"", "FIGURE<=X" } },
        { "expectation no number",   gain ({ "--analysis", "thd", "--expect", "thdDb<=low" }),
          { "--expect \"thdDb<=low\"", "\"low\" is not a number" } },
        { "expectation bad tolerance", gain ({ "--analysis", "thd", "--expect", "thdDb=-90+-x" }),
          { "--expect", "tolerance" } },
    };

    // Only EXPECT macros are used, so one failing case still lets every later case run and report.
    for (const auto& c : cases)
    {
        // Each case runs the built measurer as a separate process. Only its exit code and its
        // collected output text are examined.
        const auto run = MeasureRun::runPlain (c.arguments);
        // Exit code 2 is required for every case, including value errors such as a zero block
        // size. The case name and the whole output are printed when it differs.
        EXPECT_EQ (run.exitCode, 2) << c.name << "\n" << run.output;

        // Each fragment is checked on its own, so a failure names exactly which expected piece of
        // the message is missing.
        for (const auto& fragment : c.fragments)
            EXPECT_TRUE (run.output.contains (fragment)) << c.name << ": no \"" << fragment << "\" in\n" << run.output;
    }
}

// Parses directly through MeasureCommandLine instead of running the program. Every analysis is
// crossed with every option in values: 18 analyses by 12 options gives 216 parses, and each must
// succeed exactly when the option is listed as accepted for that analysis.
TEST (MeasureCliOptions, EachAnalysisTakesTheOptionsItReads)
{
    // What the engine and the measurement units read: the level scales the sine, impulse,
    // sweeps and two-tone, not the noise, the dynamics signals' own levels or the timing
    // series; the test frequency is the tone of the sine and dynamics signals and where the
    // impulse and Hammerstein gains are read, while the sweeps and the two-tone have their own.
    struct Case { const char* analysis; juce::StringArray accepted; };

    // Only options that appear in values are checked, so an option absent from values is not
    // tested here for any analysis. Any option from values that is not listed in an analysis's row
    // must be refused for that analysis.
    const Case cases[] = {
        { "linear-impulse", { "--level-db", "--frequency", "--display", "--check-latency", "--smoothing", "--keep-latency" } },
        { "linear-noise",   { "--display", "--smoothing" } },
        { "thd",            { "--level-db", "--frequency" } },
        { "aliasing",       { "--level-db", "--frequency" } },
        { "imd",            { "--level-db" } },
        { "thd-sweep",      { "--level-db" } },
        { "gain-sweep",     { "--level-db" } },
        { "aliasing-sweep", { "--level-db" } },
        { "sweep-2d",       { "--level-db" } },
        { "hammerstein",    { "--level-db", "--frequency", "--order" } },
        { "scope",          { "--level-db", "--frequency" } },
        { "waveshape",      { "--level-db", "--frequency" } },
        { "dynamics-ramp",  { "--frequency" } },
        { "attack-release", { "--frequency" } },
        { "performance",    { "--block-sizes" } },
        { "specsheet",      { "--html" } },
        { "decay",          { "--smoothing", "--decay-step-ms", "--decay-slices" } },
        { "realtime",       { "--check-realtime" } },
    };

    // Each entry is an option followed by its value; flags stand alone. The values are valid
    // wherever the option is accepted, for example 64 fits the 16384-sample block, so a failed
    // parse can only mean the option itself was refused.
    const juce::StringArray values[] = { { "--level-db", "-6" }, { "--frequency", "500" }, { "--display", "phase" },
                                         { "--order", "3" }, { "--check-latency" }, { "--block-sizes", "64" },
                                         { "--html", "sheet.html" },
                                         { "--smoothing", "1/3" }, { "--keep-latency" }, { "--decay-step-ms", "1" },
                                         { "--decay-slices", "5" }, { "--check-realtime" } };

    // Keeps the table complete: an analysis added to getAnalysisNames without a row here makes
    // this fail. The cast to int is needed because std::size yields a size_t.
    EXPECT_EQ ((int) std::size (cases), MeasurementOptions::getAnalysisNames().size());

    for (const auto& c : cases)
    {
        for (const auto& option : values)
        {
            // A fresh parser for each parse, so options seen by an earlier parse cannot count as
            // "given twice" in the next one.
            MeasureCommandLine commandLine;
            auto arguments = gain ({ "--analysis", c.analysis });
            arguments.addArray (option);
            const auto result = commandLine.parse (arguments);
            // option[0] is the option's name, which is what the accepted list holds. The error
            // message is printed in both directions, and it is empty when an unexpected success is
            // the failure.
            EXPECT_EQ (result.wasOk(), c.accepted.contains (option[0])) << c.analysis << " " << option[0] << ": "
                                                                       << result.getErrorMessage();
        }
    }
}

TEST (MeasureCliOptions, BlockSizesReachTheMeasurementSettings)
{
    // The block grows with --quality, which may come after the sizes.
    MeasureCommandLine commandLine;
    // The space after the first comma is tolerated. 20000 exceeds the default block but is
    // accepted, because --quality 2 follows it; the size check therefore happens only after every
    // option has been read.
    ASSERT_TRUE (commandLine.parse (gain ({ "--analysis", "performance", "--block-sizes", "64, 128,20000", "--quality", "2" })).wasOk());
    // The sizes reach the settings as integers, in the order given, with none dropped or sorted.
    EXPECT_EQ (commandLine.options.getMeasurementSettings().blockSizes, (std::vector<int> { 64, 128, 20000 }));

    MeasureCommandLine smallBlock;
    // The same 20000 without --quality is refused, since it is larger than the default block of
    // 16384 samples.
    EXPECT_TRUE (smallBlock.parse (gain ({ "--analysis", "performance", "--block-sizes", "20000" })).failed());

    // The isolated run hands the child the measurer's own arguments, parsed the same way.
    const auto run = MeasureRun::run (gain ({ "--analysis", "performance", "--block-sizes", "64,128,256,512,1024" }));
    // MeasureRun::run also gives the parsed JSON summary, which runPlain results are not read for
    // here. The run must finish with exit code 0 and report the status "ok".
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.summary["status"].toString(), "ok");
}
