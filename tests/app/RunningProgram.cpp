/*
 * Starts a program with posix_spawn under a copy of the test's environment, with HOME pointing at
 * the given folder and XDG_CONFIG_HOME removed. It keeps the child's pid so that the destructor
 * can kill and reap it if it is still running. waitForExit polls a non-blocking waitpid and clears
 * the pid once the child is reaped. closeAndWaitForExit first asks the window to close over X11. A
 * static helper builds settings XML that loads the reference VST3 into the first slots.
 */
#include "tests/app/RunningProgram.h"
#include "tests/support/PollUntil.h"
#include "plugins/PluginFileResolver.h"
#include "ReferencePluginPaths.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

RunningProgram::RunningProgram (const juce::File& program, const juce::File& home)
{
    std::vector<std::string> env;

    // The prefix lengths, 5 for "HOME=" and 16 for "XDG_CONFIG_HOME=", include the "=", so only
    // those exact variables are dropped before HOME is added back once.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "HOME=", 5) != 0 && std::strncmp (*e, "XDG_CONFIG_HOME=", 16) != 0)
            env.emplace_back (*e);

    env.push_back ("HOME=" + home.getFullPathName().toStdString());

    // These pointers point into the strings held by env, so env must stay unchanged until
    // posix_spawn has run; the null entry ends the list.
    std::vector<char*> envp;
    for (auto& s : env)
        envp.push_back (s.data());
    envp.push_back (nullptr);

    const auto path = program.getFullPathName().toStdString();
    char* argv[] = { const_cast<char*> (path.c_str()), nullptr };

    // A failed start leaves pid at -1, so the destructor and waitForExit do nothing.
    if (posix_spawn (&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        pid = -1;
}

RunningProgram::~RunningProgram()
{
    if (pid > 0)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

int RunningProgram::waitForExit (int timeoutMs)
{
    if (pid <= 0)
        return -1;

    int status = 0;

    // With WNOHANG, waitpid returns 0 while the child runs; on timeout the pid stays set, so the
    // destructor still kills the child.
    if (! TestPolling::pollUntil ([&] { return waitpid (pid, &status, WNOHANG) == pid; }, timeoutMs))
        return -1;

    pid = -1;
    // A child ended by SIGKILL (signal 9) gives 137.
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

int RunningProgram::closeAndWaitForExit (X11TestClient& x11, const X11TestClient::Window& window, int timeoutMs)
{
    x11.requestClose (window);
    return waitForExit (timeoutMs);
}

juce::String RunningProgram::settingsRestoringReferencePlugin (int numSlots, bool useOpenGL)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    auto formats = PluginFileResolver::createFormatManager();
    auto candidates = PluginFileResolver::findCandidates (*formats, KLANQUIST_REFERENCE_VST3_BUNDLE);

    if (candidates.isEmpty())
        return {};

    juce::PropertySet settings;

    // Slots count from 1, so numSlots 2 writes LoadedPlugin1Desc and LoadedPlugin2Desc, both
    // holding the first candidate.
    for (int slot = 1; slot <= numSlots; ++slot)
        settings.setValue ("LoadedPlugin" + juce::String (slot) + "Desc", candidates[0].createXml().get());

    settings.setValue ("useOpenGL", useOpenGL);
    return settings.createXml ("PROPERTIES")->toString();
}
