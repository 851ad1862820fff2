// A plug-in that takes the real program down: the log names it and the step, and the next start
// asks before loading it again. A clean quit restores the slots without asking.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "tests/app/RunningProgram.h"
#include "tests/app/X11TestClient.h"
#include "tests/support/PollUntil.h"
#include "plugins/PluginFileResolver.h"
#include "ReferencePluginPaths.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace
{
    const std::string questionTitle = "Load plugin again?";
    const std::string gainWindowTitle = "klanquist_gain (#1)";

    /** Presses and releases a key in a window, as the X server would send it to the focus. */
    void sendKey (X11TestClient& x11, unsigned long window, unsigned int keySym)
    {
        x11.setInputFocus (window);

        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;

        for (int type : { KeyPress, KeyRelease })
        {
            XEvent event {};
            event.xkey.type = type;
            event.xkey.display = display;
            event.xkey.window = window;
            event.xkey.root = DefaultRootWindow (display);
            event.xkey.subwindow = None;
            event.xkey.time = CurrentTime;
            event.xkey.x = event.xkey.y = 1;
            event.xkey.x_root = event.xkey.y_root = 1;
            event.xkey.same_screen = True;
            event.xkey.keycode = XKeysymToKeycode (display, keySym);
            XSendEvent (display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }

        XSync (display, False);
        XCloseDisplay (display);
    }

    /** Answers a question box with a key; true once the box has gone. A key that arrives while
        the box is still settling may go unheard, so it is pressed again while the box stays. */
    bool answer (X11TestClient& x11, const std::string& title, unsigned int keySym)
    {
        return TestPolling::pollUntil ([&]
        {
            auto box = x11.findWindow (title);
            if (! box.has_value())
                return true;

            sendKey (x11, box->id, keySym);
            return TestPolling::pollUntil ([&] { return ! x11.findWindow (title).has_value(); }, 2000);
        }, 20000, 0);
    }

    /** A window that has gone by the time a key reaches it is no reason to end the test. */
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    juce::Image screenshot (const juce::File& file)
    {
        juce::ChildProcess import;
        if (! import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }))
            return {};
        import.waitForProcessToFinish (20000);
        return juce::ImageFileFormat::loadFrom (file);
    }

    juce::PluginDescription crashingPlugin()
    {
        // Described by hand: a LADSPA scan would instantiate it, and so crash this process.
        juce::PluginDescription d;
        d.name = d.descriptiveName = "Klanquist Faulty Crash";
        d.pluginFormatName = "LADSPA";
        d.category = "Effect";
        d.manufacturerName = "Klanquist";
        d.fileOrIdentifier = KLANQUIST_FAULTY_LADSPA_CRASH_FILE;
        d.uniqueId = 0;
        d.numInputChannels = d.numOutputChannels = 1;
        return d;
    }

    juce::PluginDescription gainPlugin()
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        auto formats = PluginFileResolver::createFormatManager();

        for (auto& d : PluginFileResolver::findCandidates (*formats, KLANQUIST_REFERENCE_LADSPA_FILE))
            if (d.name.containsIgnoreCase ("gain") && ! d.name.containsIgnoreCase ("mono"))
                return d;

        return {};
    }

    class CrashRecoveryTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            XSetErrorHandler (ignoreXError);

            // The server may refuse a connection for a moment while it cleans up after a
            // program that died (reset by peer): connect again until it accepts.
            TestPolling::pollUntil ([&] { x11.emplace(); return x11->isConnected(); }, 10000);
            ASSERT_TRUE (x11->isConnected()) << "the GUI tests need an X server (run them through scripts/test.sh)";

            // The crashes are on purpose: no core files from them.
            const rlimit noCore { 0, 0 };
            setrlimit (RLIMIT_CORE, &noCore);

            home = juce::File::createTempFile ("klanquist-home");
            home.createDirectory();
        }

        void TearDown() override { home.deleteRecursively(); }

        juce::File settingsFile() const  { return home.getChildFile ("QUIB/Klanquist.settings"); }
        juce::File logFile() const       { return home.getChildFile (".config/QUIB/KlanquistLog.txt"); }
        juce::File program() const       { return juce::File (KLANQUIST_PROGRAM_PATH); }

        /** Settings as a user's last clean quit with this plug-in in slot 1 leaves them. */
        void rememberInSlot1 (const juce::PluginDescription& d)
        {
            juce::PropertySet settings;
            settings.setValue ("LoadedPlugin1Desc", d.createXml().get());
            settingsFile().getParentDirectory().createDirectory();
            settingsFile().replaceWithText (settings.createXml ("PROPERTIES")->toString());
        }

        /** The settings file's value element of a key, or null. */
        std::unique_ptr<juce::XmlElement> storedValue (const juce::String& key) const
        {
            if (auto xml = juce::parseXML (settingsFile()))
                for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                    if (value->getStringAttribute ("name") == key)
                        return std::make_unique<juce::XmlElement> (*value);
            return nullptr;
        }

        /** The plug-in name remembered for slot 1 in the settings file, or empty. */
        juce::String rememberedInSlot1() const
        {
            if (auto value = storedValue ("LoadedPlugin1Desc"))
                if (auto* plugin = value->getChildByName ("PLUGIN"))
                    return plugin->getStringAttribute ("name");
            return {};
        }

        bool runMarked() const
        {
            auto value = storedValue ("pluginRunNotEnded");
            return value != nullptr && value->getBoolAttribute ("val");
        }

        juce::StringArray logLinesContaining (const juce::String& text) const
        {
            juce::StringArray found;
            for (auto& line : juce::StringArray::fromLines (logFile().loadFileAsString()))
                if (line.contains (text))
                    found.add (line);
            return found;
        }

        /** Starts the program with the crashing plug-in remembered in slot 1 and lets it die. */
        void crashOnce()
        {
            rememberInSlot1 (crashingPlugin());

            RunningProgram running (program(), home);
            ASSERT_GT (running.pid, 0);
            EXPECT_EQ (running.waitForExit (60000), 128 + SIGSEGV);

            const auto crashes = logLinesContaining (" Crash (SIG");
            ASSERT_EQ (crashes.size(), 1) << logFile().loadFileAsString();
            EXPECT_TRUE (crashes[0].endsWith (" Crash (SIGSEGV) while loading \"Klanquist Faulty Crash\" into slot 1")) << crashes[0];
            EXPECT_TRUE (crashes[0].upToFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789")) << crashes[0];

            // What the next start needs to tell a crash from a clean quit.
            EXPECT_EQ (rememberedInSlot1(), "Klanquist Faulty Crash");
            EXPECT_TRUE (runMarked());
        }

        std::optional<X11TestClient> x11;
        juce::File home;
    };
}

