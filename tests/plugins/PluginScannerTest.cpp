// The plug-in scanner with its real worker, on the reference plug-ins, the faulty fixtures
// and this machine's Debian plug-ins.
#include "tests/plugins/PluginTestSupport.h"
#include "plugins/KnownPluginListStore.h"
#include "plugins/Lv2ManifestReader.h"
#include "plugins/PluginFileResolver.h"
#include "testplugins/ReferencePluginBehaviour.h"

using namespace PluginTestSupport;

namespace
{
    // The title of the box that asks whether to stop waiting on a plug-in file; the tests find,
    // count and answer that box by this exact text.
    const juce::String question = "Taking looong...";

    /** What identifies a found plug-in, without the time it was found. */
    juce::StringArray summary (const juce::KnownPluginList& list)
    {
        // Each type becomes one line of identifier, name, format, maker, category, channel counts
        // and an instrument flag, so two lists compare as text without the time each type was
        // found.
        juce::StringArray lines;
        for (auto& d : list.getTypes())
            lines.add (d.createIdentifierString() + " | " + d.name + " | " + d.pluginFormatName + " | " + d.manufacturerName
                       + " | " + d.category + " | " + juce::String (d.numInputChannels) + "/" + juce::String (d.numOutputChannels)
                       + (d.isInstrument ? " | instrument" : ""));
        // Sorting removes the order in which the scans added the types from the comparison; sort
        // (false) is case-sensitive.
        lines.sort (false);
        return lines;
    }

    // LV2 plug-ins are scanned by the URIs listed in the bundle's manifest, not by a file path.
    juce::StringArray referenceLv2Uris()
    {
        return Lv2ManifestReader::findPluginUrisInBundle (juce::File (KLANQUIST_REFERENCE_LV2_BUNDLE));
    }
}

// Each test builds its own window through start(), after the settings it needs are in place;
// TearDown closes what a failing test leaves open before the window goes.
class PluginScannerTest : public ::testing::Test
{
protected:
    // Tests that need other settings call resetSettings again before start(), replacing these; the
    // default list argument gives the empty "<KNOWNPLUGINS/>".
    void SetUp() override
    {
        // Out of process, an empty stored list, and the reference LV2 folder among the scan folders.
        resetSettings (settingsWithList ({ { "pluginScanMode", "1" },
                                           { "lastPluginScanPath_LV2", KLANQUIST_REFERENCE_LV2_DIR } }));
    }

    // Boxes left open would be found by the next test's findAlerts; every pending question is
    // answered "No", with messages pumped so each answer takes effect before the next search.
    void TearDown() override
    {
        for (auto* title : { "Scan complete", "Scanner not found", "Background scanning process could not be started" })
            dismissAll (title);
        while (clickAlertButton (question, "No")) pumpMessages (20);
        ui.reset();
        resetSettings();
    }

    // The main component reads the settings as they are when it is built, so resetSettings must
    // come before this.
    void start()
    {
        ui = std::make_unique<MainWindow>();
    }

    // These dereference ui, so they are valid only between start() and ui.reset().
    MainContentComponent& main()        { return *ui->main; }
    CustomPluginScanner& scanner()      { return *ui->main->pluginScanner; }
    juce::KnownPluginList& list()       { return ui->main->knownPluginList; }

    std::unique_ptr<MainWindow> ui;
};

