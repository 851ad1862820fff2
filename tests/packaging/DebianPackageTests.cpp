// The Debian package as a user gets it: unpacked with dpkg-deb into a scratch root, its file
// list read by dpkg-deb, its measurer run from there on the packaged reference plug-ins, its
// manual pages rendered by man and its completion run by bash-completion. Expected values come
// from the plug-ins' defined behaviour and from those tools, not from our own code.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include "tests/support/TanhSeries.h"
#include "tests/support/CommandRun.h"

#include <cmath>
#include <vector>

namespace
{

struct CommandResult
{
    int exitCode = -1;
    juce::String output;   ///< stdout and stderr together
};

/** Runs a program to its end. A program killed by a signal reads as exit code 0 here (JUCE's
    ChildProcess), so callers check what it printed as well. */
CommandResult runCommand (const juce::StringArray& command)
{
    const auto finished = CommandRun::run (command);
    CommandResult result;
    result.output = finished.output;
    result.exitCode = finished.exitCode;
    return result;
}

juce::File packageFile()
{
    return juce::File (KLANQUIST_DEBIAN_PACKAGE);
}

/** The package unpacked into a fresh folder, removed again at the end of the test. */
class DebianPackage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (packageFile().existsAsFile()) << packageFile().getFullPathName() << " was not built";
        scratch = juce::File::createTempFile ("klanquist-deb");
        ASSERT_TRUE (scratch.createDirectory());
        root = scratch.getChildFile ("root");

        const auto unpacked = runCommand ({ "dpkg-deb", "-x", packageFile().getFullPathName(), root.getFullPathName() });
        ASSERT_EQ (unpacked.exitCode, 0) << unpacked.output;
    }

    void TearDown() override
    {
        scratch.deleteRecursively();
    }

    juce::File installed (const juce::String& path) const   { return root.getChildFile (path); }
    juce::String measurer() const                            { return installed ("usr/bin/klanquist-measure").getFullPathName(); }

    juce::File scratch, root;
};

/** Power ratio of the harmonics 2…numHarmonics to the fundamental of tanh (drive · sin θ),
    in dB, from its sine series (the rectangle rule is exact to rounding for this smooth
    periodic function). */
double tanhSineThdDb (double drive, int numHarmonics)
{
    const auto b = TanhSeries::sineCoefficients (drive, 1.0, numHarmonics);
    double harmonicPower = 0.0;

    for (int k = 2; k <= numHarmonics; ++k)
        harmonicPower += b[(size_t) k] * b[(size_t) k];

    return 10.0 * std::log10 (harmonicPower) - 20.0 * std::log10 (b[1]);
}
} // namespace

