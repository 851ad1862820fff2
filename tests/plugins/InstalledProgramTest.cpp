// The program installed to a temporary prefix, started from there under the test's X server:
// it finds its worker and its reference plug-ins in that prefix, not in the build tree.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/app/RunningProgram.h"
#include "tests/app/X11TestClient.h"
#include "tests/support/CommandRun.h"

#include <unistd.h>

namespace
{
    // Success means exit code zero; if output is given, it receives the captured text whatever the
    // outcome, so a failed command can still be shown.
    bool run (const juce::StringArray& command, juce::String* output = nullptr)
    {
        // Both stdout and stderr are captured so that an install failure can be printed in full,
        // and 300000 ms bounds how long any command may run.
        const auto finished = CommandRun::run (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, 300000);
        if (output != nullptr)
            *output = finished.output;
        return finished.exitCode == 0;
    }

    // Parses the settings file and returns the first child of the VALUE element named pluginList,
    // turned back into text. An unreadable file, a missing entry or an entry without a child each
    // give an empty string, which parses back to no list at all.
    juce::String storedPluginList (const juce::File& settingsFile)
    {
        if (auto xml = juce::parseXML (settingsFile))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == "pluginList" && value->getFirstChildElement() != nullptr)
                    return value->getFirstChildElement()->toString();
        return {};
    }
}

class InstalledProgramTest : public ::testing::Test
{
protected:
    // Installing once serves every test: they all share the prefix and the X connection. A failed
    // install is only recorded here, so each test's SetUp fails with its reason instead of the
    // whole suite stopping.
    static void SetUpTestSuite()
    {
        // One connection for the whole suite: Xvfb resets itself when its last client leaves.
        x11 = new X11TestClient();
        // The temporary name does not exist yet; the install creates the prefix there.
        prefix = new juce::File (juce::File::createTempFile ("klanquist-prefix"));
        juce::String output;
        installed = run ({ KLANQUIST_CMAKE_COMMAND, "--install", KLANQUIST_BUILD_DIR, "--prefix", prefix->getFullPathName() }, &output);
        if (! installed)
            std::cerr << output << std::endl;
    }

    static void TearDownTestSuite()
    {
        // Removes the whole installed tree; the static members were created with new in
        // SetUpTestSuite and are freed by hand here.
        prefix->deleteRecursively();
        delete prefix;
        delete x11;
    }

    void SetUp() override
    {
        // Both suite-wide conditions are checked before anything else, so each test fails with a
        // message naming what is missing.
        ASSERT_TRUE (installed) << "cmake --install failed";
        ASSERT_TRUE (x11->isConnected()) << "needs an X server";
        // Each test gets a fresh home, with the QUIB folder that holds the settings file, so no
        // test sees another's list or log.
        home = juce::File::createTempFile ("klanquist-installed-home");
        home.getChildFile ("QUIB").createDirectory();
    }

    void TearDown() override { home.deleteRecursively(); }

    // Both paths lie under the per-test home. They are read after startAndClose has waited for the
    // program to exit.
    juce::File settingsFile() const { return home.getChildFile ("QUIB/Klanquist.settings"); }
    juce::File logFile() const      { return home.getChildFile (".config/QUIB/KlanquistLog.txt"); }

    /** Starts the installed program, waits for its window, then closes it and waits for it to end. */
    void startAndClose()
    {
        RunningProgram program (prefix->getChildFile ("bin/Klanquist"), home);
        ASSERT_GT (program.pid, 0);
        // Only once a window with that title has appeared within 60 s is the program asked to
        // close. It must then exit with status 0 within 30 s.
        auto window = x11->waitForWindow ("Klanquist", 60000);
        ASSERT_TRUE (window.has_value());
        EXPECT_EQ (program.closeAndWaitForExit (*x11, *window, 30000), 0);
    }

    static inline juce::File* prefix = nullptr;
    static inline bool installed = false;
    static inline X11TestClient* x11 = nullptr;
    juce::File home;
};