TEST_F (PluginScannerTest, CrashAndHangFixturesLeaveTheProgramRunningTenTimesOver)
{
    start();
    // A short delay, so the question about the hanging file comes soon after it starts hanging.
    scanner().questionDelayMs = 300;

    const juce::String crash (KLANQUIST_FAULTY_LADSPA_CRASH_FILE), hang (KLANQUIST_FAULTY_LADSPA_HANG_FILE),
                       reference (KLANQUIST_REFERENCE_LADSPA_FILE);
    std::vector<double> cancelLatenciesMs;

    // Ten rounds in one program; each round clears the list and the blacklist so its counts start
    // from zero.
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        list().clear();
        list().clearBlacklistedFiles();
        int questionsSeen = 0;

        auto* format = findFormat (main().formatManager, "LADSPA");
        main().pluginBrowser->scanFor (*format, { crash, hang, reference });

        // The hang brings the question once; "Yes" ends that file, which is then blacklisted.
        ASSERT_TRUE (pollUntilPumping ([] { return ! findAlerts (question).isEmpty(); }, 60000)) << "no question for the hanging plug-in";
        // Counted here and checked at the end of the round to be exactly one.
        questionsSeen = findAlerts (question).size();
        // Waiting alone must not blacklist the hanging file; only the answer ends it.
        EXPECT_FALSE (list().getBlacklistedFiles().contains (hang)) << "ended before the answer";

        ASSERT_TRUE (clickAlertButton (question, "Yes"));
        // The latency runs from the click until the blacklist holds the hang file; a failure
        // prints the blacklist and the last 20000 characters of the log.
        const auto clicked = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (pollUntilPumping ([&] { return list().getBlacklistedFiles().contains (hang); }, 20000))
            << list().getBlacklistedFiles().joinIntoString (", ") << "\n" << appLogger->getLogFile().loadFileAsString().getLastCharacters (20000);
        cancelLatenciesMs.push_back (juce::Time::getMillisecondCounterHiRes() - clicked);

        // The scan goes on after the hang is ended, so the reference file is still scanned in the
        // same run.
        ASSERT_TRUE (pollUntilPumping ([&] { return ! main().pluginBrowser->isScanning(); }, 60000));
        EXPECT_EQ (questionsSeen, 1);
        EXPECT_TRUE (findAlerts (question).isEmpty());

        // The crash fixture is blacklisted with no question, so exactly the crash and the hang
        // files are blacklisted.
        EXPECT_TRUE (list().getBlacklistedFiles().contains (crash));
        EXPECT_EQ (list().getBlacklistedFiles().size(), 2) << list().getBlacklistedFiles().joinIntoString (", ").toStdString();
        // Every type comes from the reference file; neither faulty file adds one.
        EXPECT_EQ (list().getNumTypes(), KQ_NUM_REFERENCE_PLUGINS) << "every reference LADSPA plug-in scanned in the same run";
        for (auto& type : list().getTypes())
            EXPECT_EQ (type.fileOrIdentifier, reference);

        dismissAll ("Scan complete");
    }

    // Of ten sorted samples, index 5 is the upper of the two middle values, printed as the median;
    // back() is the largest.
    std::sort (cancelLatenciesMs.begin(), cancelLatenciesMs.end());
    std::cout << "[figure] 'Yes' to blacklisted hang file: median " << cancelLatenciesMs[5] << " ms, max "
              << cancelLatenciesMs.back() << " ms (includes the message loop's polling)" << std::endl;
}

