// The "Use in CI" lines of cli/README.md, copied out of the README and run by a shell in a
// fresh folder with the built measurer on PATH, as a plug-in developer would paste them: each
// must end with exit code 0 and leave the files the README promises.

#include "tests/cli/MeasureRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <juce_graphics/juce_graphics.h>

namespace
{
    /** The indented command blocks of the README's "Use in CI" section, one string each. */
    juce::StringArray ciCommands (const juce::String& readme)
    {
        const auto section = readme.fromFirstOccurrenceOf ("## Use in CI", false, false).upToFirstOccurrenceOf ("\n| Exit code", false, false);
        juce::StringArray blocks;
        juce::String current;

        for (const auto& line : juce::StringArray::fromLines (section))
        {
            if (line.startsWith ("    "))
            {
                current << line.substring (4) << "\n";
            }
            else if (current.isNotEmpty())
            {
                blocks.add (current);
                current.clear();
            }
        }

        if (current.isNotEmpty())
            blocks.add (current);

        return blocks;
    }
}

TEST (MeasureCliReadme, TheCiExampleRunsAsWritten)
{
    if (! juce::File ("/usr/lib/lv2/amp-swh.lv2").isDirectory())
        GTEST_SKIP() << "Debian's swh-lv2 (the README's stand-in plug-in) is not installed";

    const auto readme = juce::File (KLANQUIST_SOURCE_DIR).getChildFile ("cli/README.md").loadFileAsString();
    const auto commands = ciCommands (readme);
    ASSERT_EQ (commands.size(), 2) << "the baseline block and the CI run block";

    const auto folder = juce::File::createTempFile ("klanquist-ci");
    ASSERT_TRUE (folder.createDirectory());
    const auto programFolder = juce::File (KLANQUIST_MEASURE_PROGRAM).getParentDirectory().getFullPathName();

    for (const auto& command : commands)
    {
        // The measurer by its name through PATH, no display: how a CI runner starts it.
        const auto script = "cd '" + folder.getFullPathName() + "' && unset DISPLAY && PATH='" + programFolder + "':\"$PATH\" && "
                          + command.replace ("\\\n", " ").trim();
        juce::ChildProcess shell;
        ASSERT_TRUE (shell.start (juce::StringArray { "/bin/sh", "-c", script }));
        const auto output = shell.readAllProcessOutput();
        shell.waitForProcessToFinish (-1);
        EXPECT_EQ (shell.getExitCode(), 0u) << command << "\n" << output;
    }

    EXPECT_TRUE (folder.getChildFile ("tests/baseline-linear.txt").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("measured.txt").existsAsFile());

    const auto result = juce::JSON::parse (folder.getChildFile ("result.json"));
    EXPECT_EQ (result["status"].toString(), "ok");
    EXPECT_EQ (result["comparison"]["verdict"].toString(), "within");

    const auto picture = juce::ImageFileFormat::loadFrom (folder.getChildFile ("linear.png"));
    EXPECT_TRUE (picture.isValid()) << "no picture the decoder reads";

    folder.deleteRecursively();
}
