/*
 * Runs jackd with the dummy back end, jalv and the JACK command-line tools as child processes for
 * the tests. Long-running processes start through spawn and are ended and reaped by endProcess,
 * which resets their pid. Queries, connections and disconnections run jack_lsp, jack_connect or
 * jack_disconnect through runTool, always naming the server explicitly with -s.
 */
#include "tests/hardware/JackTestServer.h"
#include "tests/support/PollUntil.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    // Counts objects in this process so each one gets a distinct, unused server name.
    std::atomic<int> serverCounter { 0 };
}

JackTestServer::JackTestServer()
{
    name = "klanquist-test-none-" + juce::String ((int) getpid()) + "-" + juce::String (++serverCounter);
    // Sets the variable for the whole process; start() replaces it with the real server name.
    setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);

    // No client of this process may start a server of its own.
    setenv ("JACK_NO_START_SERVER", "1", 1);
}

JackTestServer::~JackTestServer()
{
    // Closes the write end of the amplifier's input pipe, then ends the amplifier before the
    // server.
    if (amplifierStdin >= 0)
        close (amplifierStdin);

    endProcess (amplifierPid, SIGTERM);
    endProcess (serverPid, SIGTERM);

    if (killedName.isNotEmpty())
    {
        // As the header explains, starting and cleanly ending a server under the killed name frees
        // its registry entry.
        auto cleaner = startServer (killedName, 44100);
        endProcess (cleaner, SIGTERM);
    }
}

pid_t JackTestServer::startServer (const juce::String& serverName, int sampleRate) const
{
    auto pid = spawn ({ "jackd", "-n", serverName, "-d", "dummy", "-r", juce::String (sampleRate), "-p", "1024" }, nullptr);

    if (pid <= 0)
        return -1;

    int status = 0;
    bool exited = false;
    const bool answered = TestPolling::pollUntil ([&]
    {
        // waitpid with WNOHANG reaps the child if it has already exited, so an early failure ends
        // the wait at once.
        exited = waitpid (pid, &status, WNOHANG) == pid;

        juce::String output;
        return exited || (runTool ({ "jack_lsp", "-s", serverName }, &output) == 0 && output.contains ("system:capture_1"));
    }, 20000);

    // Succeeds only if the server listed its capture port while still alive. A child that exited
    // has already been reaped; one that is alive but silent is killed.
    if (answered && ! exited)
        return pid;

    if (! exited)
        endProcess (pid, SIGKILL);

    return -1;
}

bool JackTestServer::start (int sampleRate)
{
    // Tries klanquist-test-0 to klanquist-test-3 and stops at the first one that starts.
    for (int i = 0; i < 4 && serverPid <= 0; ++i)
    {
        const juce::String candidate = "klanquist-test-" + juce::String (i);

        // A server already answering under this name belongs to someone else.
        juce::String output;
        if (runTool ({ "jack_lsp", "-s", candidate }, &output) == 0 && output.isNotEmpty())
            continue;

        serverPid = startServer (candidate, sampleRate);

        if (serverPid > 0)
            name = candidate;
    }

    if (serverPid <= 0)
        return false;

    // JACK clients created from now on reach this server.
    setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
    return true;
}

void JackTestServer::kill()
{
    // endProcess resets serverPid, so isRunning() becomes false and the destructor does not signal
    // this process again.
    endProcess (serverPid, SIGKILL);
    killedName = name;
}

bool JackTestServer::startAmplifier (double gainDb)
{
    // The write end of jalv's standard input stays open in amplifierStdin until the destructor.
    amplifierPid = spawn ({ "jalv", "-c", "gain=" + juce::String (gainDb), "http://plugin.org.uk/swh-plugins/amp" }, &amplifierStdin);

    return amplifierPid > 0
        && waitForPort ("Simple amplifier:input")
        && waitForPort ("Simple amplifier:output");
}

juce::StringArray JackTestServer::ports (const juce::String& clientPrefix) const
{
    juce::String output;

    if (runTool ({ "jack_lsp", "-s", name }, &output) != 0)
        return {};

    juce::StringArray result;

    // Each output line is one port name. Empty lines are dropped, and an empty prefix keeps every
    // port.
    for (auto& line : juce::StringArray::fromLines (output))
        if (line.isNotEmpty() && (clientPrefix.isEmpty() || line.startsWith (clientPrefix)))
            result.add (line);

    return result;
}

bool JackTestServer::waitForPort (const juce::String& port, int timeoutMs) const
{
    return TestPolling::pollUntil ([&] { return ports().contains (port); }, timeoutMs);
}

bool JackTestServer::connect (const juce::String& from, const juce::String& to) const
{
    return runTool ({ "jack_connect", "-s", name, from, to }) == 0;
}

bool JackTestServer::disconnect (const juce::String& from, const juce::String& to) const
{
    return runTool ({ "jack_disconnect", "-s", name, from, to }) == 0;
}

juce::StringArray JackTestServer::connections (const juce::String& port) const
{
    juce::String output;

    if (runTool ({ "jack_lsp", "-s", name, "-c", port }, &output) != 0)
        return {};

    juce::StringArray result;

    // jack_lsp -c prints the port itself first, then its connections indented; only the indented
    // lines are kept.
    for (auto& line : juce::StringArray::fromLines (output))
        if (line.startsWithChar (' ') || line.startsWithChar ('\t'))
            result.add (line.trim());

    return result;
}

//==============================================================================
pid_t JackTestServer::spawn (const juce::StringArray& args, int* stdinWriteEnd) const
{
    // argv points into these strings, so they must outlive the spawn call. argv ends with the null
    // pointer that exec requires.
    std::vector<std::string> storage;
    for (auto& a : args)
        storage.push_back (a.toStdString());

    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child's stdout and stderr go to /dev/null.
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    int pipeEnds[2] = { -1, -1 };

    if (stdinWriteEnd != nullptr)
    {
        if (pipe (pipeEnds) != 0)
            return -1;

        // Close-on-exec keeps the write end out of the child, so only the parent can write to the
        // pipe or close it.
        fcntl (pipeEnds[1], F_SETFD, FD_CLOEXEC);
        // The read end becomes the child's stdin, and its original descriptor is then closed in
        // the child.
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[0], 0);
        posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);
    }
    else
    {
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    }

    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0].
    const int result = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (stdinWriteEnd != nullptr)
    {
        close (pipeEnds[0]);
        *stdinWriteEnd = pipeEnds[1];
    }

    return result == 0 ? pid : -1;
}

void JackTestServer::endProcess (pid_t& pid, int signal)
{
    if (pid <= 0)
        return;

    ::kill (pid, signal);

    // A server that ignores SIGTERM for long is killed outright.
    int status = 0;
    // Polls for up to 10 s; after that it sends SIGKILL and waits without a limit, so the process
    // is reaped either way.
    const bool ended = TestPolling::pollUntil ([&] { return waitpid (pid, &status, WNOHANG) == pid; }, 10000);

    if (! ended)
    {
        ::kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
    }

    pid = -1;
}

int JackTestServer::runTool (const juce::StringArray& args, juce::String* output) const
{
    juce::ChildProcess process;

    if (! process.start (args, juce::ChildProcess::wantStdOut))
        return -1;

    auto text = process.readAllProcessOutput();
    // Reads the output to the end first, then waits up to 30 s for the tool to exit. A return of
    // −1 means the tool could not be started.
    process.waitForProcessToFinish (30000);

    if (output != nullptr)
        *output = text;

    return (int) process.getExitCode();
}
