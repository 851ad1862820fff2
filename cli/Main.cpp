// klanquist-measure: the command line over MeasurementSession. By default the plug-in runs in
// a child process (this program started again), so that a plug-in that crashes or hangs
// ends in a message and exit code 3 rather than taking the measurer along.

#include "cli/AnalysisPicture.h"
#include "cli/CurveComparison.h"
#include "cli/IsolatedMeasurement.h"
#include "cli/MeasureCommandLine.h"
#include "cli/MeasurementSession.h"
#include "cli/MeasurementWatchdog.h"
#include "views/ViewFactory.h"

#include <cmath>
#include <fstream>
#include <iostream>

#include <sys/prctl.h>
#include <csignal>
#include <unistd.h>

namespace
{
enum ExitCode { exitOk = 0, exitMeasurementFailed = 1, exitBadArguments = 2, exitCrashedOrTimedOut = 3, exitOutsideTolerance = 4 };

bool writeBytes (const juce::String& path, const std::string& bytes)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    std::ofstream stream (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    stream << bytes;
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

/** The JSON of a run that produced no figures. */
juce::var statusOnly (const MeasurementOutcome& outcome)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("status", outcome.getStatusName());
    object->setProperty ("message", outcome.message);
    object->setProperty ("step", outcome.step);
    object->setProperty ("exitCode", outcome.getExitCode());
    return juce::var (object);
}

CurveComparison::Options getComparisonOptions (const MeasureCommandLine& commandLine)
{
    const auto& options = commandLine.options;
    const bool linear = options.analysis == MeasurementAnalysis::linearImpulse || options.analysis == MeasurementAnalysis::linearNoise;

    CurveComparison::Options comparison;
    comparison.phaseInRadians = linear && options.linearDisplay == LinearDisplay::phase;
    comparison.tolerance = comparison.phaseInRadians ? commandLine.toleranceDegrees : commandLine.toleranceDb;

    switch (options.analysis)
    {
        case MeasurementAnalysis::linearImpulse:
        case MeasurementAnalysis::linearNoise:  comparison.xIsFrequency = options.linearDisplay != LinearDisplay::impulseResponse; break;
        case MeasurementAnalysis::thd:
        case MeasurementAnalysis::imd:
        case MeasurementAnalysis::thdSweep:
        case MeasurementAnalysis::gainSweep:
        case MeasurementAnalysis::hammerstein:  comparison.xIsFrequency = true; break;
        default:                                comparison.xIsFrequency = false; break;
    }

    return comparison;
}

/** Runs the session here, reporting progress to stderr (once a second after the first).
    With `withPicture`, the outcome also holds the view's picture of the result. */
MeasurementOutcome runHere (const MeasurementOptions& options, bool withPicture, const MeasurementSession::StepCallback& onStep)
{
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

    MeasurementOutcome outcome;

    {
        MeasurementSession session (options);
        juce::String lastStep;
        const auto result = session.run (progress, [&] (const juce::String& step)
        {
            lastStep = step;

            if (onStep)
                onStep (step);
        });

        if (reported)
            std::cerr << "klanquist-measure: done in "
                      << juce::String ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, 1) << " s" << std::endl;

        if (result.failed())
        {
            outcome.message = result.getErrorMessage();

            if (session.hasRefusedArguments())
                outcome.status = MeasurementOutcome::Status::badArguments;
        }
        else
        {
            outcome.status = MeasurementOutcome::Status::done;
            outcome.summary = session.getSummary();
            outcome.curvesText = analysis::CurveTextFormat::toText (session.getCurves());

            if (withPicture)
            {
                // Drawn here, beside the engines: the view computes its curves from their
                // last blocks, as it does on screen.
                lastStep = "drawing the picture";

                if (onStep)
                    onStep (lastStep);

                const auto image = AnalysisPicture::paint (options.analysis, options.getMeasurementSettings(), session.getEngines(),
                                                           ViewFactory::defaultContentWidth, ViewFactory::defaultContentHeight);
                outcome.picture = AnalysisPicture::encodePng (image);

                if (outcome.picture.isEmpty())
                {
                    outcome.status = MeasurementOutcome::Status::failed;
                    outcome.message = "Could not draw the picture of the " + MeasurementOptions::getAnalysisName (options.analysis)
                                    + " analysis";
                }
            }
        }

        outcome.step = lastStep;

        if (onStep)
            onStep (IsolatedMeasurement::closingStep);
    }

    return outcome;
}