//==============================================================================
TEST_F (DebianPackage, HoldsTheProgramsPluginsAndDocumentationUnderUsrButNoFaultyPlugin)
{
    const auto listing = runCommand ({ "dpkg-deb", "--contents", packageFile().getFullPathName() });
    ASSERT_EQ (listing.exitCode, 0) << listing.output;

    // "drwxr-xr-x root/root 0 2024-01-01 00:00 ./usr/bin/" → "usr/bin"
    juce::StringArray paths;

    for (const auto& line : juce::StringArray::fromLines (listing.output))
        if (line.contains (" ./"))
            paths.add (line.fromFirstOccurrenceOf (" ./", false, false).upToFirstOccurrenceOf (" -> ", false, false)
                           .trimCharactersAtEnd ("/"));

    ASSERT_GT (paths.size(), 10) << listing.output;

    for (const auto* expected : { "usr/bin/Klanquist",
                                  "usr/bin/klanquist-measure",
                                  "usr/libexec/klanquist/Veltrop",
                                  "usr/lib/lv2/klanquist-reference.lv2/manifest.ttl",
                                  "usr/lib/lv2/klanquist-reference.lv2/tanh.ttl",
                                  "usr/lib/lv2/klanquist-reference.lv2/klanquist-reference.so",
                                  "usr/lib/ladspa/klanquist-reference.so",
                                  "usr/lib/vst3/KlanquistReferenceGainDelay.vst3",
                                  "usr/share/applications/klanquist.desktop",
                                  "usr/share/icons/hicolor/scalable/apps/klanquist.svg",
                                  "usr/share/man/man1/Klanquist.1.gz",
                                  "usr/share/man/man1/klanquist-measure.1.gz",
                                  "usr/share/bash-completion/completions/klanquist-measure" })
        EXPECT_TRUE (paths.contains (expected)) << expected << " missing from\n" << listing.output;

    for (const auto& path : paths)
    {
        EXPECT_TRUE (path == "usr" || path.startsWith ("usr/")) << path;

        for (const auto* faulty : { "klanquist-faulty", "klanquist-crash", "klanquist-hang", "klanquist-instrument" })
            EXPECT_FALSE (path.contains (faulty)) << path;
    }

    // The VST3 bundle carries its Linux binary in Contents/<machine>-linux, where hosts look.
    const auto vst3Binaries = installed ("usr/lib/vst3/KlanquistReferenceGainDelay.vst3/Contents")
                                  .findChildFiles (juce::File::findFiles, true, "KlanquistReferenceGainDelay.so");
    ASSERT_EQ (vst3Binaries.size(), 1);
    EXPECT_TRUE (vst3Binaries[0].getParentDirectory().getFileName().endsWith ("-linux"));

    // The desktop entry starts the installed program with the installed icon.
    const auto desktop = installed ("usr/share/applications/klanquist.desktop").loadFileAsString();
    EXPECT_TRUE (desktop.contains ("\nExec=Klanquist")) << desktop;
    EXPECT_TRUE (desktop.contains ("\nIcon=klanquist\n")) << desktop;

    // dpkg-shlibdeps read the binaries: the C library and FFTW, which the measurer links.
    const auto depends = runCommand ({ "dpkg-deb", "--field", packageFile().getFullPathName(), "Depends" });
    EXPECT_TRUE (depends.output.contains ("libc6")) << depends.output;
    EXPECT_TRUE (depends.output.contains ("libfftw3-double3")) << depends.output;

    const auto name = runCommand ({ "dpkg-deb", "--field", packageFile().getFullPathName(), "Package", "Version" });
    EXPECT_TRUE (name.output.contains ("Package: klanquist\n")) << name.output;
    EXPECT_TRUE (name.output.contains ("Version: " KLANQUIST_VERSION)) << name.output;
}

