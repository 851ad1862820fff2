#include "cli/MeasureCommandLine.h"
#include "cli/NumberText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
bool parseInt (const juce::String& text, int& value)
{
    double d = 0.0;

    if (! NumberText::parse (text, d) || d != std::trunc (d) || std::abs (d) > 1.0e9)
        return false;

    value = (int) d;
    return true;
}

/** What each analysis reads of the options that do not apply to all of them, worked out
    from the measurement units and the engine's signals: the level scales the sine, the
    impulse, the sweeps and the two-tone (not the noise, the dynamics ramp's and bursts' own
    levels, or the performance series); the test frequency is the tone of the sine analyses
    and the dynamics signals, and the frequency the impulse, Hammerstein and linear gains are
    read at (the sweeps and the two-tone have frequencies of their own). */
struct AnalysisOption
{
    const char* option;
    std::vector<MeasurementAnalysis> analyses;
};

const std::vector<AnalysisOption>& getAnalysisOptions()
{
    using A = MeasurementAnalysis;

    static const std::vector<AnalysisOption> table {
        { "--level-db",      { A::linearImpulse, A::thd, A::aliasing, A::imd, A::thdSweep, A::gainSweep, A::aliasingSweep, A::sweep2D,
                               A::hammerstein, A::scope, A::waveshape } },
        { "--frequency",     { A::linearImpulse, A::thd, A::aliasing, A::hammerstein, A::scope, A::waveshape, A::dynamicsRamp,
                               A::attackRelease } },
        { "--display",       { A::linearImpulse, A::linearNoise } },
        { "--order",         { A::hammerstein } },
        { "--check-latency", { A::linearImpulse } },
        { "--block-sizes",   { A::performance } },
        { "--check-realtime",     { A::realtime } },
        { "--calls-tolerance",    { A::realtime } },
        { "--denormal-tolerance", { A::realtime } },
    };

    return table;
}

/** Options that may be given more than once, each adding to a list. */
bool isRepeatable (const juce::String& option)
{
    return option == "--param" || option == "--param2" || option == "--lv2-path" || option == "--expect";
}

juce::String listAnalyses (const std::vector<MeasurementAnalysis>& analyses)
{
    juce::StringArray names;

    for (const auto analysis : analyses)
        names.add (MeasurementOptions::getAnalysisName (analysis));

    if (names.size() < 2)
        return names.joinIntoString ("");

    const auto last = names[names.size() - 1];
    names.remove (names.size() - 1);
    return names.joinIntoString (", ") + " or " + last;
}
} // namespace

std::vector<MeasurementAnalysis> MeasureCommandLine::getAnalysesTaking (const juce::String& option)
{
    for (const auto& entry : getAnalysisOptions())
        if (option == entry.option)
            return entry.analyses;

    return {};
}