TEST_F (InstalledProgramTest, EverythingIsInstalledUnderThePrefix)
{
    // Each binary, plug-in and desktop file must exist under the prefix; the failing path is
    // printed with the expectation.
    for (auto* path : { "bin/Klanquist", "bin/klanquist-measure", "libexec/klanquist/Veltrop",
                        "share/applications/klanquist.desktop", "share/icons/hicolor/scalable/apps/klanquist.svg",
                        "lib/ladspa/klanquist-reference.so", "lib/lv2/klanquist-reference.lv2/manifest.ttl",
                        "lib/vst3/KlanquistReferenceGainDelay.vst3" })
        EXPECT_TRUE (prefix->getChildFile (path).exists()) << path;

    // access with X_OK checks that the installed programs kept their execute permission.
    for (auto* program : { "bin/Klanquist", "bin/klanquist-measure", "libexec/klanquist/Veltrop" })
        EXPECT_EQ (access (prefix->getChildFile (program).getFullPathName().toRawUTF8(), X_OK), 0) << program;

    auto desktop = prefix->getChildFile ("share/applications/klanquist.desktop").loadFileAsString();
    // The desktop entry must refer to the program and its icon by bare name, not by a path.
    EXPECT_TRUE (desktop.contains ("Exec=Klanquist"));
    EXPECT_TRUE (desktop.contains ("Icon=klanquist"));
    EXPECT_NE (juce::parseXML (prefix->getChildFile ("share/icons/hicolor/scalable/apps/klanquist.svg")), nullptr);
}

TEST_F (InstalledProgramTest, ANewcomersReferencePluginsAreScannedThroughTheInstalledWorker)
{
    // Scans out of process; no list yet, so the reference plug-ins are scanned at the first start.
    settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                    "  <VALUE name=\"pluginScanMode\" val=\"1\"/>\n</PROPERTIES>\n");
    startAndClose();

    // This is the list written at the first start; rebuilding a KnownPluginList from it gives the
    // types that were scanned.
    auto stored = storedPluginList (settingsFile());
    juce::KnownPluginList list;
    if (auto xml = juce::parseXML (stored))
        list.recreateFromXml (*xml);

    juce::StringArray formats;
    for (auto& type : list.getTypes())
    {
        formats.addIfNotAlreadyThere (type.pluginFormatName);
        // LV2 types are identified by URI rather than by a file path, so only the other formats
        // are checked against the prefix.
        if (type.pluginFormatName != "LV2")
            EXPECT_TRUE (type.fileOrIdentifier.startsWith (prefix->getFullPathName())) << type.fileOrIdentifier;
    }
    EXPECT_EQ (list.getNumTypes(), KQ_NUM_REFERENCE_PLUGINS + KQ_NUM_REFERENCE_PLUGINS + 1) << stored;
    // Sorting makes the format check independent of the order in which the scan found the types.
    formats.sort (false);
    EXPECT_EQ (formats.joinIntoString (","), "LADSPA,LV2,VST3");
    EXPECT_FALSE (stored.contains (KLANQUIST_BUILD_DIR)) << "nothing from the build tree";
    // An empty blacklist means no file failed the scan.
    EXPECT_TRUE (list.getBlacklistedFiles().isEmpty());

    // The worker did the scanning, and it was the installed one.
    auto log = logFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("CustomPluginScanner:: starting new superprocess")) << log;
    EXPECT_TRUE (log.contains ("CustomPluginScanner: got response!"));
    EXPECT_TRUE (log.contains ("trying " + prefix->getChildFile ("lib/ladspa/klanquist-reference.so").getFullPathName()));
    EXPECT_FALSE (log.contains ("Scanner not found"));

    // A second start keeps that list.
    const auto identifiers = [] (const juce::String& text)
    {
        // Reduces a stored list to its identifier strings, sorted, so two lists compare equal
        // whatever their order and whatever else is stored with each type.
        juce::StringArray ids;
        juce::KnownPluginList l;
        if (auto xml = juce::parseXML (text))
            l.recreateFromXml (*xml);
        for (auto& type : l.getTypes())
            ids.add (type.createIdentifierString());
        ids.sort (false);
        return ids.joinIntoString ("\n");
    };
    startAndClose();
    // The second start must leave the same set of plug-ins in the list that the first start
    // stored.
    EXPECT_EQ (identifiers (storedPluginList (settingsFile())), identifiers (stored));
}
