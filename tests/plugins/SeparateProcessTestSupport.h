#pragma once

// The main window with its slots run in a separate process (or not), and what the tests of
// such slots look at: an engine's blocks and impulse response, real clicks, replaced files.
#include "tests/plugins/PluginTestSupport.h"
#include "engine/AudioThread.h"
#include "plugins/ChildProcessPlugin.h"
#include "plugins/ChildProcessPluginLoad.h"
#include "tests/app/X11TestClient.h"

namespace SeparateProcessTestSupport
{
    using namespace PluginTestSupport;

    inline juce::PluginDescription ladspa (const juce::File& file, int index, const juce::String& name)
    {
        juce::PluginDescription d;
        d.pluginFormatName = "LADSPA";
        d.fileOrIdentifier = file.getFullPathName();
        d.uniqueId = index;
        d.name = name;
        return d;
    }

    inline juce::int64 blocksOf (const std::shared_ptr<AudioThread>& thread)
    {
        return thread != nullptr ? thread->blocksProcessed.load() : -1;
    }

    /** A real click at a point of a component. The pointer is moved without waiting for the
        motion to be reported (xdotool's --sync waits for ever when it is there already); the
        server takes the motion and the click in order. */
    inline void clickOn (juce::Component& c, juce::Point<int> local)
    {
        const auto p = c.localPointToGlobal (local);
        xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
        pumpMessages (20);
    }

    /** The engine keeps measuring: more blocks come within the wait. */
    inline bool keepsMeasuring (const std::shared_ptr<AudioThread>& thread)
    {
        const auto before = blocksOf (thread);
        return before >= 0 && pollUntilPumping ([&] { return blocksOf (thread) >= before + 3; }, 60000);
    }

    /** The peak of the last captured impulse response, channel 0 (linear mode: an impulse of 1). */
    inline double impulsePeak (AudioThread& thread)
    {
        const juce::ScopedLock sl (thread.resultLock);
        double peak = 0.0;
        for (int i = 0; i < thread.blockSize; ++i)
            peak = juce::jmax (peak, std::abs (thread.outputLeft[i]));
        return peak;
    }

    /** Replaces a file as a build or copy does: written aside, then renamed over it. */
    inline void replaceFile (const juce::File& target, const juce::File& source)
    {
        const auto aside = target.getSiblingFile (target.getFileName() + ".new");
        ASSERT_TRUE (source.copyFileTo (aside));
        ASSERT_TRUE (aside.moveFileTo (target));
    }

    inline juce::String settings (bool separateProcess, double timeoutSeconds)
    {
        return settingsWithList ({ { "separateProcess", separateProcess ? "1" : "0" },
                                   { "childTimeoutSeconds", juce::String (timeoutSeconds) },
                                   { "loadLastLoadedPlugin", "0" } });
    }
}

/** The main window with the slots run as the test chooses (the worker of this build). */
class SeparateProcessSlotsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("klanquist-dev-build");
        ASSERT_TRUE (folder.createDirectory());
        warningBoxHook = [this] (const juce::String& t, const juce::String& m) { warnings.add (t + ": " + m); };
    }

    void TearDown() override
    {
        ui.reset();
        warningBoxHook = nullptr;
        resetSettings();
        folder.deleteRecursively();
    }

    void start (bool separateProcess, double timeoutSeconds = 60.0)
    {
        resetSettings (SeparateProcessTestSupport::settings (separateProcess, timeoutSeconds));
        ui = std::make_unique<PluginTestSupport::MainWindow>();
        ui->main->childWorker = juce::File (KLANQUIST_WORKER_PATH);
        ASSERT_EQ (ui->main->separateProcess, separateProcess);
    }

    MainContentComponent& main()   { return *ui->main; }

    /** Loads into a slot and waits until the plug-in is there (in a separate process the
        load goes on after loadPlugin() returns). */
    juce::AudioPluginInstance* loadAndWait (juce::PluginDescription description, int slot)
    {
        main().loadPlugin (&description, slot, nullptr);
        auto& plugin = slot == 1 ? main().plugin1 : main().plugin2;
        auto& pending = slot == 1 ? main().pendingLoad1 : main().pendingLoad2;
        TestPolling::pollUntilPumping ([&] { return pending == nullptr; }, 60000);
        return pending == nullptr ? plugin.get() : nullptr;
    }

    juce::File folder;
    juce::StringArray warnings;
    std::unique_ptr<PluginTestSupport::MainWindow> ui;
};

