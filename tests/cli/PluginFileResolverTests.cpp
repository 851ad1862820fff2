/*
 * Tests for PluginFileResolver, which maps user input (a library path, a bundle, a manifest or a
 * URI) to plug-in descriptions. One JUCE initialiser and one format manager are made once per
 * suite and shared by every fixture test. findCandidates is checked for the count and format of
 * what each kind of input yields, and for empty results on anything that is no plug-in. Library
 * classification by entry points and the telling of URIs from paths are checked on their own.
 */
#include "plugins/PluginFileResolver.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

namespace
{
const char* const swhAmpUri = "http://plugin.org.uk/swh-plugins/amp";
// Optional system plug-in: the VST2 checks below run only when this file exists.
const char* const dpfEqVst2 = "/usr/lib/vst/3BandEQ-vst.so";

class PluginFileResolverTest : public ::testing::Test
{
protected:
    // JUCE must be initialised before the format manager is made, and TearDownTestSuite undoes the
    // two in reverse order for the same reason.
    static void SetUpTestSuite()
    {
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        formatManager = PluginFileResolver::createFormatManager();
    }

    static void TearDownTestSuite()
    {
        formatManager.reset();
        juceInitialiser.reset();
    }

    // Distinct format names in order of first appearance. No candidates give an empty array, so a
    // test that finds nothing fails both its count and its format check.
    static juce::StringArray formatsOf (const juce::Array<juce::PluginDescription>& candidates)
    {
        juce::StringArray formats;

        for (const auto& candidate : candidates)
            formats.addIfNotAlreadyThere (candidate.pluginFormatName);

        return formats;
    }

    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    static std::unique_ptr<juce::AudioPluginFormatManager> formatManager;
};

// Static members need these out-of-class definitions.
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> PluginFileResolverTest::juceInitialiser;
std::unique_ptr<juce::AudioPluginFormatManager> PluginFileResolverTest::formatManager;
} // namespace

TEST_F (PluginFileResolverTest, FormatsComeInTheProgramsOrder)
{
    juce::StringArray names;

    for (auto* format : formatManager->getFormats())
        names.add (format->getName());

    // The manager's formats must come in this order.
    EXPECT_EQ (names, juce::StringArray ({ "VST", "VST3", "LV2", "LADSPA" }));
}

TEST_F (PluginFileResolverTest, EachKindOfInputFindsItsFormatAndPlugins)
{
    const juce::File bundle (KLANQUIST_REFERENCE_LV2_BUNDLE);

    struct Case { juce::String input; juce::StringArray extraFolders; int count; const char* format; };

    // LV2 is found from the bundle folder, its manifest, or the library inside it. A URI needs the
    // reference folder passed as an extra search folder.
    const Case cases[] = {
        { KLANQUIST_REFERENCE_LADSPA_FILE,                               {}, KQ_NUM_REFERENCE_PLUGINS, "LADSPA" },
        { KLANQUIST_REFERENCE_VST3_BUNDLE,                               {}, 1, "VST3" },
        { bundle.getFullPathName(),                                      {}, KQ_NUM_REFERENCE_PLUGINS, "LV2" },
        { bundle.getChildFile ("manifest.ttl").getFullPathName(),        {}, KQ_NUM_REFERENCE_PLUGINS, "LV2" },
        { bundle.getChildFile ("klanquist-reference.so").getFullPathName(), {}, KQ_NUM_REFERENCE_PLUGINS, "LV2" },
        { KQ_URI_DELAY,                                                  { KLANQUIST_REFERENCE_LV2_DIR }, 1, "LV2" },
    };

    for (const auto& c : cases)
    {
        const auto candidates = PluginFileResolver::findCandidates (*formatManager, c.input, c.extraFolders);
        EXPECT_EQ (candidates.size(), c.count) << c.input;
        EXPECT_EQ (formatsOf (candidates), juce::StringArray (c.format)) << c.input;
    }

    // The candidate's identifier must be the URI itself, not a file path.
    const auto delay = PluginFileResolver::findCandidates (*formatManager, KQ_URI_DELAY, { KLANQUIST_REFERENCE_LV2_DIR });
    ASSERT_EQ (delay.size(), 1);
    EXPECT_EQ (delay.getReference (0).fileOrIdentifier, KQ_URI_DELAY);
}