TEST_F (CrashRecoveryTest, ACrashIsLoggedAndNoForgetsThePlugin)
{
    ASSERT_NO_FATAL_FAILURE (crashOnce());

    {
        RunningProgram running (program(), home);
        auto question = x11->waitForWindow (questionTitle, 30000);
        ASSERT_TRUE (question.has_value()) << "no question after the crash";

        auto shotFile = juce::File (KLANQUIST_SCREENSHOT_DIR).getChildFile ("crash-question.png");
        shotFile.getParentDirectory().createDirectory();
        screenshot (shotFile);

        EXPECT_EQ (logLinesContaining ("ended unexpectedly with Klanquist Faulty Crash in slot 1").size(), 1);

        EXPECT_TRUE (answer (*x11, questionTitle, XK_n));
        EXPECT_TRUE (TestPolling::pollUntil ([&] { return rememberedInSlot1().isEmpty(); }, 15000)) << "No keeps the plug-in";

        auto window = x11->findWindow ("Klanquist");
        ASSERT_TRUE (window.has_value());
        EXPECT_EQ (running.closeAndWaitForExit (*x11, *window, 15000), 0) << "No loaded the plug-in after all";
    }

    EXPECT_FALSE (runMarked());
    EXPECT_EQ (logLinesContaining (" Crash (SIG").size(), 1);

    // The third start asks nothing: its restore runs before the close request is handled.
    {
        RunningProgram running (program(), home);
        auto window = x11->waitForWindow ("Klanquist", 30000);
        ASSERT_TRUE (window.has_value());
        EXPECT_EQ (running.closeAndWaitForExit (*x11, *window, 15000), 0);
    }

    EXPECT_EQ (logLinesContaining ("ended unexpectedly").size(), 1);
    EXPECT_TRUE (rememberedInSlot1().isEmpty());
}

