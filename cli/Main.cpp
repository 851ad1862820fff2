// klanquist-measure: the command line over MeasurementSession. By default the plug-in runs in
// a child process (this program started again), so that a plug-in that crashes or hangs
// ends in a message and exit code 3 rather than taking the measurer along.

#include "cli/AnalysisPicture.h"
#include "cli/CataloguePlugins.h"
#include "cli/CatalogueReports.h"
#include "cli/CatalogueRun.h"
#include "cli/CurveComparison.h"
#include "cli/IsolatedMeasurement.h"
#include "cli/MeasureCommandLine.h"
#include "cli/MeasurementSession.h"
#include "cli/MeasurementWatchdog.h"
#include "cli/OutputFile.h"
#include "views/SpecSheetPage.h"
#include "views/SpecSheetPicture.h"
#include "views/ViewFactory.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <set>

#include <sys/prctl.h>
#include <csignal>
#include <unistd.h>

namespace
{
enum ExitCode { exitOk = 0, exitMeasurementFailed = 1, exitBadArguments = 2, exitCrashedOrTimedOut = 3, exitOutsideTolerance = 4 };

/** Keeps what JUCE's plug-in formats log while they load modules ("Loading LADSPA module …",
    "Attempting to load VST …") off stderr: they log through juce::Logger, which writes to
    stderr when no logger is set. Installed in the measurer and in its child process unless
    --verbose is given. */
class SilentLogger final : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

juce::Result writeJson (const juce::String& path, const juce::var& summary)
{
    const auto text = juce::JSON::toString (summary, false) + "\n";

    if (path == "-")
        return OutputFile::writeToDescriptor (STDOUT_FILENO, text.toRawUTF8(), text.getNumBytesAsUTF8(), "standard output");

    return OutputFile::write (path, text);
}

/** The JSON of a run that produced no figures. */
juce::var statusOnly (const MeasurementOutcome& outcome, double elapsedSeconds)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("status", outcome.getStatusName());
    object->setProperty ("message", outcome.message);
    object->setProperty ("step", outcome.step);
    object->setProperty ("exitCode", outcome.getExitCode());
    object->setProperty ("elapsedSeconds", elapsedSeconds);
    return juce::var (object);
}

CurveComparison::Options getComparisonOptions (const MeasureCommandLine& commandLine)
{
    return CurveComparison::forAnalysis (commandLine.options.analysis, commandLine.options.linearDisplay, commandLine.toleranceDb,
                                         commandLine.toleranceDegrees);
}

/** Runs the session here, reporting progress to stderr (once a second after the first).
    With `withPicture`, the outcome also holds the view's picture of the result; with
    `withCurves`, the curves as text. `formats` may be a format manager kept for several runs. */
