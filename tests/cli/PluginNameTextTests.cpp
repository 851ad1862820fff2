// Plug-in names beyond ASCII as the plug-ins wrote them: the repair of names that a host read
// one byte a character, and Debian's μ-Law compressor named in the measurer's summary and a
// catalogue run's report as lilv's own lv2info names it.

#include "cli/PluginNameText.h"
#include "tests/cli/MeasureRun.h"

#include <gtest/gtest.h>

namespace
{
/** The bytes of a UTF-8 text, each as a character of its own (what a byte-wise host makes). */
juce::String bytesAsCharacters (const char* utf8)
{
    juce::String text;

    for (const auto* p = utf8; *p != 0; ++p)
        text += (juce::juce_wchar) (unsigned char) *p;

    return text;
}

juce::String runForOutput (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);
    return output;
}

const char* ulawUri = "http://plugin.org.uk/swh-plugins/ulaw";
} // namespace

TEST (PluginNameText, BytesReadAsCharactersBecomeTheCharactersTheyEncode)
{
    struct Case { const char* what; juce::String given, expected; };

    const auto mu = juce::String::fromUTF8 ("\xce\xbc-Law Compressor");
    const auto cafe = juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x93 Verb");
    const auto latin1 = juce::String::charToString ((juce::juce_wchar) 0xe9);

    const Case cases[] = {
        { "ASCII",                         "A-Law Compressor", "A-Law Compressor" },
        { "two-byte character, bytewise",  bytesAsCharacters ("\xce\xbc-Law Compressor"), mu },
        { "three-byte character too",      bytesAsCharacters ("Caf\xc3\xa9 \xe2\x80\x93 Verb"), cafe },
        { "already right",                 mu, mu },
        { "Latin-1 that is no UTF-8",      "Caf" + latin1, "Caf" + latin1 },
        { "empty",                         {}, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginNameText::repair (c.given), c.expected) << c.what;
}

TEST (PluginNameText, ANameBeyondAsciiReachesTheReportsAsLilvReadsIt)
{
    // lv2info (Debian's lilv-utils) names the plug-in from its Turtle.
    const auto info = runForOutput ({ "lv2info", ulawUri });
    const auto expected = info.fromFirstOccurrenceOf ("Name:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    ASSERT_TRUE (expected.endsWith ("-Law Compressor")) << info.substring (0, 300);
    ASSERT_GT ((int) expected[0], 127) << expected;

    const auto single = MeasureRun::run ({ "--plugin", ulawUri, "--analysis", "linear-impulse" });
    ASSERT_EQ (single.exitCode, 0) << single.output;
    EXPECT_EQ (single.summary["plugin"]["name"].toString(), expected);

    const auto folder = juce::File::createTempFile ("klanquist-names");
    ASSERT_TRUE (folder.createDirectory());
    const auto list = folder.getChildFile ("plugins.txt");
    const auto json = folder.getChildFile ("run.json");
    ASSERT_TRUE (list.replaceWithText (juce::String (ulawUri) + "\n"));

    const auto catalogue = MeasureRun::runPlain ({ "--plugins-from", list.getFullPathName(), "--analyses", "linear-impulse",
                                                   "--json", json.getFullPathName() });
    EXPECT_EQ (catalogue.exitCode, 0) << catalogue.output;
    const auto report = juce::JSON::parse (json);
    folder.deleteRecursively();

    ASSERT_TRUE (report["cases"].isArray()) << catalogue.output;
    ASSERT_EQ (report["cases"].getArray()->size(), 1);
    EXPECT_EQ (report["cases"][0]["pluginName"].toString(), expected);
    EXPECT_EQ (report["cases"][0]["summary"]["plugin"]["name"].toString(), expected);
    EXPECT_TRUE (catalogue.output.contains (expected + " (LV2)")) << catalogue.output;
}