TEST_F (PluginScannerTest, ALateYesCancelsOnlyTheFileItWasAskedAbout)
{
    // Files scanned on a thread of their own (as a scan without the dialog does): the question
    // is a box of its own and can outlive the file it was asked about.
    start();
    // Short enough for the question to appear during the first background attempt.
    scanner().questionDelayMs = 200;
    const juce::String hang (KLANQUIST_FAULTY_LADSPA_HANG_FILE);
    auto* format = findFormat (main().formatManager, "LADSPA");
    // One pool thread calls scanAndAddFile directly, without the browser's dialog, so the question
    // comes as a box of its own.
    juce::ThreadPool pool (1);
    const auto scanInBackground = [&]
    {
        pool.addJob ([&]
        {
            juce::OwnedArray<juce::PluginDescription> found;
            // With false for dontRescanIfAlreadyInList the file is scanned again on every call;
            // the types found are not looked at.
            list().scanAndAddFile (hang, false, found, *format);
        });
    };
    // Counts "trying <hang path>" in the log, each search starting one character past the last
    // hit; the count rises when a new attempt on the file begins.
    const auto timesTried = [&]
    {
        const auto log = appLogger->getLogFile().loadFileAsString();
        int count = 0;
        for (int i = log.indexOf ("trying " + hang); i >= 0; i = log.indexOf (i + 1, "trying " + hang))
            ++count;
        return count;
    };

    // The question comes; the scan of that file is stopped instead of answered.
    scanInBackground();
    ASSERT_TRUE (pollUntilPumping ([] { return findAlerts (question).size() == 1; }, 60000));
    // Interrupts the running job and waits up to 30 s for it to stop, leaving its question on
    // screen.
    pool.removeAllJobs (true, 30000);
    EXPECT_FALSE (list().getBlacklistedFiles().contains (hang)) << "a stopped scan blacklists nothing";
    ASSERT_EQ (findAlerts (question).size(), 1) << "the old question stays open";

    // The same file again: the old question's "Yes" must not end it.
    const auto triedBefore = timesTried();
    // A day-long delay keeps the second attempt from asking a question of its own, so the only box
    // is the old one.
    scanner().questionDelayMs = 24 * 3600 * 1000;
    scanInBackground();
    // The old "Yes" is clicked only once the log shows the second attempt has begun.
    ASSERT_TRUE (pollUntilPumping ([&] { return timesTried() > triedBefore; }, 10000));
    ASSERT_TRUE (clickAlertButton (question, "Yes"));
    // The old box closes on its answer; that the second attempt goes on is checked once the delay
    // is short again.
    ASSERT_TRUE (pollUntilPumping ([] { return findAlerts (question).isEmpty(); }, 5000));

    // Only a question about this file ends it; when it comes the file was still being waited on.
    scanner().questionDelayMs = 200;
    // With the delay back at 200 ms the still running attempt asks its own question, the one box
    // on screen.
    ASSERT_TRUE (pollUntilPumping ([] { return findAlerts (question).size() == 1; }, 60000));
    EXPECT_FALSE (list().getBlacklistedFiles().contains (hang));
    // The job is still in the pool, so the old answer did not end this attempt.
    EXPECT_EQ (pool.getNumJobs(), 1);

    ASSERT_TRUE (clickAlertButton (question, "Yes"));
    ASSERT_TRUE (pollUntilPumping ([&] { return list().getBlacklistedFiles().contains (hang); }, 20000));
    // Once the file is blacklisted the job ends; scanFinished then closes the scan the direct
    // scanAndAddFile calls began.
    pool.removeAllJobs (true, 30000);
    list().scanFinished();
}

