#include "cli/MeasureCommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
bool parseDouble (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return false;

    const char* begin = trimmed.toRawUTF8();
    char* end = nullptr;
    errno = 0;
    value = std::strtod (begin, &end);
    return errno == 0 && end != begin && *end == '\0' && std::isfinite (value);
}

bool parseInt (const juce::String& text, int& value)
{
    double d = 0.0;

    if (! parseDouble (text, d) || d != std::trunc (d) || std::abs (d) > 1.0e9)
        return false;

    value = (int) d;
    return true;
}
} // namespace

juce::String MeasureCommandLine::getUsage()
{
    return "Usage: klanquist-measure --plugin <file|LV2 URI> [--plugin2 <file|LV2 URI>] --analysis <name>\n"
           "                         [--sample-rate 44100] [--quality 1|2|3] [--level-db 0] [--frequency 1000]\n"
           "                         [--order 6] [--param <name>=<value>]... [--param2 <name>=<value>]...\n"
           "                         [--display magnitude|phase|ir] [--lv2-path <folder>]... [--out curves.txt] [--json summary.json|-]\n"
           "                         [--png picture.png]\n"
           "                         [--timeout 60] [--in-process] [--compare baseline.txt [--tolerance-db 0.1] [--tolerance-deg 1]]\n"
           "                         [--check-latency]\n"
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
           "  --frequency    test tone in Hz, snapped to whole periods per block (default 1000)\n"
           "  --order        Hammerstein model order 2 ... 7 (default 6)\n"
           "  --param        slot 1's plug-in parameter by name or identifier, value as its text reads\n"
           "  --param2       the same for slot 2\n"
           "  --display      curves of the linear analyses (default magnitude)\n"
           "  --lv2-path     a folder of LV2 bundles searched for URIs besides the default ones\n"
           "  --out          the curves in the program's text export format\n"
           "  --json         a summary of the figures, \"-\" for standard output\n"
           "  --png          the analysis as the program's view draws it (1000 x 750 window), as PNG\n"
           "  --timeout      seconds the whole measurement may take (default 60)\n"
           "  --in-process   run the plug-in in this process rather than in a child process\n"
           "  --compare      an --out file of an earlier run of the same analysis to compare with\n"
           "  --tolerance-db largest difference from the baseline in dB (default 0.1)\n"
           "  --tolerance-deg largest difference of phase curves in degrees (default 1)\n"
           "  --check-latency fail when the measured delay differs from the reported latency\n"
           "\n"
           "Exit codes: 0 done, 1 the measurement failed, 2 bad arguments, 3 the plug-in crashed or\n"
           "timed out, 4 outside the tolerance of --compare or --check-latency.\n";
}

juce::Result MeasureCommandLine::parse (const juce::StringArray& arguments)
{
    bool analysisGiven = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (argument == "--help" || argument == "-h")
        {
            helpRequested = true;
            return juce::Result::ok();
        }

        // Flags without a value.
        if (argument == "--in-process")
        {
            inProcess = true;
            continue;
        }

        if (argument == "--check-latency")
        {
            checkLatency = true;
            continue;
        }

        if (! argument.startsWith ("--"))
            return juce::Result::fail ("Unexpected argument: " + argument);

        // "--name value" or "--name=value".
        auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        juce::String value;

        if (argument.containsChar ('='))
        {
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        }
        else
        {
            if (i + 1 >= arguments.size())
                return juce::Result::fail ("Missing value after " + name);

            value = arguments[++i];
        }

        auto badNumber = [&] { return juce::Result::fail ("Bad number for " + name + ": \"" + value + "\""); };

        if (name == "--plugin")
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
            if (! parseDouble (value, options.sampleRate) || options.sampleRate < 8000.0 || options.sampleRate > 768000.0)
                return badNumber();
        }
        else if (name == "--quality")
        {
            if (! parseInt (value, options.quality) || options.quality < 1 || options.quality > 3)
                return badNumber();
        }
        else if (name == "--level-db")
        {
            if (! parseDouble (value, options.levelDb) || std::abs (options.levelDb) >= 400.0)
                return badNumber();
        }
        else if (name == "--frequency")
        {
            if (! parseDouble (value, options.frequencyHz) || options.frequencyHz <= 0.0)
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
                return juce::Result::fail ("--param needs <name>=<value>, not \"" + value + "\"");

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
        else if (name == "--lv2-path")
        {
            options.lv2Folders.add (juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName());
        }
        else if (name == "--out")
        {
            curvesFile = value;
        }
        else if (name == "--json")
        {
            jsonFile = value;
        }
        else if (name == "--png")
        {
            if (value.trim().isEmpty())
                return juce::Result::fail ("--png needs a file name");

            pngFile = value;
        }
        else if (name == "--timeout")
        {
            if (! parseDouble (value, timeoutSeconds) || timeoutSeconds <= 0.0 || timeoutSeconds > 1.0e6)
                return badNumber();
        }
        else if (name == "--compare")
        {
            compareFile = value;
        }
        else if (name == "--tolerance-db")
        {
            if (! parseDouble (value, toleranceDb) || toleranceDb < 0.0)
                return badNumber();
        }
        else if (name == "--tolerance-deg")
        {
            if (! parseDouble (value, toleranceDegrees) || toleranceDegrees < 0.0)
                return badNumber();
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

    if (checkLatency && options.analysis != MeasurementAnalysis::linearImpulse)
        return juce::Result::fail ("--check-latency measures the delay from the impulse response: use it with --analysis linear-impulse");

    // Checked once all options are read: --sample-rate may follow --frequency.
    if (const auto problem = options.describeFrequencyProblem(); problem.isNotEmpty())
        return juce::Result::fail (problem);

    return juce::Result::ok();
}