juce::String MeasureCommandLine::getUsage()
{
    return "Usage: klanquist-measure --plugin <file|LV2 URI> [--plugin2 <file|LV2 URI>] --analysis <name>\n"
           "                         [--sample-rate 44100] [--quality 1|2|3] [--level-db 0] [--frequency 1000]\n"
           "                         [--order 6] [--param <name>=<value>]... [--param2 <name>=<value>]...\n"
           "                         [--display magnitude|phase|ir] [--block-sizes 64,128,...] [--lv2-path <folder>]...\n"
           "                         [--out curves.txt] [--json summary.json|-] [--png picture.png]\n"
           "                         [--timeout 60] [--in-process] [--compare baseline.txt [--tolerance-db 0.1] [--tolerance-deg 1]]\n"
           "                         [--check-latency] [--expect <figure><=<x>|>=<x>|=<x>+-<t>]... [--verbose]\n"
           "                         [--check-realtime [--calls-tolerance 0] [--denormal-tolerance 3]]\n"
           "\n"
           "Measures audio effect plug-ins (VST2 .so, VST3 bundle, LV2 bundle or URI, LADSPA .so) with\n"
           "synthetic test signals and writes the figures and the curves of the chosen analysis.\n"
           "A file holding several plug-ins takes \"<file>#<plug-in name>\".\n"
           "\n"
           "Analyses: " + MeasurementOptions::getAnalysisNames().joinIntoString (", ") + "\n"
           "\n"
           "  --sample-rate  Hz (default 44100)\n"
           "  --quality      block of 16384, 32768 or 65536 samples (default 1)\n"
           "  --level-db     sine peak and impulse height, dB re full scale (default 0)\n"
           "                 with " + listAnalyses (getAnalysesTaking ("--level-db")) + "\n"
           "  --frequency    test tone in Hz, snapped to whole periods per block (default 1000)\n"
           "                 with " + listAnalyses (getAnalysesTaking ("--frequency")) + "\n"
           "  --order        Hammerstein model order 2 ... 7 (default 6), with hammerstein\n"
           "  --param        slot 1's plug-in parameter by name or identifier, value as its text reads\n"
           "  --param2       the same for slot 2 (with --plugin2)\n"
           "  --display      curves of the linear analyses (default magnitude), with linear-impulse or linear-noise\n"
           "  --block-sizes  buffer sizes timed besides the series, comma-separated, each at most the block,\n"
           "                 with performance\n"
           "  --lv2-path     a folder of LV2 bundles searched for URIs besides the default ones\n"
           "  --out          the curves in the program's text export format\n"
           "  --json         a summary of the figures, \"-\" for standard output\n"
           "  --png          the analysis as the program's view draws it (1000 x 750 window), as PNG\n"
           "  --timeout      seconds the whole measurement may take (default 60)\n"
           "  --in-process   run the plug-in in this process rather than in a child process\n"
           "  --compare      an --out file of an earlier run of the same analysis to compare with\n"
           "  --tolerance-db largest difference from the baseline in dB (default 0.1; with --compare)\n"
           "  --tolerance-deg largest difference of phase curves in degrees (default 1; with --compare and --display phase)\n"
           "  --check-latency fail when the measured delay differs from the reported latency, with linear-impulse\n"
           "  --expect       a bound on a figure of the JSON summary: thdDb<=-90, channels[0].gainDb>=-0.1,\n"
           "                 measuredLatencySamples=480+-1 (+- or the sign itself); slot2.thdDb for slot 2's figure\n"
           "  --check-realtime fail when a processBlock call allocates, locks, makes a system call, waits,\n"
           "                 page-faults or starts a thread, or silence slows the plug-in down (denormals),\n"
           "                 with realtime\n"
           "  --calls-tolerance   calls (and context switches, page faults) per block accepted (default 0)\n"
           "  --denormal-tolerance denormal slowdown accepted (default 3)\n"
           "  --verbose      let the plug-in formats' loading messages through to stderr\n"
           "\n"
           "Options other than --param, --param2, --lv2-path and --expect are given once.\n"
           "Output files are replaced whole; a device, FIFO or symbolic link's target is written, never replaced.\n"
           "\n"
           "Exit codes: 0 done, 1 the measurement failed or an output file could not be written, 2 bad\n"
           "arguments, 3 the plug-in crashed or timed out, 4 outside the tolerance of --compare or\n"
           "--check-latency or --check-realtime, or an --expect not met.\n";
}

