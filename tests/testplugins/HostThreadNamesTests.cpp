// JUCE's LV2 host starts a worker thread of its own with the first LV2 plug-in and leaves it
// unnamed, so that it is listed under the program's name. Instantiated the way the program
// does it, the plug-in leaves that thread named after its host.
#include "engine/PluginInstantiation.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

namespace
{
    juce::StringArray threadNames()
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
            names.add (entry.getFile().getChildFile ("comm").loadFileAsString().trim());

        return names;
    }
}

TEST (HostThreadNames, TheLv2HostsWorkerThreadCarriesItsOwnName)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto processName = juce::File ("/proc/self/comm").loadFileAsString().trim();

    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (juce::FileSearchPath (KLANQUIST_REFERENCE_LV2_DIR), true, false);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, KQ_URI_GAIN);
    ASSERT_EQ (found.size(), 1);

    PluginInstantiation::Failure failure;
    auto instance = PluginInstantiation::create (format, *found[0], 44100.0, 512, failure);
    ASSERT_NE (instance, nullptr) << failure.describe();

    const auto names = threadNames();
    EXPECT_TRUE (names.contains ("LV2 host")) << names.joinIntoString (", ");

    // Only the main thread still carries the process's name.
    int carryingProcessName = 0;

    for (const auto& name : names)
        carryingProcessName += name == processName;

    EXPECT_EQ (carryingProcessName, 1) << names.joinIntoString (", ");
}
