/*
 * Builds the catalogue's cases, measures them in child processes and checks them. prepare finds
 * the plug-ins, keeps this shard's, makes one case per analysis and sample rate and sorts them by
 * name. measure then groups neighbouring cases of one plug-in and hands each group to one child
 * run from a pool of worker threads, passing each outcome through the latency and expectation
 * checks. applyBaselines comes last: it either writes each measured case's curves text as a
 * baseline file listed in an index, or compares the case with that file. A case whose status is
 * already set before measure is reported without a child.
 */
#include "cli/CatalogueRun.h"
#include "cli/CataloguePlugins.h"
#include "cli/CurveComparison.h"
#include "cli/IsolatedMeasurement.h"
#include "cli/OutputFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace
{
int defaultJobs()
{
    // hardware_concurrency may give 0 when it cannot tell; the floor keeps at least one worker.
    return juce::jmax (1, (int) std::thread::hardware_concurrency());
}

// True when the option's list of analyses holds this one; an option with an empty list goes to
// every analysis.
bool reads (const juce::String& option, MeasurementAnalysis analysis)
{
    const auto takers = MeasureCommandLine::getAnalysesTaking (option);
    return takers.empty() || std::find (takers.begin(), takers.end(), analysis) != takers.end();
}

// Maps the file stem of each baseline to the name of the case it was written for.
const char* indexFileName = "index.json";
} // namespace

CatalogueRun::CatalogueRun (const MeasureCommandLine& c) : commandLine (c) {}

juce::Result CatalogueRun::prepare()
{
    std::vector<CataloguePlugin> plugins;
    // A job count of 0 or less means one job per hardware thread.
    const int jobs = commandLine.jobs > 0 ? commandLine.jobs : defaultJobs();

    if (auto found = CataloguePlugins::find (commandLine.pluginSources, commandLine.options.lv2Folders, jobs, commandLine.timeoutSeconds,
                                             commandLine.verbose, plugins);
        found.failed())
        return found;

    // shardIndex counts from 1, so with 3 shards, shard 2 keeps the plug-ins whose hash modulo 3
    // is 1.
    for (const auto& plugin : plugins)
    {
        // A stable share by plug-in: all of a plug-in's cases land in the same shard.
        if (commandLine.shardCount > 0
            && (int) (CatalogueCase::stableHash (plugin.id) % (juce::uint64) commandLine.shardCount) != commandLine.shardIndex - 1)
            continue;

        for (const auto analysis : commandLine.analyses)
            for (const auto rate : commandLine.sampleRates)
            {
                CatalogueCase c;
                c.plugin = plugin;
                c.analysis = analysis;
                c.sampleRate = rate;

                // A skipped plug-in, or one whose listing failed, still gets its cases with the
                // status already set, so measure reports them without a child; an empty status
                // marks a case to measure.
                if (plugin.skipReason.isNotEmpty())
                {
                    c.status = "skipped";
                    c.message = plugin.skipReason;
                }
                else if (plugin.listingStatus.isNotEmpty())
                {
                    c.status = plugin.listingStatus;
                    c.message = plugin.listingMessage;
                    c.step = "listing the plug-ins of its file";
                }

                cases.push_back (c);
            }
    }

    // measure groups neighbouring cases of the same plug-in, so this order decides how the cases
    // are shared among children, and it fixes the order of the reports.
    std::sort (cases.begin(), cases.end(), [] (const auto& a, const auto& b) { return a.getName() < b.getName(); });
    return juce::Result::ok();
}

