#include "cli/IsolatedMeasurement.h"
#include "plugins/ChildSpawn.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>


namespace
{
juce::String readText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) ? bytes.toString() : juce::String();
}

/** This program's own file. JUCE derives it from argv[0], which names no file when the
    measurer was started through PATH ("klanquist-measure ..."); the kernel's link does. */
juce::String ownExecutable()
{
    char path[4096];
    const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);

    if (length > 0)
        return juce::String::fromUTF8 (path, (int) length);

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
}

/** Starts this program with `arguments` after its name, its standard output on stderr and
    `reportFd` (close-on-exec here) handed over under its own number; 0 or the error number.
    Whatever the plug-in or its host library prints goes to stderr: standard output is the
    measurer's own (--json -). */
int spawnChild (const juce::StringArray& arguments, int reportFd, pid_t& child)
{
    juce::StringArray childArguments { ownExecutable() };
    childArguments.addArray (arguments);
    return ChildSpawn::start (childArguments, { { STDERR_FILENO, STDOUT_FILENO }, { reportFd, reportFd } }, child);
}

/** The outcome of a measurement that the child ended by itself with `exitCode`, from the
    files it left in `folder`. */
MeasurementOutcome readOutcome (const juce::File& folder, int exitCode, const juce::String& step, const juce::String& stepBeforeClosing)
{
    MeasurementOutcome outcome;
    outcome.step = step;

    if (exitCode == 0)
    {
        const auto summaryFile = folder.getChildFile (IsolatedMeasurement::summaryFileName);
        outcome.summary = juce::JSON::parse (readText (summaryFile));
        outcome.curvesText = readText (folder.getChildFile (IsolatedMeasurement::curvesFileName)).toStdString();

        if (const auto picture = folder.getChildFile (IsolatedMeasurement::pictureFileName); picture.existsAsFile())
            picture.loadFileAsData (outcome.picture);

        if (outcome.summary.isObject())
        {
            outcome.status = MeasurementOutcome::Status::done;
            return outcome;
        }

        outcome.message = "The measurement process left no results";
        return outcome;
    }

    // A run that failed names the step it failed in, not the closing that followed.
    outcome.step = step == IsolatedMeasurement::closingStep ? stepBeforeClosing : step;
    outcome.message = readText (folder.getChildFile (IsolatedMeasurement::errorFileName)).trim();

    // The child exits 2 on a parameter value the plug-in cannot take (bad arguments).
    if (exitCode == 2 && outcome.message.isNotEmpty())
        outcome.status = MeasurementOutcome::Status::badArguments;

    if (outcome.message.isEmpty())
        outcome.message = "The measurement process ended with exit code " + juce::String (exitCode) + " while " + step;

    return outcome;
}
} // namespace