TEST_F (CrashRecoveryTest, YesLoadsTheCrashedPluginAgain)
{
    ASSERT_NO_FATAL_FAILURE (crashOnce());

    RunningProgram running (program(), home);
    auto question = x11->waitForWindow (questionTitle, 30000);
    ASSERT_TRUE (question.has_value());

    EXPECT_TRUE (answer (*x11, questionTitle, XK_y));
    EXPECT_EQ (running.waitForExit (60000), 128 + SIGSEGV) << "Yes did not load it";

    const auto crashes = logLinesContaining (" Crash (SIGSEGV) while loading \"Klanquist Faulty Crash\" into slot 1");
    EXPECT_EQ (crashes.size(), 2);
    EXPECT_EQ (rememberedInSlot1(), "Klanquist Faulty Crash");
    EXPECT_TRUE (runMarked());
}

TEST_F (CrashRecoveryTest, AKilledRunAsksAndACleanQuitRestoresWithoutAsking)
{
    const auto gain = gainPlugin();
    ASSERT_TRUE (gain.name.isNotEmpty()) << "reference LADSPA gain not found";
    rememberInSlot1 (gain);

    // Restored at start; remembered, with the run marked, while the program still runs.
    {
        RunningProgram running (program(), home);
        ASSERT_TRUE (x11->waitForWindow (gainWindowTitle, 30000).has_value()) << "the plug-in was not restored";
        EXPECT_EQ (rememberedInSlot1(), gain.name);
        EXPECT_TRUE (runMarked());

        // A user ends a program that no longer answers.
        kill (running.pid, SIGKILL);
        EXPECT_EQ (running.waitForExit (15000), 128 + SIGKILL);
    }

    EXPECT_TRUE (logLinesContaining (" Crash (SIG").isEmpty()) << "a kill cannot be caught";

    // The next start asks; Yes loads it.
    {
        RunningProgram running (program(), home);
        auto question = x11->waitForWindow (questionTitle, 30000);
        ASSERT_TRUE (question.has_value()) << "a killed run was taken for a clean quit";
        EXPECT_FALSE (x11->findWindow (gainWindowTitle).has_value()) << "loaded before the answer";

        EXPECT_TRUE (answer (*x11, questionTitle, XK_y));
        ASSERT_TRUE (x11->waitForWindow (gainWindowTitle, 30000).has_value()) << "Yes did not load it";

        auto window = x11->findWindow ("Klanquist");
        ASSERT_TRUE (window.has_value());
        EXPECT_EQ (running.closeAndWaitForExit (*x11, *window, 15000), 0);
    }

    EXPECT_FALSE (runMarked());
    EXPECT_EQ (rememberedInSlot1(), gain.name);

    // After a clean quit it comes back without a question.
    {
        RunningProgram running (program(), home);
        ASSERT_TRUE (x11->waitForWindow (gainWindowTitle, 30000).has_value());
        EXPECT_FALSE (x11->findWindow (questionTitle).has_value());

        auto window = x11->findWindow ("Klanquist");
        ASSERT_TRUE (window.has_value());
        EXPECT_EQ (running.closeAndWaitForExit (*x11, *window, 15000), 0);
    }

    EXPECT_EQ (logLinesContaining ("ended unexpectedly").size(), 1);
}