/** The child process: measures and leaves its results in the folder it was given. */
int runAsChild (const MeasureCommandLine& commandLine)
{
    // A measurer killed while it waits must not leave its child running.
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);

    const int fd = commandLine.childReportFd;
    auto report = [fd] (const juce::String& step)
    {
        const auto line = (step + "\n").toStdString();

        if (fd >= 0)
            [[maybe_unused]] const auto written = ::write (fd, line.data(), line.size());
    };

    juce::ScopedJuceInitialiser_GUI juce;
    const auto outcome = runHere (commandLine.options, commandLine.pngFile.isNotEmpty(), report);
    const juce::File folder (commandLine.childOutputFolder);

    if (outcome.status != MeasurementOutcome::Status::done)
    {
        folder.getChildFile (IsolatedMeasurement::errorFileName).replaceWithText (outcome.message);
        return outcome.status == MeasurementOutcome::Status::badArguments ? exitBadArguments : exitMeasurementFailed;
    }

    const bool written = writeBytes (folder.getChildFile (IsolatedMeasurement::curvesFileName).getFullPathName(), outcome.curvesText)
                      && (outcome.picture.isEmpty()
                            || folder.getChildFile (IsolatedMeasurement::pictureFileName).replaceWithData (outcome.picture.getData(),
                                                                                                            outcome.picture.getSize()))
                      && folder.getChildFile (IsolatedMeasurement::summaryFileName)
                             .replaceWithText (juce::JSON::toString (outcome.summary, false), false, false, "\n");
    return written ? exitOk : exitMeasurementFailed;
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

    if (commandLine.childOutputFolder.isNotEmpty())
        return runAsChild (commandLine);

    // The baseline is read before anything is measured: a missing or garbled one is a
    // mistake in the command line.
    std::vector<CurveComparison::Graph> baseline;

    if (commandLine.compareFile.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (commandLine.compareFile);
        juce::MemoryBlock bytes;
        juce::String error;

        if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
            error = "it cannot be read";
        else
            CurveComparison::parse (bytes.toString(), baseline, error);

        if (error.isNotEmpty())
        {
            std::cerr << "klanquist-measure: Baseline " << commandLine.compareFile << " refused: " << error << std::endl;
            return exitBadArguments;
        }
    }

    auto reportFailure = [&commandLine] (const MeasurementOutcome& outcome)
    {
        std::cerr << "klanquist-measure: " << outcome.message << std::endl;

        if (commandLine.jsonFile.isNotEmpty() && ! writeJson (commandLine.jsonFile, statusOnly (outcome)))
            std::cerr << "klanquist-measure: could not write " << commandLine.jsonFile << std::endl;
    };

    MeasurementOutcome outcome;

    if (commandLine.inProcess)
    {
        // A message manager for plug-in hosting; no window is ever made, so no display is needed.
        juce::ScopedJuceInitialiser_GUI juce;
        MeasurementWatchdog watchdog (commandLine.timeoutSeconds, reportFailure);
        outcome = runHere (commandLine.options, commandLine.pngFile.isNotEmpty(),
                           [&watchdog] (const juce::String& step) { watchdog.setStep (step); });
    }
    else
    {
        outcome = IsolatedMeasurement::run (arguments, commandLine.timeoutSeconds);
    }

    if (outcome.status != MeasurementOutcome::Status::done)
    {
        reportFailure (outcome);
        return outcome.getExitCode();
    }

    int exitCode = exitOk;
    auto* object = outcome.summary.getDynamicObject();

    if (object != nullptr)
        object->setProperty ("status", outcome.getStatusName());

    if (commandLine.compareFile.isNotEmpty())
    {
        std::vector<CurveComparison::Graph> measured;
        juce::String message;
        auto verdict = CurveComparison::Verdict::refused;

        if (CurveComparison::parse (juce::String (outcome.curvesText), measured, message))
            verdict = CurveComparison::compare (baseline, measured, getComparisonOptions (commandLine), message);
        else
            message = "this run's curves cannot be compared: " + message;

        const char* verdictNames[] = { "within", "outside", "refused" };

        if (object != nullptr)
        {
            auto* comparison = new juce::DynamicObject();
            comparison->setProperty ("baseline", commandLine.compareFile);
            comparison->setProperty ("verdict", verdictNames[(int) verdict]);
            comparison->setProperty ("message", message);
            object->setProperty ("comparison", juce::var (comparison));
        }

        if (verdict == CurveComparison::Verdict::refused)
        {
            std::cerr << "klanquist-measure: Baseline " << commandLine.compareFile << " refused: " << message << std::endl;
            exitCode = exitBadArguments;
        }
        else
        {
            std::cerr << "klanquist-measure: compared with " << commandLine.compareFile << ": " << message << std::endl;

            if (verdict == CurveComparison::Verdict::outside)
                exitCode = exitOutsideTolerance;
        }
    }

    if (commandLine.checkLatency && object != nullptr)
    {
        // Each slot: a delay the host would compensate wrongly is a fault of the plug-in.
        for (const auto& slot : { outcome.summary, outcome.summary["slot2"] })
        {
            if (! slot.isObject())
                continue;

            const auto measured = slot["measuredLatencySamples"];
            const int reported = (int) slot["reportedLatencySamples"];
            const auto name = slot["plugin"]["name"].toString();

            if (measured.isVoid() || ! (std::abs ((double) measured - reported) <= 1.0))
            {
                std::cerr << "klanquist-measure: latency of " << name << ": reported " << reported << ", measured "
                          << (measured.isVoid() ? juce::String ("nothing") : measured.toString()) << " samples" << std::endl;
                if (exitCode == exitOk)
                    exitCode = exitOutsideTolerance;
            }
        }
    }

    if (commandLine.curvesFile.isNotEmpty() && ! writeBytes (commandLine.curvesFile, outcome.curvesText))
    {
        std::cerr << "klanquist-measure: could not write " << commandLine.curvesFile << std::endl;
        exitCode = exitMeasurementFailed;
    }

    if (commandLine.pngFile.isNotEmpty())
    {
        if (outcome.picture.isEmpty())
        {
            std::cerr << "klanquist-measure: the measurement process left no picture" << std::endl;
            exitCode = exitMeasurementFailed;
        }
        else if (! writeBytes (commandLine.pngFile, std::string (static_cast<const char*> (outcome.picture.getData()),
                                                                 outcome.picture.getSize())))
        {
            std::cerr << "klanquist-measure: could not write " << commandLine.pngFile << std::endl;
            exitCode = exitMeasurementFailed;
        }
    }

    if (commandLine.jsonFile.isNotEmpty() && ! writeJson (commandLine.jsonFile, outcome.summary))
    {
        std::cerr << "klanquist-measure: could not write " << commandLine.jsonFile << std::endl;
        exitCode = exitMeasurementFailed;
    }

    return exitCode;
}