juce::StringArray CatalogueRun::getCaseArguments (const CatalogueCase& c) const
{
    // Each case names its plug-in, analysis and rate; the options of the command line follow.
    juce::StringArray arguments { "--plugin", c.plugin.id, "--analysis", MeasurementOptions::getAnalysisName (c.analysis),
                                  "--sample-rate", juce::String (c.sampleRate) };

    // What the command line gave every case, where the case's analysis reads it.
    for (const auto& [name, value] : commandLine.caseOptions)
    {
        // --lv2-path is left out here and added below from the plug-in's folders and the run's, so
        // that no folder is passed twice.
        if (! reads (name, c.analysis) || name == "--lv2-path")
            continue;

        arguments.add (name);

        // These two are flags and take no value.
        if (name != "--check-latency" && name != "--verbose")
            arguments.add (value);
    }

    // Each parameter of the plug-in becomes a pair; e.g. gain set to -6 gives --param gain=-6.
    for (const auto& [name, value] : c.plugin.parameters)
        arguments.addArray ({ "--param", name + "=" + value });

    for (const auto& folder : c.plugin.lv2Folders)
        arguments.addArray ({ "--lv2-path", folder });

    // The run's folders follow the plug-in's own, skipping any the plug-in already gave.
    for (const auto& folder : commandLine.options.lv2Folders)
        if (! c.plugin.lv2Folders.contains (folder))
            arguments.addArray ({ "--lv2-path", folder });

    // The child draws the picture when it is given a file name, and writes the curves as
    // text only for the baselines; the run keeps the bytes.
    if (commandLine.pngFile.isNotEmpty())
        arguments.addArray ({ "--png", "picture.png" });

    if (commandLine.baselineFolder.isNotEmpty())
        arguments.addArray ({ "--out", "curves.txt" });

    return arguments;
}

// A case that did not finish takes the outcome's status name and message and is not checked;
// summary and curves come only from a finished one.
void CatalogueRun::takeOutcome (CatalogueCase& c, MeasurementOutcome outcome, double seconds) const
{
    c.seconds = seconds;
    c.step = outcome.step;

    if (outcome.status != MeasurementOutcome::Status::done)
    {
        c.status = outcome.getStatusName();
        c.message = outcome.message;
        return;
    }

    c.status = "ok";
    c.summary = outcome.summary;
    c.curvesText = outcome.curvesText;

    if (commandLine.pngFile.isNotEmpty() && ! outcome.picture.isEmpty())
    {
        // The picture goes to the --png folder under the working directory, named by the case's
        // file stem; e.g. pics and stem X give pics/X.png.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (commandLine.pngFile).getChildFile (c.getFileStem() + ".png");

        // The folder is made as --report's is.
        file.getParentDirectory().createDirectory();

        // A picture that cannot be written makes the case failed; checkCase still runs afterwards.
        if (const auto written = OutputFile::write (file.getFullPathName(), outcome.picture.getData(), outcome.picture.getSize()); written.failed())
        {
            c.status = "failed";
            c.message = written.getErrorMessage();
        }
        else
        {
            c.pictureFile = file.getFullPathName();
        }
    }

    checkCase (c);
}

// Gathers every failed check into one message joined by "; " under the status outside, so all
// problems of a case show; a case passing every check keeps its status.
void CatalogueRun::checkCase (CatalogueCase& c) const
{
    juce::StringArray problems;

    if (commandLine.checkLatency && c.analysis == MeasurementAnalysis::linearImpulse)
    {
        // measured stays a var so that an absent figure (void) is told apart from zero; an absent
        // reported latency reads as 0.
        const auto measured = c.summary["measuredLatencySamples"];
        const int reported = (int) c.summary["reportedLatencySamples"];

        // Within one sample passes: reported 64 with measured 64.8 passes, 66 fails. The negated
        // test also fails a measured value that is not a number.
        if (measured.isVoid() || ! (std::abs ((double) measured - reported) <= 1.0))
            problems.add ("latency reported " + juce::String (reported) + ", measured "
                          + (measured.isVoid() ? juce::String ("nothing") : measured.toString()) + " samples");
    }

    for (const auto& expectation : commandLine.expectations)
    {
        const auto check = expectation.check (c.summary);

        if (check.verdict != Expectation::Verdict::met)
            problems.add ("expectation not met: " + check.message);
    }

    if (! problems.isEmpty())
    {
        c.status = "outside";
        c.message = problems.joinIntoString ("; ");
    }
}