TEST_F (DebianPackage, UnpackedMeasurerMeasuresTheUnpackedReferencePlugins)
{
    const auto help = runCommand ({ measurer(), "--help" });
    ASSERT_EQ (help.exitCode, 0) << help.output;
    EXPECT_TRUE (help.output.contains ("--analysis")) << help.output;

    // 1000 Hz at 44.1 kHz in a block of 16384 (quality 1) is 371 periods per block; the
    // harmonics below Nyquist are those up to the 22nd.
    constexpr int harmonicsBelowNyquist = (16384 / 2 - 1) / 371;
    const double expectedThd = tanhSineThdDb (2.0, harmonicsBelowNyquist);

    struct Case { juce::String plugin; juce::String parameter; double lowestThdDb, highestThdDb; };

    const Case cases[] = {
        { installed ("usr/lib/lv2/klanquist-reference.lv2").getFullPathName() + "#Klanquist Reference Tanh Drive", "drive=2", expectedThd - 0.1, expectedThd + 0.1 },
        { installed ("usr/lib/ladspa/klanquist-reference.so").getFullPathName() + "#Klanquist Reference Tanh Drive", "drive=2", expectedThd - 0.1, expectedThd + 0.1 },
        // A gain of 0 dB in double precision: nothing but rounding.
        { installed ("usr/lib/vst3/KlanquistReferenceGainDelay.vst3").getFullPathName(), "gain=0", -400.0, -200.0 },
    };

    for (const auto& c : cases)
    {
        const auto json = scratch.getChildFile ("summary.json");
        json.deleteFile();

        const auto run = runCommand ({ measurer(), "--plugin", c.plugin, "--param", c.parameter,
                                       "--analysis", "thd", "--json", json.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << c.plugin << "\n" << run.output;

        const auto summary = juce::JSON::parse (json);
        ASSERT_TRUE (summary.isObject()) << c.plugin << "\n" << run.output;
        EXPECT_EQ (summary["status"].toString(), "ok") << c.plugin;

        const double thd = summary["thdDb"];
        EXPECT_TRUE (std::isfinite (thd)) << c.plugin;
        EXPECT_GE (thd, c.lowestThdDb) << c.plugin;
        EXPECT_LE (thd, c.highestThdDb) << c.plugin;
    }
}

TEST_F (DebianPackage, ManualPagesRenderWithManFromTheUnpackedFiles)
{
    struct Case { const char* page; const char* nameLine; const char* option; };

    for (const auto& c : { Case { "klanquist-measure", "klanquist-measure - measure audio effect plug-ins without a window", "--analysis" },
                           Case { "Klanquist", "Klanquist - show what an audio effect plug-in does to a signal", "--version" } })
    {
        const auto page = installed ("usr/share/man/man1").getChildFile (juce::String (c.page) + ".1.gz");
        ASSERT_TRUE (page.existsAsFile()) << page.getFullPathName();

        const auto rendered = runCommand ({ "env", "LC_ALL=C", "MANWIDTH=200", "man", "--pager=cat", "--local-file", page.getFullPathName() });
        ASSERT_EQ (rendered.exitCode, 0) << rendered.output;

        const auto text = rendered.output.replace ("\n       ", " ");   // joins wrapped section lines
        EXPECT_TRUE (text.contains (c.nameLine)) << text;
        EXPECT_TRUE (text.contains ("SYNOPSIS")) << text;
        EXPECT_TRUE (text.contains (c.option)) << text;
        EXPECT_TRUE (text.contains (c.page + juce::String (" " KLANQUIST_VERSION))) << text;
    }
}

TEST_F (DebianPackage, BashCompletionOffersOptionsAnalysesChoicesAndPaths)
{
    const juce::File bashCompletion ("/usr/share/bash-completion/bash_completion");
    ASSERT_TRUE (bashCompletion.existsAsFile()) << "bash-completion is not installed";

    // Completes each line given on the command line (cursor at its end) as bash would on Tab
    // and prints the candidates, one per line, after a "== <line>" header.
    const juce::String script = R"(
        source /usr/share/bash-completion/bash_completion
        source "$1"
        complete -p klanquist-measure
        shift
        for line in "$@"; do
            echo "== $line"
            COMP_LINE=$line
            COMP_POINT=${#line}
            COMP_WORDS=()
            COMP_CWORD=0
            # bash splits at its word breaks, "=" among them.
            read -r -a COMP_WORDS <<<"${line//=/ = }"
            [[ $line == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMPREPLY=()
            _klanquist_measure "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf '%s\n' "${COMPREPLY[@]}"
        done
    )";

    const auto program = measurer();
    const auto lib = installed ("usr/lib").getFullPathName();
    const juce::StringArray lines { program + " --",
                                    program + " --analysis t",
                                    program + " --plugin2 x --display ",
                                    program + " --quality=",
                                    program + " --in-process --ch",
                                    program + " --plugin " + lib + "/l" };

    juce::StringArray command { "bash", "-c", script, "bash",
                                installed ("usr/share/bash-completion/completions/klanquist-measure").getFullPathName() };
    command.addArray (lines);
    const auto completed = runCommand (command);
    ASSERT_EQ (completed.exitCode, 0) << completed.output;
    EXPECT_TRUE (completed.output.startsWith ("complete -F _klanquist_measure klanquist-measure\n")) << completed.output;

    auto candidatesOf = [&] (const juce::String& line)
    {
        juce::StringArray candidates;
        bool inside = false;

        for (const auto& outputLine : juce::StringArray::fromLines (completed.output))
        {
            if (outputLine.startsWith ("== "))
                inside = outputLine == "== " + line;
            else if (inside && outputLine.isNotEmpty())
                candidates.add (outputLine);
        }

        candidates.sort (false);
        return candidates;
    };

    const auto options = candidatesOf (lines[0]);

    for (const auto* option : { "--plugin", "--plugin2", "--analysis", "--param", "--lv2-path", "--out", "--json", "--png",
                                "--in-process", "--compare", "--check-latency", "--timeout", "--display", "--quality" })
        EXPECT_TRUE (options.contains (option)) << option << " not offered: " << options.joinIntoString (" ");

    EXPECT_EQ (candidatesOf (lines[1]), (juce::StringArray { "thd", "thd-sweep" }));
    EXPECT_EQ (candidatesOf (lines[2]), (juce::StringArray { "group-delay", "ir", "magnitude", "phase" }));
    EXPECT_EQ (candidatesOf (lines[3]), (juce::StringArray { "1", "2", "3" }));
    EXPECT_EQ (candidatesOf (lines[4]), (juce::StringArray { "--check-latency", "--check-realtime" }));
    EXPECT_EQ (candidatesOf (lines[5]), (juce::StringArray { lib + "/ladspa", lib + "/lv2" }));
}
