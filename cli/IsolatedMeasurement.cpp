#include "cli/IsolatedMeasurement.h"
#include "plugins/ChildSpawn.h"

#include <cerrno>
#include <cstring>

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

    juce::StringArray childArguments { ownExecutable() };
    childArguments.addArray (arguments);
    childArguments.addArray ({ "--child-output", folder.getFullPathName(), "--child-report-fd", juce::String (fds[1]) });

    // Whatever the plug-in or its host library prints goes to stderr: standard output is
    // the measurer's own (--json -). The report pipe's end, close-on-exec here, is handed over
    // under its own number. The measurer ignores SIGPIPE to report failed writes; the plug-in's
    // process starts with the default, as any host's would.
    pid_t child = 0;
    const int spawned = ChildSpawn::start (childArguments, { { STDERR_FILENO, STDOUT_FILENO }, { fds[1], fds[1] } }, child);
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

    MeasurementOutcome outcome;
    outcome.step = step;

    if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
    {
        const auto summaryFile = folder.getChildFile (summaryFileName);
        outcome.summary = juce::JSON::parse (readText (summaryFile));
        outcome.curvesText = readText (folder.getChildFile (curvesFileName)).toStdString();

        if (const auto picture = folder.getChildFile (pictureFileName); picture.existsAsFile())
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
    outcome.step = step == closingStep ? stepBeforeClosing : step;
    outcome.message = readText (folder.getChildFile (errorFileName)).trim();

    // The child exits 2 on a parameter value the plug-in cannot take (bad arguments).
    if (WIFEXITED (status) && WEXITSTATUS (status) == 2 && outcome.message.isNotEmpty())
        outcome.status = MeasurementOutcome::Status::badArguments;

    if (outcome.message.isEmpty())
        outcome.message = "The measurement process ended with exit code " + juce::String (WEXITSTATUS (status))
                        + " while " + step;

    return outcome;
}