TEST_F (PluginScannerTest, AMissingOrBrokenWorkerIsReportedOnceAndBlacklistsNothing)
{
    // A worker that starts but exits with status 3 at once; it needs the execute permission set
    // below.
    auto brokenWorker = juce::File::createTempFile ("not-a-worker");
    brokenWorker.replaceWithText ("#!/bin/sh\nexit 3\n");
    brokenWorker.setExecutePermission (true);

    struct Case { const char* name; juce::File worker; const char* title; };
    // The two failures, a path that does not exist and a program that exits at once, each with its
    // own box title.
    const Case cases[] = { { "missing", juce::File ("/nonexistent/Veltrop"), "Scanner not found" },
                           { "exits at once", brokenWorker, "Background scanning process could not be started" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // SetUp runs again so each case begins from fresh settings; the previous case's window was
        // reset at the end of the loop.
        SetUp();
        start();
        // Replaces the worker path that MainWindow set.
        scanner().workerExecutable = c.worker;

        ASSERT_TRUE (scan (main(), "LADSPA", { KLANQUIST_FAULTY_LADSPA_CRASH_FILE, KLANQUIST_FAULTY_LADSPA_HANG_FILE,
                                               KLANQUIST_REFERENCE_LADSPA_FILE }));
        // The wait is not asserted; the count below reports a missing box.
        pollUntilPumping ([&] { return ! findAlerts (c.title).isEmpty(); }, 5000);

        EXPECT_EQ (findAlerts (c.title).size(), 1);
        // Neither failure may bring the box about losing contact with the worker as well.
        EXPECT_TRUE (findAlerts ("Cannot communicate with background scanner").isEmpty());
        // The worker never scanned, so no file is blamed and no type is found.
        EXPECT_TRUE (list().getBlacklistedFiles().isEmpty()) << list().getBlacklistedFiles().joinIntoString (", ").toStdString();
        EXPECT_EQ (list().getNumTypes(), 0);

        dismissAll (c.title);
        dismissAll ("Scan complete");

        // The next scan tries the worker again: with a good one it works.
        scanner().workerExecutable = juce::File (KLANQUIST_WORKER_PATH);
        // The same window scans again with the built worker, so the earlier failure is not carried
        // into the next scan.
        ASSERT_TRUE (scan (main(), "LADSPA", { KLANQUIST_REFERENCE_LADSPA_FILE }));
        EXPECT_EQ (list().getNumTypes(), KQ_NUM_REFERENCE_PLUGINS);

        ui.reset();
    }

    brokenWorker.deleteFile();
}

TEST_F (PluginScannerTest, InProcessAndWorkerFindTheSameReferencePlugins)
{
    start();
    std::map<int, juce::StringArray> found;

    for (int mode : { 0, 1 })
    {
        // Chosen in the box as a user does, with synchronous notification; index 0 must give
        // in-process scanning and 1 the worker, as checked next.
        main().pluginBrowser->scanModeBox.setSelectedItemIndex (mode, juce::sendNotificationSync);
        ASSERT_TRUE (pollUntilPumping ([&] { return scanner().scanInProcess == (mode == 0); }, 5000));
        list().clear();
        // The log's size before this mode's scans, so only what they write is examined below.
        const auto logBefore = appLogger->getLogFile().getSize();

        ASSERT_TRUE (scan (main(), "LADSPA", { KLANQUIST_REFERENCE_LADSPA_FILE }));
        ASSERT_TRUE (scan (main(), "LV2", referenceLv2Uris()));
        ASSERT_TRUE (scan (main(), "VST3", { KLANQUIST_REFERENCE_VST3_BUNDLE }));

        EXPECT_TRUE (list().getBlacklistedFiles().isEmpty());
        found[mode] = summary (list());

        // Only the worker mode went through the worker.
        const auto log = appLogger->getLogFile().loadFileAsString().substring ((int) logBefore);
        // The worker's response line must appear in the worker mode's part of the log and only
        // there.
        EXPECT_EQ (log.contains ("CustomPluginScanner: got response!"), mode == 1);
    }

    // Twice KQ_NUM_REFERENCE_PLUGINS plus one over the three scans; with 4 reference plug-ins that
    // is 9.
    EXPECT_EQ (found[0].size(), KQ_NUM_REFERENCE_PLUGINS + KQ_NUM_REFERENCE_PLUGINS + 1);
    // Joined text compares every field of every sorted line, so any difference in name, category
    // or channels fails.
    EXPECT_EQ (found[0].joinIntoString ("\n"), found[1].joinIntoString ("\n"));
}

TEST_F (PluginScannerTest, DebianPluginsAreListedThroughTheWorkerAndComeBackAtTheNextStart)
{
    // Runs only where both Debian packages' files are present.
    if (! juce::File ("/usr/lib/lv2/amp-swh.lv2").isDirectory() || ! juce::File ("/usr/lib/ladspa/amp_1181.so").existsAsFile())
        GTEST_SKIP() << "swh-lv2 / swh-plugins are not installed";

    // Worker mode without the reference LV2 folder that SetUp writes.
    resetSettings (settingsWithList ({ { "pluginScanMode", "1" } }));
    start();
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // As a user does: the format's scan from the options menu, the folder dialog's "Scan".
    for (auto* formatName : { "LV2", "LADSPA", "VST" })
    {
        SCOPED_TRACE (formatName);
        // Without a file list, scanFor opens the folder dialog, whose "Scan" the next steps click.
        main().pluginBrowser->scanFor (*findFormat (main().formatManager, formatName));
        ASSERT_TRUE (pollUntilPumping ([] { return ! findAlerts ("Select folders to scan...").isEmpty(); }, 10000));
        ASSERT_TRUE (clickAlertButton ("Select folders to scan...", "Scan"));
        // Up to ten minutes for each format.
        ASSERT_TRUE (pollUntilPumping ([&] { return ! main().pluginBrowser->isScanning(); }, 600000));
        dismissAll ("Scan complete");
    }

    std::map<juce::String, int> perFormat;
    // Counts per format for the figure; a format that found nothing prints 0, as std::map
    // value-initialises the count.
    for (auto& type : list().getTypes())
        ++perFormat[type.pluginFormatName];
    std::cout << "[figure] Debian plug-ins through the worker: " << list().getNumTypes() << " plug-ins ("
              << perFormat["LV2"] << " LV2, " << perFormat["LADSPA"] << " LADSPA, " << perFormat["VST"] << " VST) in "
              << (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0 << " s, "
              << list().getBlacklistedFiles().size() << " files blacklisted" << std::endl;
    // The whole log is searched, so one worker response in any of the three scans suffices.
    EXPECT_TRUE (appLogger->getLogFile().loadFileAsString().contains ("CustomPluginScanner: got response!"));

    EXPECT_GE (list().getNumTypes(), 50);
    juce::StringArray formats;
    for (auto& type : list().getTypes())
    {
        EXPECT_TRUE (type.name.isNotEmpty()) << type.fileOrIdentifier;
        formats.addIfNotAlreadyThere (type.pluginFormatName);
    }
    formats.sort (false);
    EXPECT_TRUE (formats.contains ("LV2") && formats.contains ("LADSPA")) << formats.joinIntoString (",");

    const auto has = [&] (const juce::String& identifier, const juce::String& format)
    {
        for (auto& type : list().getTypes())
            if (type.fileOrIdentifier == identifier && type.pluginFormatName == format)
                return true;
        return false;
    };
    // LV2 types are identified by URI, LADSPA types by file path.
    EXPECT_TRUE (has ("http://plugin.org.uk/swh-plugins/amp", "LV2"));
    EXPECT_TRUE (has ("/usr/lib/ladspa/amp_1181.so", "LADSPA"));
    // The VST plug-in is checked only where its file is installed.
    if (juce::File ("/usr/lib/vst/3BandEQ-vst.so").existsAsFile())
        EXPECT_TRUE (has ("/usr/lib/vst/3BandEQ-vst.so", "VST"));

    // A second start shows the same list, read from the settings file.
    const auto before = summary (list());
    // The window goes, the settings are saved and closed and appProperties deleted, so the next
    // start() must read the list back from the settings file.
    ui.reset();
    appProperties->saveIfNeeded();
    appProperties->closeFiles();
    delete appProperties;
    appProperties = nullptr;

    start();
    // An identical summary shows the stored list survived the restart unchanged.
    EXPECT_EQ (summary (list()).joinIntoString ("\n"), before.joinIntoString ("\n"));
}

// Run by hand for the in-process figure (--gtest_also_run_disabled_tests).
TEST_F (PluginScannerTest, DISABLED_DebianPluginsInProcessForComparison)
{
    // In-process mode with the same three folder scans; only the count and the time are printed,
    // nothing is asserted.
    resetSettings (settingsWithList ({ { "pluginScanMode", "0" } }));
    start();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (auto* formatName : { "LV2", "LADSPA", "VST" })
    {
        main().pluginBrowser->scanFor (*findFormat (main().formatManager, formatName));
        ASSERT_TRUE (pollUntilPumping ([] { return ! findAlerts ("Select folders to scan...").isEmpty(); }, 10000));
        ASSERT_TRUE (clickAlertButton ("Select folders to scan...", "Scan"));
        ASSERT_TRUE (pollUntilPumping ([&] { return ! main().pluginBrowser->isScanning(); }, 600000));
        dismissAll ("Scan complete");
    }
    std::cout << "[figure] Debian plug-ins in process: " << list().getNumTypes() << " plug-ins in "
              << (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0 << " s" << std::endl;
}

TEST_F (PluginScannerTest, AnUnreadableOrStaleStoredListIsMendedAndKeptAside)
{
    // A reference plug-in that exists, and one whose file has gone.
    juce::KnownPluginList source;
    {
        // A format manager of its own finds the reference file's types without any window.
        auto formats = PluginFileResolver::createFormatManager();
        juce::OwnedArray<juce::PluginDescription> found;
        findFormat (*formats, "LADSPA")->findAllTypesForFile (found, KLANQUIST_REFERENCE_LADSPA_FILE);
        ASSERT_FALSE (found.isEmpty());
        // found[0] is kept as is; a copy of found[1] gets a path that does not exist.
        source.addType (*found[0]);
        auto gone = *found[1];
        gone.fileOrIdentifier = "/nonexistent/gone.so";
        source.addType (gone);
    }
    // One line without header, as the list sits in a settings value.
    const auto staleXml = source.createXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());

    struct Case { const char* name; juce::String value; int expectedTypes; const char* asideSuffix; };
    // Truncated XML, well-formed XML of the wrong element, and a list with one file gone; each
    // with the types expected to remain and the suffix of the file the old value is kept in.
    const Case cases[] = { { "not XML",        "<KNOWNPLUGINS><PLUGIN name=", 0, "unreadable" },
                           { "not a list",     "<SOMETHING/>",                0, "unreadable" },
                           { "a file is gone", staleXml,                      1, "pruned" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The value goes in as an XML attribute; "&" is replaced first so the entities made for
        // the other characters are not escaped again.
        const auto escaped = c.value.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
        // Passing {} leaves out the default pluginList element, and the stored value is inserted
        // just before the closing tag.
        const auto settings = settingsWithList ({ { "pluginScanMode", "0" } }, {})
                                  .replace ("</PROPERTIES>", "  <VALUE name=\"pluginList\" val=\"" + escaped + "\"/>\n</PROPERTIES>");
        resetSettings (settings);
        start();

        EXPECT_EQ (list().getNumTypes(), c.expectedTypes);
        auto aside = KnownPluginListStore::getKeptAsideFile (*appProperties->getUserSettings(), c.asideSuffix);
        EXPECT_TRUE (aside.existsAsFile()) << aside.getFullPathName();
        // The kept-aside file holds the stored text exactly as it was.
        EXPECT_EQ (aside.loadFileAsString(), c.value);
        // Every type left points at a file that exists.
        for (auto& type : list().getTypes())
            EXPECT_TRUE (juce::File (type.fileOrIdentifier).existsAsFile());

        aside.deleteFile();
        ui.reset();
    }
}

TEST_F (PluginScannerTest, TheFileChooserOpensInAPluginFolderThatExists)
{
    // createTempFile only names an unused path; createDirectory makes these two paths folders.
    auto existing = juce::File::createTempFile ("vst-folder");
    existing.createDirectory();
    auto lastUsed = juce::File::createTempFile ("last-used");
    lastUsed.createDirectory();

    struct Case { const char* name; juce::String lastOpenedDir; juce::File expected; };
    const Case cases[] = { { "no folder used before: the first scan folder that exists", {}, existing },
                           { "a folder used before", lastUsed.getFullPathName(), lastUsed } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The VST paths start with a folder that does not exist, so the expected first existing
        // folder is the second entry after the ';'.
        resetSettings (settingsWithList ({ { "pluginScanMode", "0" },
                                           { "lastOpenedDir", c.lastOpenedDir },
                                           { "lastPluginScanPath_VST", "/nonexistent/vst;" + existing.getFullPathName() } }));
        start();

        // The dialog is modal: look at it from inside its loop, then cancel it.
        juce::File shownFolder;
        // The file chooser's modal loop runs inside the click, so a timer firing in that loop
        // finds the dialog, reads the browser's root folder and closes it.
        struct Watcher : juce::Timer
        {
            std::function<void()> f;
            void timerCallback() override { f(); }
        } watcher;
        watcher.f = [&]
        {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            {
                if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                {
                    // Searches the dialog's children depth-first for its file browser.
                    std::function<juce::FileBrowserComponent* (juce::Component&)> findBrowser = [&] (juce::Component& comp) -> juce::FileBrowserComponent*
                    {
                        if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&comp)) return b;
                        for (auto* child : comp.getChildren())
                            if (auto* b = findBrowser (*child)) return b;
                        return nullptr;
                    };
                    if (auto* browser = findBrowser (*dialog))
                        shownFolder = browser->getRoot();
                    // Leaving with 0 cancels the chooser, so no plug-in is loaded, as checked by
                    // plugin1 staying null.
                    dialog->exitModalState (0);
                    watcher.stopTimer();
                }
            }
        };
        watcher.startTimer (20);

        // A real click through xdotool at the centre of the first load button.
        click (main().loadButton1, main().loadButton1.getLocalBounds().getCentre());
        // shownFolder stays the default File until the timer has seen the dialog.
        EXPECT_TRUE (pollUntilPumping ([&] { return shownFolder != juce::File(); }, 20000));
        watcher.stopTimer();
        EXPECT_EQ (shownFolder, c.expected);
        EXPECT_EQ (main().plugin1, nullptr);
        ui.reset();
    }

    // Both folders were created by the test and are removed with their contents.
    existing.deleteRecursively();
    lastUsed.deleteRecursively();
}