juce::Result MeasureCommandLine::parse (const juce::StringArray& arguments)
{
    bool analysisGiven = false;

    // The options given, in order, with the value first given to each.
    juce::StringArray given;
    juce::StringArray firstValues;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (argument == "--help" || argument == "-h")
        {
            helpRequested = true;
            return juce::Result::ok();
        }

        if (! argument.startsWith ("--"))
            return juce::Result::fail ("Unexpected argument: " + argument);

        // "--name value" or "--name=value"; flags take no value.
        auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        const bool isFlag = name == "--in-process" || name == "--check-latency" || name == "--verbose" || name == "--check-realtime";
        juce::String value;

        if (isFlag)
        {
            if (argument.containsChar ('='))
                return juce::Result::fail (name + " takes no value: " + argument);
        }
        else if (argument.containsChar ('='))
        {
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        }
        else
        {
            if (i + 1 >= arguments.size())
                return juce::Result::fail ("Missing value after " + name);

            value = arguments[++i];
        }

        if (const int previous = given.indexOf (name); previous >= 0 && ! isRepeatable (name))
            return juce::Result::fail (name + " is given twice" + (isFlag ? juce::String()
                                                                          : " (\"" + firstValues[previous] + "\" and \"" + value + "\")")
                                       + ": give it once");

        given.add (name);
        firstValues.add (value);

        auto badNumber = [&] { return juce::Result::fail ("Bad number for " + name + ": \"" + value + "\""); };

        if (name == "--in-process")
        {
            inProcess = true;
        }
        else if (name == "--check-latency")
        {
            checkLatency = true;
        }
        else if (name == "--verbose")
        {
            verbose = true;
        }
        else if (name == "--plugin")
        {
            options.plugin = value;
        }
        else if (name == "--plugin2")
        {
            options.plugin2 = value;
        }
        else if (name == "--analysis")
        {
            const auto analysis = MeasurementOptions::analysisFromName (value);

            if (! analysis.has_value())
                return juce::Result::fail ("Unknown analysis \"" + value + "\"; known analyses: "
                                           + MeasurementOptions::getAnalysisNames().joinIntoString (", "));

            options.analysis = *analysis;
            analysisGiven = true;
        }
        else if (name == "--sample-rate")
        {
            if (! NumberText::parse (value, options.sampleRate) || options.sampleRate < 8000.0 || options.sampleRate > 768000.0)
                return badNumber();
        }
        else if (name == "--quality")
        {
            if (! parseInt (value, options.quality) || options.quality < 1 || options.quality > 3)
                return badNumber();
        }
        else if (name == "--level-db")
        {
            if (! NumberText::parse (value, options.levelDb) || std::abs (options.levelDb) >= 400.0)
                return badNumber();
        }
        else if (name == "--frequency")
        {
            if (! NumberText::parse (value, options.frequencyHz) || options.frequencyHz <= 0.0)
                return badNumber();
        }
        else if (name == "--order")
        {
            if (! parseInt (value, options.order) || options.order < 2 || options.order > 7)
                return badNumber();
        }
        else if (name == "--param" || name == "--param2")
        {
            if (! value.containsChar ('=') || value.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                return juce::Result::fail (name + " needs <name>=<value>, not \"" + value + "\"");

            (name == "--param" ? options.parameters : options.parameters2).emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                             value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (name == "--display")
        {
            if (value == "magnitude")   options.linearDisplay = LinearDisplay::magnitude;
            else if (value == "phase")  options.linearDisplay = LinearDisplay::phase;
            else if (value == "ir")     options.linearDisplay = LinearDisplay::impulseResponse;
            else return juce::Result::fail ("Unknown display \"" + value + "\"; use magnitude, phase or ir");
        }
        else if (name == "--block-sizes")
        {
            // Checked against the block once --quality is known.
            if (value.trim().isEmpty())
                return juce::Result::fail ("--block-sizes needs buffer sizes, e.g. 64,128,256,512,1024");

            for (const auto& token : juce::StringArray::fromTokens (value, ",", ""))
            {
                int size = 0;

                if (! parseInt (token, size) || size < 1)
                    return juce::Result::fail ("Bad --block-sizes \"" + value + "\": \"" + token.trim()
                                               + "\" is no positive whole number of samples; use e.g. 64,128,256,512,1024");

                if (std::find (options.blockSizes.begin(), options.blockSizes.end(), size) != options.blockSizes.end())
                    return juce::Result::fail ("Bad --block-sizes \"" + value + "\": " + juce::String (size) + " is given twice");

                options.blockSizes.push_back (size);
            }
        }
        else if (name == "--lv2-path")
        {
            options.lv2Folders.add (juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName());
        }
        else if (name == "--out" || name == "--json" || name == "--png")
        {
            if (value.trim().isEmpty())
                return juce::Result::fail (name + " needs a file name");

            (name == "--out" ? curvesFile : name == "--json" ? jsonFile : pngFile) = value;
        }
        else if (name == "--timeout")
        {
            if (! NumberText::parse (value, timeoutSeconds) || timeoutSeconds <= 0.0 || timeoutSeconds > 1.0e6)
                return badNumber();
        }
        else if (name == "--compare")
        {
            compareFile = value;
        }
        else if (name == "--tolerance-db")
        {
            if (! NumberText::parse (value, toleranceDb) || toleranceDb < 0.0)
                return badNumber();
        }
        else if (name == "--tolerance-deg")
        {
            if (! NumberText::parse (value, toleranceDegrees) || toleranceDegrees < 0.0)
                return badNumber();
        }
        else if (name == "--check-realtime")
        {
            checkRealtime = true;
        }
        else if (name == "--calls-tolerance" || name == "--denormal-tolerance")
        {
            double tolerance = 0.0;

            if (! NumberText::parse (value, tolerance) || tolerance < 0.0)
                return badNumber();

            (name == "--calls-tolerance" ? realtimeCheck.callsTolerance : realtimeCheck.denormalTolerance) = tolerance;
        }
        else if (name == "--expect")
        {
            Expectation expectation;

            if (auto parsed = Expectation::parse (value, expectation); parsed.failed())
                return parsed;

            expectations.push_back (expectation);
        }
        else if (name == "--child-output")
        {
            childOutputFolder = value;
        }
        else if (name == "--child-report-fd")
        {
            if (! parseInt (value, childReportFd) || childReportFd < 0)
                return badNumber();
        }
        else
        {
            return juce::Result::fail ("Unknown option: " + name);
        }
    }

    if (options.plugin.isEmpty())
        return juce::Result::fail ("Missing --plugin");

    if (! analysisGiven)
        return juce::Result::fail ("Missing --analysis; known analyses: "
                                   + MeasurementOptions::getAnalysisNames().joinIntoString (", "));

    const auto analysisName = MeasurementOptions::getAnalysisName (options.analysis);

    // Options that mean nothing for the analysis chosen, or without their partner.
    for (const auto& name : given)
    {
        const auto analyses = getAnalysesTaking (name);

        if (! analyses.empty() && std::find (analyses.begin(), analyses.end(), options.analysis) == analyses.end())
            return juce::Result::fail (name + " does not apply to --analysis " + analysisName + ": use it with --analysis "
                                       + listAnalyses (analyses));

        if (name == "--param2" && ! given.contains ("--plugin2"))
            return juce::Result::fail ("--param2 sets a parameter of slot 2's plug-in: give --plugin2 too, or use --param for slot 1");

        if ((name == "--calls-tolerance" || name == "--denormal-tolerance") && ! given.contains ("--check-realtime"))
            return juce::Result::fail (name + " is a tolerance of --check-realtime: give --check-realtime too");

        if ((name == "--tolerance-db" || name == "--tolerance-deg") && ! given.contains ("--compare"))
            return juce::Result::fail (name + " is the tolerance of --compare: give a baseline with --compare too");
    }

    // Phase curves are compared in degrees, every other curve in its own units.
    const bool phaseCurves = options.linearDisplay == LinearDisplay::phase;

    if (given.contains ("--compare") && given.contains ("--tolerance-deg") && ! phaseCurves)
        return juce::Result::fail ("--tolerance-deg applies to phase curves (--display phase): these curves are compared with --tolerance-db");

    if (given.contains ("--compare") && given.contains ("--tolerance-db") && phaseCurves)
        return juce::Result::fail ("--tolerance-db does not apply to phase curves: they are compared with --tolerance-deg");

    for (const auto size : options.blockSizes)
        if (size > options.getBlockSize())
            return juce::Result::fail ("Bad --block-sizes: " + juce::String (size) + " is larger than the block of "
                                       + juce::String (options.getBlockSize()) + " samples at --quality "
                                       + juce::String (options.quality) + "; use sizes from 1 to " + juce::String (options.getBlockSize()));

    // Checked once all options are read: --sample-rate may follow --frequency.
    if (const auto problem = options.describeFrequencyProblem(); problem.isNotEmpty())
        return juce::Result::fail (problem);

    return juce::Result::ok();
}