MeasurementOutcome IsolatedMeasurement::run (const juce::StringArray& arguments, double timeoutSeconds)
{
    const double deadline = juce::Time::getMillisecondCounterHiRes() + timeoutSeconds * 1000.0;
    juce::String step = "starting the measurement";
    juce::String stepBeforeClosing = step;

    MeasurementOutcome failure;
    failure.step = step;

    const auto folder = juce::File::createTempFile ("klanquist-measure");

    if (! folder.createDirectory())
    {
        failure.message = "Could not make a temporary folder for the measurement";
        return failure;
    }

    struct FolderRemover
    {
        juce::File folder;
        ~FolderRemover()    { folder.deleteRecursively(); }
    } remover { folder };

    int fds[2];

    // Both ends close on exec: measurements started at the same time from other threads
    // must not inherit this pipe (its end would stay open until they end). The child's own
    // end is opened for it below.
    if (::pipe2 (fds, O_CLOEXEC) != 0)
    {
        failure.message = "Could not start the measurement process";
        return failure;
    }

    auto childArguments = arguments;
    childArguments.addArray ({ "--child-output", folder.getFullPathName(), "--child-report-fd", juce::String (fds[1]) });

    pid_t child = 0;
    const int spawned = spawnChild (childArguments, fds[1], child);
    ::close (fds[1]);

    if (spawned != 0)
    {
        ::close (fds[0]);
        failure.message = "Could not start the measurement process: " + juce::String (std::strerror (spawned));
        return failure;
    }

    std::string pending;
    bool pipeOpen = true;
    int status = 0;

    for (;;)
    {
        const double remaining = deadline - juce::Time::getMillisecondCounterHiRes();

        if (remaining <= 0.0)
        {
            ChildSpawn::killAndReap (child);
            ::close (fds[0]);
            return MeasurementOutcome::timedOut (timeoutSeconds, step);
        }

        if (pipeOpen)
        {
            pollfd entry { fds[0], POLLIN, 0 };
            const int ready = ::poll (&entry, 1, (int) juce::jlimit (1.0, 200.0, remaining));

            if (ready > 0)
            {
                char buffer[512];
                const auto got = ::read (fds[0], buffer, sizeof (buffer));

                if (got > 0)
                {
                    pending.append (buffer, (size_t) got);

                    // The last whole line is the step the child is in now.
                    for (auto newline = pending.find ('\n'); newline != std::string::npos; newline = pending.find ('\n'))
                    {
                        if (step != closingStep)
                            stepBeforeClosing = step;

                        step = juce::String::fromUTF8 (pending.data(), (int) newline);
                        pending.erase (0, newline + 1);
                    }
                }
                else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                {
                    pipeOpen = false;
                }
            }
        }

        const auto reaped = ::waitpid (child, &status, WNOHANG);

        if (reaped == child)
            break;

        if (! pipeOpen)
        {
            // The child closed its end but has not exited yet: check again shortly.
            pollfd none {};
            ::poll (&none, 0, (int) juce::jlimit (1.0, 10.0, deadline - juce::Time::getMillisecondCounterHiRes()));
        }
    }

    ::close (fds[0]);

    if (WIFSIGNALED (status))
        return MeasurementOutcome::crashed (WTERMSIG (status), step);

    return readOutcome (folder, WIFEXITED (status) ? WEXITSTATUS (status) : 1, step, stepBeforeClosing);
}