MeasurementOutcome runHere (const MeasurementOptions& options, bool withPicture, bool withCurves,
                            const MeasurementSession::StepCallback& onStep, juce::AudioPluginFormatManager* formats = nullptr)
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
        MeasurementSession session (options, formats);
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

            if (withCurves)
                outcome.curvesText = analysis::CurveTextFormat::toText (session.getCurves());

            if (withPicture)
            {
                // Drawn here, beside the engines: the view computes its curves from their
                // last blocks, as it does on screen.
                lastStep = "drawing the picture";

                if (onStep)
                    onStep (lastStep);

                // The data sheet has no view: its page is drawn from its figures.
                if (options.analysis == MeasurementAnalysis::specSheet)
                    outcome.picture = SpecSheetPicture::encodePng (SpecSheetPicture::paint (SpecSheetText::columnsOf (outcome.summary)));
                else
                    outcome.picture = AnalysisPicture::encodePng (AnalysisPicture::paint (options.analysis, options.getMeasurementSettings(),
                                                                                          session.getEngines(), ViewFactory::defaultContentWidth,
                                                                                          ViewFactory::defaultContentHeight));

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

/** A catalogue run (--plugins-from) or a merge of catalogue reports (--merge-reports). */
int runCatalogue (const MeasureCommandLine& commandLine)
{
    std::vector<CatalogueCase> cases;
    juce::StringArray missingBaselines;

    if (! commandLine.mergeReports.isEmpty())
    {
        std::set<juce::String> names;

        for (const auto& path : commandLine.mergeReports)
        {
            std::vector<CatalogueCase> read;

            if (auto result = CatalogueReports::readJson (juce::File::getCurrentWorkingDirectory().getChildFile (path), read, missingBaselines);
                result.failed())
            {
                std::cerr << "klanquist-measure: " << result.getErrorMessage() << std::endl;
                return exitBadArguments;
            }

            for (auto& c : read)
            {
                if (! names.insert (c.getName()).second)
                {
                    std::cerr << "klanquist-measure: the case \"" << c.getName() << "\" is in more than one report (" << path
                              << "): merge the reports of different shards" << std::endl;
                    return exitBadArguments;
                }

                cases.push_back (std::move (c));
            }
        }

        std::sort (cases.begin(), cases.end(), [] (const auto& a, const auto& b) { return a.getName() < b.getName(); });
    }
    else
    {
        CatalogueRun run (commandLine);

        if (auto prepared = run.prepare(); prepared.failed())
        {
            std::cerr << "klanquist-measure: " << prepared.getErrorMessage() << std::endl;
            return exitBadArguments;
        }

        run.measure();
        cases = run.getCases();

        if (auto applied = run.applyBaselines(); applied.failed())
        {
            std::cerr << "klanquist-measure: " << applied.getErrorMessage() << std::endl;
            return exitMeasurementFailed;
        }

        cases = run.getCases();
        missingBaselines = run.missingBaselines;
    }

    int exitCode = CatalogueReports::getExitCode (cases);
    juce::StringArray writeFailures;

    auto check = [&writeFailures] (const juce::Result& written)
    {
        if (written.failed())
            writeFailures.add (written.getErrorMessage());
    };

    if (commandLine.jsonFile.isNotEmpty())
        check (writeJson (commandLine.jsonFile, CatalogueReports::toJson (cases, missingBaselines)));

    if (commandLine.junitFile.isNotEmpty())
        check (OutputFile::write (commandLine.junitFile, CatalogueReports::toJUnit (cases)));

    if (commandLine.reportFolder.isNotEmpty())
        check (CatalogueReports::writeHtml (juce::File::getCurrentWorkingDirectory().getChildFile (commandLine.reportFolder), cases,
                                            missingBaselines));

    // The table goes to standard output unless the JSON does.
    const auto summary = CatalogueReports::getSummary (cases, missingBaselines);
    (commandLine.jsonFile == "-" ? std::cerr : std::cout) << summary << std::flush;

    for (const auto& failure : writeFailures)
        std::cerr << "klanquist-measure: " << failure << std::endl;

    if (! writeFailures.isEmpty())
        exitCode = juce::jmax (exitCode, (int) exitMeasurementFailed);

    return exitCode;
}

/** A picture is drawn for --png, and for --html, which holds it. */
bool wantsPicture (const MeasureCommandLine& commandLine)
{
    return commandLine.pngFile.isNotEmpty() || commandLine.htmlFile.isNotEmpty();
}

/** Whether a measurement's curves as text are needed: for --out or --compare. */
bool needsCurves (const MeasureCommandLine& commandLine)
{
    return commandLine.curvesFile.isNotEmpty() || commandLine.compareFile.isNotEmpty();
}

/** Leaves a child's results in `folder`; the child's exit code for them. */
int writeResults (const juce::File& folder, const MeasurementOutcome& outcome)
{
    auto path = [&folder] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    if (outcome.status != MeasurementOutcome::Status::done)
    {
        if (const auto written = OutputFile::write (path (IsolatedMeasurement::errorFileName), outcome.message); written.failed())
            std::cerr << "klanquist-measure: " << written.getErrorMessage() << std::endl;

        return outcome.status == MeasurementOutcome::Status::badArguments ? exitBadArguments : exitMeasurementFailed;
    }

    auto written = juce::Result::ok();

    if (! outcome.curvesText.empty())
        written = OutputFile::write (path (IsolatedMeasurement::curvesFileName), outcome.curvesText.data(), outcome.curvesText.size());

    if (written.wasOk() && ! outcome.picture.isEmpty())
        written = OutputFile::write (path (IsolatedMeasurement::pictureFileName), outcome.picture.getData(), outcome.picture.getSize());

    if (written.wasOk())
        written = OutputFile::write (path (IsolatedMeasurement::summaryFileName), juce::JSON::toString (outcome.summary, false));

    if (written.failed())
    {
        // The results cannot reach the measurer; the error file may still.
        OutputFile::write (path (IsolatedMeasurement::errorFileName), written.getErrorMessage());
        return exitMeasurementFailed;
    }

    return exitOk;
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
    const auto outcome = runHere (commandLine.options, wantsPicture (commandLine), needsCurves (commandLine), report);
    return writeResults (juce::File (commandLine.childOutputFolder), outcome);
}

/** The child process of several cases of one plug-in (IsolatedMeasurement::runCases): each
    case's results go to a folder named by its index, with the exit code it would have had
    alone; each step is reported as "<case> <step>". One format manager serves every case. */
int runCasesAsChild (const MeasureCommandLine& commandLine)
{
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);

    const auto list = juce::JSON::parse (juce::File (commandLine.childCasesPath).loadFileAsString());
    const auto* cases = list.getArray();

    if (cases == nullptr)
        return exitMeasurementFailed;

    std::vector<MeasureCommandLine> commandLines ((size_t) cases->size());
    juce::StringArray plugins;

    for (size_t i = 0; i < commandLines.size(); ++i)
    {
        juce::StringArray arguments;

        if (const auto* items = cases->getReference ((int) i).getArray())
            for (const auto& item : *items)
                arguments.add (item.toString());

        // The arguments of a case were read once by the measurer already.
        if (commandLines[i].parse (arguments).failed())
            return exitBadArguments;

        plugins.addArray ({ commandLines[i].options.plugin, commandLines[i].options.plugin2 });

        if (commandLines[i].verbose)
            juce::Logger::setCurrentLogger (nullptr);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto formats = MeasurementSession::createFormatManager (plugins);
    const juce::File folder (commandLine.childOutputFolder);

    for (size_t i = 0; i < commandLines.size(); ++i)
    {
        const auto& caseLine = commandLines[i];
        const int fd = commandLine.childReportFd;
        auto report = [fd, i] (const juce::String& step)
        {
            const auto line = (juce::String ((int) i) + " " + step + "\n").toStdString();

            if (fd >= 0)
                [[maybe_unused]] const auto written = ::write (fd, line.data(), line.size());
        };

        report ("starting the measurement");
        const auto outcome = runHere (caseLine.options, wantsPicture (caseLine), needsCurves (caseLine), report, formats.get());
        const auto caseFolder = folder.getChildFile (juce::String ((int) i));
        caseFolder.createDirectory();
        const int code = writeResults (caseFolder, outcome);

        // Written last: the case's files are complete.
        OutputFile::write (caseFolder.getChildFile (IsolatedMeasurement::exitCodeFileName).getFullPathName(), juce::String (code));
    }

    return exitOk;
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

    // Set before any plug-in format is made, here and in the child (which parses the same
    // arguments); the logger is only read, never deleted while in use.
    SilentLogger silentLogger;

    if (! commandLine.verbose)
        juce::Logger::setCurrentLogger (&silentLogger);

    struct LoggerReset
    {
        ~LoggerReset()  { juce::Logger::setCurrentLogger (nullptr); }
    } loggerReset;

    if (commandLine.childListPath.isNotEmpty())
        return CataloguePlugins::listInChild (commandLine.childListPath, commandLine.options.lv2Folders);

    if (commandLine.childCasesPath.isNotEmpty())
        return runCasesAsChild (commandLine);

    if (commandLine.childOutputFolder.isNotEmpty())
        return runAsChild (commandLine);

    // A reader that goes away (a closed pipe or FIFO) is a write error with a message, not
    // a silent death; the child gets the default back (IsolatedMeasurement).
    ::signal (SIGPIPE, SIG_IGN);

    if (commandLine.isCatalogue())
        return runCatalogue (commandLine);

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

    const auto started = std::chrono::steady_clock::now();
    auto elapsedSeconds = [started]
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    };

    auto reportFailure = [&commandLine, &elapsedSeconds] (const MeasurementOutcome& outcome)
    {
        std::cerr << "klanquist-measure: " << outcome.message << std::endl;

        if (commandLine.jsonFile.isNotEmpty())
            if (const auto written = writeJson (commandLine.jsonFile, statusOnly (outcome, elapsedSeconds())); written.failed())
                std::cerr << "klanquist-measure: " << written.getErrorMessage() << std::endl;
    };

    MeasurementOutcome outcome;

    if (commandLine.inProcess)
    {
        // A message manager for plug-in hosting; no window is ever made, so no display is needed.
        juce::ScopedJuceInitialiser_GUI juce;
        MeasurementWatchdog watchdog (commandLine.timeoutSeconds, reportFailure);
        outcome = runHere (commandLine.options, wantsPicture (commandLine), needsCurves (commandLine),
                           [&watchdog] (const juce::String& step) { watchdog.setStep (step); });
    }
    else
    {
        outcome = IsolatedMeasurement::run (arguments, commandLine.timeoutSeconds);
    }

    const double measurementSeconds = elapsedSeconds();

    if (outcome.status != MeasurementOutcome::Status::done)
    {
        reportFailure (outcome);
        return outcome.getExitCode();
    }

    int exitCode = exitOk;
    auto* object = outcome.summary.getDynamicObject();

    if (object == nullptr)
    {
        outcome.summary = juce::var (new juce::DynamicObject());
        object = outcome.summary.getDynamicObject();
    }

    object->setProperty ("elapsedSeconds", measurementSeconds);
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

        auto* comparison = new juce::DynamicObject();
        comparison->setProperty ("baseline", commandLine.compareFile);
        comparison->setProperty ("verdict", verdictNames[(int) verdict]);
        comparison->setProperty ("message", message);
        object->setProperty ("comparison", juce::var (comparison));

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

    if (commandLine.checkLatency)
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

    if (commandLine.checkRealtime)
    {
        // Each slot: what a real-time host cannot accept of it.
        for (const auto& slot : { outcome.summary, outcome.summary["slot2"] })
        {
            if (! slot.isObject())
                continue;

            for (const auto& failure : commandLine.realtimeCheck.findFailures (slot))
            {
                std::cerr << "klanquist-measure: not real-time safe: " << slot["plugin"]["name"].toString() << ": " << failure << std::endl;

                if (exitCode == exitOk)
                    exitCode = exitOutsideTolerance;
            }
        }
    }

    if (! commandLine.expectations.empty())
    {
        juce::Array<juce::var> verdicts;

        for (const auto& expectation : commandLine.expectations)
        {
            const auto check = expectation.check (outcome.summary);
            const bool met = check.verdict == Expectation::Verdict::met;
            std::cerr << "klanquist-measure: expectation " << (met ? "met: " : "not met: ") << check.message << std::endl;
            verdicts.add (expectation.toJson (check));

            if (! met && exitCode == exitOk)
                exitCode = exitOutsideTolerance;
        }

        object->setProperty ("expectations", verdicts);
    }

    // The files are written whatever the verdicts, for CI to keep; the JSON last, so that
    // it can say when another file could not be written.
    juce::StringArray writeFailures;

    if (commandLine.curvesFile.isNotEmpty())
        if (const auto written = OutputFile::write (commandLine.curvesFile, outcome.curvesText.data(), outcome.curvesText.size());
            written.failed())
            writeFailures.add (written.getErrorMessage());

    if (commandLine.pngFile.isNotEmpty())
    {
        if (outcome.picture.isEmpty())
            writeFailures.add ("the measurement process left no picture");
        else if (const auto written = OutputFile::write (commandLine.pngFile, outcome.picture.getData(), outcome.picture.getSize());
                 written.failed())
            writeFailures.add (written.getErrorMessage());
    }

    if (commandLine.htmlFile.isNotEmpty())
    {
        const auto page = SpecSheetPage::html (SpecSheetText::columnsOf (outcome.summary), outcome.picture);

        if (const auto written = OutputFile::write (commandLine.htmlFile, page); written.failed())
            writeFailures.add (written.getErrorMessage());
    }

    if (! writeFailures.isEmpty())
    {
        for (const auto& failure : writeFailures)
            std::cerr << "klanquist-measure: " << failure << std::endl;

        // The figures stay: they were measured; the status says the run did not deliver.
        exitCode = exitMeasurementFailed;
        object->setProperty ("status", "failed");
        object->setProperty ("message", writeFailures.joinIntoString ("\n"));
        object->setProperty ("step", "writing the output files");
        object->setProperty ("exitCode", exitCode);
    }

    if (commandLine.jsonFile.isNotEmpty())
    {
        if (const auto written = writeJson (commandLine.jsonFile, outcome.summary); written.failed())
        {
            std::cerr << "klanquist-measure: " << written.getErrorMessage() << std::endl;
            exitCode = exitMeasurementFailed;
        }
    }

    return exitCode;
}