void CatalogueRun::measure()
{
    const int jobs = commandLine.jobs > 0 ? commandLine.jobs : defaultJobs();
    // The rewritten bar is drawn only when stderr is a terminal; otherwise each case prints one
    // line of its own, which suits logs.
    const bool terminal = ::isatty (STDERR_FILENO) != 0;
    const int total = (int) cases.size();
    // next hands out group indices to the workers; finished and the printing are guarded by
    // reportLock.
    std::atomic<size_t> next { 0 };
    std::mutex reportLock;
    int finished = 0;

    auto report = [&] (const CatalogueCase& c)
    {
        const std::lock_guard<std::mutex> lock (reportLock);
        ++finished;
        const auto line = "[" + juce::String (finished) + "/" + juce::String (total) + "] " + c.getDisplayName() + " "
                        + MeasurementOptions::getAnalysisName (c.analysis)
                        + (commandLine.sampleRates.size() > 1 ? " " + juce::String (juce::roundToInt (c.sampleRate)) + " Hz" : juce::String())
                        + " " + c.status + " " + juce::String (c.seconds, 2) + " s";

        if (terminal)
        {
            // One line that is rewritten: a bar, the count and the last case.
            const int width = 30;
            // E.g. 7 of 20 finished fills 7 × 30 / 20 = 10 cells; a run with no cases shows a full
            // bar.
            const int filled = total > 0 ? finished * width / total : width;
            auto bar = "\r[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled) + "] " + line;
            // Cut and padded to 150 characters so that after the carriage return a shorter line
            // covers all of a longer one; the last case ends it with a newline.
            std::cerr << bar.substring (0, 150).paddedRight (' ', 150) << (finished == total ? "\n" : "") << std::flush;
        }
        else
        {
            std::cerr << line << std::endl;
        }
    };

    // The cases of one plug-in (next to each other in the order of names) go to one child,
    // which loads the plug-in's format and the LV2 world once; the rest is reported as is.
    std::vector<std::vector<size_t>> groups;

    // A case with its status set gets a group of its own; a case to measure joins the last group
    // only when that group is also to be measured and is of the same plug-in. E.g. A thd, A imd, B
    // skipped, B skipped gives {0, 1}, {2}, {3}.
    for (size_t i = 0; i < cases.size(); ++i)
    {
        if (cases[i].status.isNotEmpty())
            groups.push_back ({ i });
        else if (! groups.empty() && cases[groups.back().front()].status.isEmpty()
                 && cases[groups.back().front()].plugin.id == cases[i].plugin.id)
            groups.back().push_back (i);
        else
            groups.push_back ({ i });
    }

    std::vector<std::thread> workers;

    for (int i = 0; i < jobs; ++i)
        workers.emplace_back ([&]
        {
            // Each worker takes the next group by an atomic increment until none is left, so no
            // group is taken twice; groups finish in any order.
            for (auto index = next++; index < groups.size(); index = next++)
            {
                const auto& group = groups[index];

                // Such a group holds only its one case, which is reported, not run.
                if (cases[group.front()].status.isNotEmpty())
                {
                    report (cases[group.front()]);
                    continue;
                }

                std::vector<juce::StringArray> arguments;

                for (const auto c : group)
                    arguments.push_back (getCaseArguments (cases[c]));

                // runCases calls back with the index within the group, which leads back to the
                // case; only this worker writes the group's cases, and report takes the lock.
                IsolatedMeasurement::runCases (arguments, commandLine.timeoutSeconds,
                                               [&] (size_t at, MeasurementOutcome outcome, double seconds)
                                               {
                                                   auto& c = cases[group[at]];
                                                   takeOutcome (c, std::move (outcome), seconds);
                                                   report (c);
                                               });
            }
        });

    // Every case has its outcome once all workers have joined.
    for (auto& worker : workers)
        worker.join();
}

