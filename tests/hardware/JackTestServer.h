#pragma once

// A real JACK server with the dummy back end (no sound hardware), on a server name of its own,
// for the tests of the hardware path; and the JACK clients the tests wire to it.
#include <juce_core/juce_core.h>
#include <sys/types.h>
#include <vector>

class JackTestServer
{
public:
    /** Points this process's JACK clients (JACK_DEFAULT_SERVER) at a name no server uses.
        Nothing runs until start(). */
    JackTestServer();

    /** Ends the server and every client started through this object. */
    ~JackTestServer();

    /** Starts `jackd -n <name> -d dummy -r <rate> -p 1024` under the first name of a small
        pool that no running server holds, points this process's clients at it and waits
        (polling, up to 20 s) until it lists its ports.

        JACK's shared registry has room for eight servers and frees the entry of a server
        that died without ending cleanly only when a server of the same name starts again:
        names that were never reused would fill it up for good. */
    bool start (int sampleRate = 44100);

    /** Ends the server at once (SIGKILL), as a crash would. The destructor then starts and
        ends a server of the same name cleanly, which frees its registry entry. */
    void kill();

    /** Starts swh's amplifier under jalv at the given gain, its standard input held open, and
        waits until its ports "Simple amplifier:input" / ":output" exist. */
    bool startAmplifier (double gainDb);

    /** All port names, or the ports of one client ("client:" prefix). */
    juce::StringArray ports (const juce::String& clientPrefix = {}) const;

    /** Polls until the port exists (up to timeoutMs). */
    bool waitForPort (const juce::String& port, int timeoutMs = 20000) const;

    bool connect (const juce::String& from, const juce::String& to) const;
    bool disconnect (const juce::String& from, const juce::String& to) const;

    /** The ports connected to the given one. */
    juce::StringArray connections (const juce::String& port) const;

    juce::String getName() const    { return name; }
    bool isRunning() const          { return serverPid > 0; }

private:
    pid_t spawn (const juce::StringArray& args, int* stdinWriteEnd) const;
    static void endProcess (pid_t& pid, int signal);
    int runTool (const juce::StringArray& args, juce::String* output = nullptr) const;

    pid_t startServer (const juce::String& serverName, int sampleRate) const;

    juce::String name, killedName;
    pid_t serverPid = -1;
    pid_t amplifierPid = -1;
    int amplifierStdin = -1;
};