//==============================================================================
void IsolatedMeasurement::runCases (const std::vector<juce::StringArray>& caseArguments, double timeoutSeconds,
                                    const std::function<void (size_t, MeasurementOutcome, double)>& onCase)
{
    const juce::String startingStep = "starting the measurement";
    size_t first = 0;

    auto failRest = [&] (const juce::String& message)
    {
        for (; first < caseArguments.size(); ++first)
        {
            MeasurementOutcome failure;
            failure.step = startingStep;
            failure.message = message;
            onCase (first, failure, 0.0);
        }
    };

    // Each child takes the cases from `first` on; one that crashes or hangs in a case leaves
    // the cases after it to the next child.
    while (first < caseArguments.size())
    {
        const auto folder = juce::File::createTempFile ("klanquist-measure");

        struct FolderRemover
        {
            juce::File folder;
            ~FolderRemover()    { folder.deleteRecursively(); }
        } remover { folder };

        juce::Array<juce::var> list;

        for (auto i = first; i < caseArguments.size(); ++i)
        {
            juce::Array<juce::var> arguments;

            for (const auto& argument : caseArguments[i])
                arguments.add (argument);

            list.add (arguments);
        }

        const auto casesFile = folder.getChildFile (casesFileName);
        int fds[2];

        if (! folder.createDirectory() || ! casesFile.replaceWithText (juce::JSON::toString (list, true)))
            return failRest ("Could not make a temporary folder for the measurement");

        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return failRest ("Could not start the measurement process");

        pid_t child = 0;
        const int spawned = spawnChild ({ "--child-cases", casesFile.getFullPathName(), "--child-output", folder.getFullPathName(),
                                          "--child-report-fd", juce::String (fds[1]) },
                                        fds[1], child);
        ::close (fds[1]);

        if (spawned != 0)
        {
            ::close (fds[0]);
            return failRest ("Could not start the measurement process: " + juce::String (std::strerror (spawned)));
        }

        // The case the child is in (an index into this child's cases; -1 before the first
        // line), its step, and when it started.
        int current = -1;
        juce::String step = startingStep, stepBeforeClosing = startingStep;
        double caseStart = juce::Time::getMillisecondCounterHiRes();
        std::string pending;
        bool pipeOpen = true;
        int status = 0;
        bool timedOut = false;

        auto secondsSince = [] (double start) { return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; };

        auto finishCase = [&]
        {
            // The child moved on or ended by itself: the case left its files.
            const auto caseFolder = folder.getChildFile (juce::String (current));
            const auto exitCode = readText (caseFolder.getChildFile (exitCodeFileName)).trim();
            auto outcome = exitCode.isEmpty() ? readOutcome (caseFolder, 1, step, stepBeforeClosing)
                                              : readOutcome (caseFolder, exitCode.getIntValue(), step, stepBeforeClosing);

            if (exitCode.isEmpty())
                outcome.message = "The measurement process left no results while " + outcome.step;

            onCase (first + (size_t) current, outcome, secondsSince (caseStart));
        };

        auto readLines = [&]
        {
            char buffer[512];
            const auto got = ::read (fds[0], buffer, sizeof (buffer));

            if (got <= 0)
            {
                if (got == 0 || (errno != EINTR && errno != EAGAIN))
                    pipeOpen = false;

                return;
            }

            pending.append (buffer, (size_t) got);

            // "<case> <step>": the step the child is in now, in that case.
            for (auto newline = pending.find ('\n'); newline != std::string::npos; newline = pending.find ('\n'))
            {
                const auto line = juce::String::fromUTF8 (pending.data(), (int) newline);
                pending.erase (0, newline + 1);
                const int index = line.upToFirstOccurrenceOf (" ", false, false).getIntValue();
                const auto text = line.fromFirstOccurrenceOf (" ", false, false);

                if (index != current)
                {
                    if (current >= 0)
                        finishCase();

                    current = index;
                    caseStart = juce::Time::getMillisecondCounterHiRes();
                    step = stepBeforeClosing = startingStep;
                }

                if (step != closingStep)
                    stepBeforeClosing = step;

                step = text;
            }
        };

        for (;;)
        {
            // Each case has the whole timeout from its start (the first from the child's).
            const double remaining = caseStart + timeoutSeconds * 1000.0 - juce::Time::getMillisecondCounterHiRes();

            if (remaining <= 0.0)
            {
                ChildSpawn::killAndReap (child);
                timedOut = true;
                break;
            }

            if (pipeOpen)
            {
                pollfd entry { fds[0], POLLIN, 0 };

                if (::poll (&entry, 1, (int) juce::jlimit (1.0, 200.0, remaining)) > 0)
                    readLines();
            }

            if (::waitpid (child, &status, WNOHANG) == child)
                break;

            if (! pipeOpen)
            {
                pollfd none {};
                ::poll (&none, 0, (int) juce::jlimit (1.0, 10.0, remaining));
            }
        }

        // What the child wrote before it ended (without waiting on a pipe that something the
        // plug-in started may still hold open).
        for (pollfd entry { fds[0], POLLIN, 0 }; ! timedOut && pipeOpen && ::poll (&entry, 1, 0) > 0;)
            readLines();

        ::close (fds[0]);
        const auto at = (size_t) juce::jmax (0, current);

        if (timedOut || WIFSIGNALED (status))
        {
            onCase (first + at, timedOut ? MeasurementOutcome::timedOut (timeoutSeconds, step)
                                         : MeasurementOutcome::crashed (WTERMSIG (status), step),
                    secondsSince (caseStart));
            first += at + 1;
            continue;
        }

        if (current >= 0)
        {
            finishCase();
            first += at + 1;
        }

        // A child that ended by itself before its last case cannot measure the rest.
        if (first < caseArguments.size())
            return failRest ("The measurement process ended with exit code " + juce::String (WIFEXITED (status) ? WEXITSTATUS (status) : 1)
                             + " before this case");
    }
}
