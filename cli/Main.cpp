// klanquist-measure: the command line over MeasurementSession.

#include "cli/MeasureCommandLine.h"
#include "cli/MeasurementSession.h"

#include <fstream>
#include <iostream>

namespace
{
enum ExitCode { exitOk = 0, exitMeasurementFailed = 1, exitBadArguments = 2 };

bool writeCurves (const juce::String& path, const std::vector<analysis::CurveTextFormat::SourceCurves>& curves)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    std::ofstream stream (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    analysis::CurveTextFormat::write (stream, curves);
    return static_cast<bool> (stream);
}

bool writeJson (const juce::String& path, const juce::var& summary)
{
    const auto text = juce::JSON::toString (summary, false) + "\n";

    if (path == "-")
    {
        std::cout << text.toStdString() << std::flush;
        return static_cast<bool> (std::cout);
    }

    return juce::File::getCurrentWorkingDirectory().getChildFile (path).replaceWithText (text, false, false, "\n");
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    MeasureCommandLine commandLine;

    if (auto parsed = commandLine.parse (arguments); parsed.failed())
    {
        std::cerr << "klanquist-measure: " << parsed.getErrorMessage() << "\n(--help shows the usage)" << std::endl;
        return exitBadArguments;
    }

    if (commandLine.helpRequested)
    {
        std::cout << MeasureCommandLine::getUsage();
        return exitOk;
    }

    // A message manager for plug-in hosting; no window is ever made, so no display is needed.
    juce::ScopedJuceInitialiser_GUI juce;

    const double start = juce::Time::getMillisecondCounterHiRes();
    double lastReport = start;
    bool reported = false;

    auto progress = [&] (const juce::String& stage, double fraction)
    {
        const double now = juce::Time::getMillisecondCounterHiRes();

        // Quiet for short runs; once a second afterwards.
        if (now - start < 1000.0 || now - lastReport < 1000.0)
            return;

        lastReport = now;
        reported = true;
        std::cerr << "klanquist-measure: " << stage << " " << juce::roundToInt (fraction * 100.0) << " %" << std::endl;
    };

    int exitCode = exitOk;

    {
        MeasurementSession session (commandLine.options);
        const auto result = session.run (progress);

        if (reported)
            std::cerr << "klanquist-measure: done in "
                      << juce::String ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, 1) << " s" << std::endl;

        if (result.failed())
        {
            std::cerr << "klanquist-measure: " << result.getErrorMessage() << std::endl;
            exitCode = exitMeasurementFailed;
        }
        else
        {
            if (commandLine.curvesFile.isNotEmpty() && ! writeCurves (commandLine.curvesFile, session.getCurves()))
            {
                std::cerr << "klanquist-measure: could not write " << commandLine.curvesFile << std::endl;
                exitCode = exitMeasurementFailed;
            }

            if (commandLine.jsonFile.isNotEmpty() && ! writeJson (commandLine.jsonFile, session.getSummary()))
            {
                std::cerr << "klanquist-measure: could not write " << commandLine.jsonFile << std::endl;
                exitCode = exitMeasurementFailed;
            }
        }
    }

    return exitCode;
}
