// Which files of a plug-in are watched, and a change reported once it has settled.
#include <gtest/gtest.h>
#include "plugins/PluginFileWatcher.h"
#include "tests/support/PollUntil.h"
#include "ReferencePluginPaths.h"

namespace
{
    juce::StringArray names (const juce::Array<juce::File>& files)
    {
        juce::StringArray result;
        for (auto& f : files)
            result.add (f.getFileName());
        result.sort (false);
        return result;
    }
}

TEST (PluginFileWatcher, FindsTheFilesOfEachFormat)
{
    juce::PluginDescription ladspa;
    ladspa.pluginFormatName = "LADSPA";
    ladspa.fileOrIdentifier = KLANQUIST_REFERENCE_LADSPA_FILE;
    EXPECT_EQ (names (PluginFileWatcher::findFilesOf (ladspa, {})), juce::StringArray ("klanquist-reference.so"));

    // An LV2 URI: the bundle that declares it, binary and Turtle files, as the bundle holds them.
    juce::PluginDescription lv2;
    lv2.pluginFormatName = "LV2";
    lv2.fileOrIdentifier = "urn:klanquist:reference:delay";
    const auto bundle = juce::File (KLANQUIST_REFERENCE_LV2_BUNDLE);
    juce::StringArray expected;
    for (auto& f : bundle.findChildFiles (juce::File::findFiles, true, "*.so;*.ttl"))
        expected.add (f.getFileName());
    expected.sort (false);
    ASSERT_TRUE (expected.contains ("klanquist-reference.so") && expected.contains ("manifest.ttl"));
    EXPECT_EQ (names (PluginFileWatcher::findFilesOf (lv2, { KLANQUIST_REFERENCE_LV2_DIR })), expected);

    // A VST3 bundle: the libraries inside it.
    juce::PluginDescription vst3;
    vst3.pluginFormatName = "VST3";
    vst3.fileOrIdentifier = KLANQUIST_REFERENCE_VST3_BUNDLE;
    const auto found = PluginFileWatcher::findFilesOf (vst3, {});
    ASSERT_EQ (found.size(), 1);
    EXPECT_TRUE (found[0].isAChildOf (juce::File (KLANQUIST_REFERENCE_VST3_BUNDLE)));
    EXPECT_EQ (found[0].getFileExtension(), ".so");

    juce::PluginDescription gone = ladspa;
    gone.fileOrIdentifier = "/nonexistent/plugin.so";
    EXPECT_TRUE (PluginFileWatcher::findFilesOf (gone, {}).isEmpty());
    lv2.fileOrIdentifier = "urn:klanquist:no-such-plugin";
    EXPECT_TRUE (PluginFileWatcher::findFilesOf (lv2, { KLANQUIST_REFERENCE_LV2_DIR }).isEmpty());
}

// Each settled change is reported once: a rewrite in place, then a replacement by rename.
TEST (PluginFileWatcher, ReportsEachSettledChangeOnce)
{
    const auto folder = juce::File::createTempFile ("klanquist-watch");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("plugin.so");
    ASSERT_TRUE (file.replaceWithText ("first build"));

    int changes = 0;
    PluginFileWatcher watcher;
    watcher.onChange = [&changes] { ++changes; };
    watcher.watch ({ file }, 100, 10);

    ASSERT_TRUE (file.replaceWithText ("second build, longer"));
    EXPECT_TRUE (TestPolling::pollUntilPumping ([&] { return changes >= 1; }, 20000));

    const auto aside = folder.getChildFile ("plugin.so.new");
    ASSERT_TRUE (aside.replaceWithText ("third build, longer still"));
    ASSERT_TRUE (aside.moveFileTo (file));
    EXPECT_TRUE (TestPolling::pollUntilPumping ([&] { return changes >= 2; }, 20000));

    // Nothing more happens to the file: no more reports while the watcher keeps looking.
    const int settled = changes;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (changes, settled);
    EXPECT_EQ (settled, 2);

    watcher.stop();
    folder.deleteRecursively();
}