// Does nothing without a baseline folder. When updating, it writes the curves of each measured
// case and adds them to the index; otherwise it compares each measured case with its file, turns a
// change into outside, and lists indexed baselines that no case matched.
juce::Result CatalogueRun::applyBaselines()
{
    if (commandLine.baselineFolder.isEmpty())
        return juce::Result::ok();

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (commandLine.baselineFolder);
    const auto indexFile = folder.getChildFile (indexFileName);

    // The index names the case of each baseline file, so that a missing one is named.
    auto index = juce::JSON::parse (indexFile.loadFileAsString());

    // A missing or unreadable index parses to no object and starts empty, so the first update
    // makes it.
    if (! index.isObject())
        index = juce::var (new juce::DynamicObject());

    if (commandLine.updateBaselines)
    {
        // createDirectory also succeeds when the folder already exists.
        if (! folder.createDirectory())
            return juce::Result::fail ("Could not make the baseline folder " + folder.getFullPathName());

        for (auto& c : cases)
        {
            // Only cases with curves, ok or outside, get a baseline; any other case leaves its old
            // file as it is.
            if (c.status != "ok" && c.status != "outside")
                continue;

            const auto file = folder.getChildFile (c.getFileStem() + ".txt");

            // The first failed write stops the update before the index is written.
            if (auto written = OutputFile::write (file.getFullPathName(), c.curvesText.data(), c.curvesText.size()); written.failed())
                return written;

            // Entries already in the index stay, so a shard's update adds to what earlier runs
            // wrote.
            index.getDynamicObject()->setProperty (c.getFileStem(), c.getName());
            c.baseline = "written";
        }

        return OutputFile::write (indexFile.getFullPathName(), juce::JSON::toString (index, false) + "\n");
    }

    juce::StringArray matched;

    for (auto& c : cases)
    {
        const auto file = folder.getChildFile (c.getFileStem() + ".txt");
        // Every case's stem counts as matched, even one that failed or was skipped, so its
        // baseline is not listed as missing.
        matched.add (c.getFileStem());

        if (c.status != "ok" && c.status != "outside")
            continue;

        // A case without a baseline file is new, not outside.
        if (! file.existsAsFile())
        {
            c.baseline = "new";
            c.baselineMessage = "no baseline yet";
            continue;
        }

        std::vector<CurveComparison::Graph> baseline, measured;
        juce::String message;
        // Stays refused unless both texts parse; a refusal counts as a change below.
        auto verdict = CurveComparison::Verdict::refused;

        if (! CurveComparison::parse (file.loadFileAsString(), baseline, message))
            message = "the baseline cannot be read: " + message;
        else if (! CurveComparison::parse (juce::String (c.curvesText), measured, message))
            message = "this run's curves cannot be compared: " + message;
        else
            verdict = CurveComparison::compare (baseline, measured,
                                                CurveComparison::forAnalysis (c.analysis, commandLine.options.linearDisplay,
                                                                              commandLine.toleranceDb, commandLine.toleranceDegrees),
                                                message);

        c.baselineMessage = message;

        // Outside and refused both mark the case changed and outside, after any message the checks
        // left.
        if (verdict == CurveComparison::Verdict::within)
        {
            c.baseline = "same";
        }
        else
        {
            c.baseline = "changed";
            c.status = "outside";
            c.message = (c.message.isNotEmpty() ? c.message + "; " : juce::String()) + "changed from the baseline: " + message;
        }
    }

    // A share of the cases cannot tell which of the others are gone.
    if (commandLine.shardCount == 0)
        if (auto* object = index.getDynamicObject())
            for (const auto& property : object->getProperties())
                if (! matched.contains (property.name.toString()))
                    missingBaselines.add (property.value.toString());

    return juce::Result::ok();
}