TEST_F (PluginFileResolverTest, NothingThatIsNoPluginGivesCandidates)
{
    // createTempFile only picks a name; replaceWithText writes the file, here a .so that is no
    // library.
    const auto temporary = juce::File::createTempFile (".so");
    temporary.replaceWithText ("not a library");
    const auto textFile = juce::File::createTempFile (".txt");
    textFile.replaceWithText ("hello");

    const juce::String inputs[] = {
        "",
        "/no/such/file.so",
        "urn:klanquist:reference:no-such-plugin",
        temporary.getFullPathName(),
        textFile.getFullPathName(),
        juce::File (KLANQUIST_REFERENCE_LV2_DIR).getFullPathName(),   // a folder of bundles, no bundle
    };

    // EXPECT does not return on failure, so the deletions below still run.
    for (const auto& input : inputs)
        EXPECT_TRUE (PluginFileResolver::findCandidates (*formatManager, input).isEmpty()) << input;

    temporary.deleteFile();
    textFile.deleteFile();
}

TEST_F (PluginFileResolverTest, LibrariesAreToldApartByTheirEntryPoints)
{
    using Kind = PluginFileResolver::SharedObjectKind;

    EXPECT_EQ (PluginFileResolver::classifySharedObject (juce::File (KLANQUIST_REFERENCE_LADSPA_FILE)), Kind::ladspa);
    // The LV2 library has neither a LADSPA nor a VST2 entry point, so it counts as other.
    EXPECT_EQ (PluginFileResolver::classifySharedObject (juce::File (KLANQUIST_REFERENCE_LV2_BUNDLE).getChildFile ("klanquist-reference.so")),
               Kind::other);
    // A missing file cannot be loaded, and says so rather than being classed as other.
    EXPECT_EQ (PluginFileResolver::classifySharedObject (juce::File ("/no/such/library.so")), Kind::notLoadable);

    if (juce::File (dpfEqVst2).existsAsFile())
    {
        EXPECT_EQ (PluginFileResolver::classifySharedObject (juce::File (dpfEqVst2)), Kind::vst2);

        const auto candidates = PluginFileResolver::findCandidates (*formatManager, dpfEqVst2);
        EXPECT_EQ (formatsOf (candidates), juce::StringArray ("VST"));
    }
}

TEST_F (PluginFileResolverTest, DefaultLv2FoldersAnswerUris)
{
    // Skipped unless the system LV2 bundle is present. No extra folders are given, so only the
    // default LV2 folders can answer.
    if (! juce::File ("/usr/lib/lv2/amp-swh.lv2").isDirectory())
        GTEST_SKIP() << "swh-lv2 is not installed";

    const auto candidates = PluginFileResolver::findCandidates (*formatManager, swhAmpUri);
    ASSERT_EQ (candidates.size(), 1);
    EXPECT_EQ (candidates.getReference (0).pluginFormatName, "LV2");
}

TEST (PluginFileResolverText, UrisAreToldFromPaths)
{
    EXPECT_TRUE (PluginFileResolver::looksLikeUri ("urn:klanquist:reference:gain"));
    EXPECT_TRUE (PluginFileResolver::looksLikeUri ("http://plugin.org.uk/swh-plugins/amp"));
    EXPECT_FALSE (PluginFileResolver::looksLikeUri ("/usr/lib/ladspa/amp_1181.so"));
    EXPECT_FALSE (PluginFileResolver::looksLikeUri ("plugins/amp.so"));
    // A scheme must be non-empty and must not start with a digit.
    EXPECT_FALSE (PluginFileResolver::looksLikeUri (":nothing"));
    EXPECT_FALSE (PluginFileResolver::looksLikeUri ("1http://x"));
}
