// The per-user FFTW wisdom cache as the measurer meets it: whatever the file holds, the
// measurement is right, and a file it could not use is replaced by one it can.

#include "fft/FFTWisdom.h"
#include "tests/cli/MeasureRun.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** XDG_CACHE_HOME pointed at a fresh folder for the children started meanwhile. */
struct TemporaryCacheHome
{
    TemporaryCacheHome()
    {
        folder.createDirectory();

        if (const char* old = std::getenv ("XDG_CACHE_HOME"))
            previous = old;

        ::setenv ("XDG_CACHE_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryCacheHome()
    {
        if (previous.isNotEmpty())
            ::setenv ("XDG_CACHE_HOME", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CACHE_HOME");

        folder.deleteRecursively();
    }

    juce::File getWisdomFile() const     { return folder.getChildFile ("klanquist/fftw-wisdom"); }

    juce::File folder = juce::File::createTempFile ("klanquist-cache");
    juce::String previous;
};

/** Wisdom FFTW itself produced for a length the measurer does not use, and nothing else:
    the wisdom this test process gathered before (tests that measure in-process plan their
    own lengths) is set aside meanwhile and taken back afterwards. */
juce::String someRealWisdom()
{
    char* gathered = fftw_export_wisdom_to_string();
    fftw_forget_wisdom();

    auto* in = fftw_alloc_real (64);
    auto* out = fftw_alloc_real (64);
    auto plan = fftw_plan_r2r_1d (64, in, out, FFTW_R2HC, FFTW_MEASURE);
    char* text = fftw_export_wisdom_to_string();
    const juce::String wisdom (text);
    std::free (text);
    fftw_destroy_plan (plan);
    fftw_free (in);
    fftw_free (out);

    fftw_forget_wisdom();

    if (gathered != nullptr)
    {
        fftw_import_wisdom_from_string (gathered);
        std::free (gathered);
    }

    return wisdom;
}
} // namespace

TEST (WisdomCache, UnusableFilesAreIgnoredAndRewritten)
{
    const auto header = juce::String (FFTWisdom::getHeaderLine());
    const auto wisdom = someRealWisdom();
    ASSERT_TRUE (wisdom.startsWith ("(fftw-"));

    const juce::StringArray arguments { "--plugin", KQ_URI_GAIN, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                        "--analysis", "thd", "--param", "gain=-6" };

    // Every plan this run needs, as this FFTW wrote them: under another version's header
    // it must still be refused, and so replanned and rewritten.
    juce::String completeWisdom;
    {
        TemporaryCacheHome cache;
        ASSERT_EQ (MeasureRun::run (arguments).exitCode, 0);
        completeWisdom = cache.getWisdomFile().loadFileAsString().fromFirstOccurrenceOf ("\n", false, false);
        ASSERT_TRUE (completeWisdom.startsWith ("(fftw-"));
    }

    struct Case { const char* name; juce::String content; };

    const Case cases[] = {
        { "no file",         {} },
        { "binary garbage",  juce::String ("\x01\x02\xff\xfe garbage") },
        { "no header",       wisdom },
        { "foreign version", "klanquist fftw wisdom; fftw-2.9.0-sse2\n" + wisdom },
        { "foreign version, every plan", "klanquist fftw wisdom; fftw-2.9.0-sse2\n" + completeWisdom },
        { "corrupt body",    header + "\n(fftw-3 fftw_wisdom #x1 (fftw_codelet" },
        { "empty",           juce::String() + "" },
    };

    for (const auto& c : cases)
    {
        TemporaryCacheHome cache;
        const auto file = cache.getWisdomFile();

        if (juce::String (c.name) != "no file")
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (c.content, false, false, "\n"));
        }

        const auto run = MeasureRun::run (arguments);
        ASSERT_EQ (run.exitCode, 0) << c.name << "\n" << run.output;
        const auto* channels = run.summary["channels"].getArray();
        ASSERT_TRUE (channels != nullptr && ! channels->isEmpty()) << c.name;

        for (const auto& channel : *channels)
            EXPECT_NEAR ((double) channel["gainDb"], -6.0, 0.01) << c.name;

        // Rewritten: this FFTW's header, then wisdom FFTW takes back.
        const auto written = file.loadFileAsString();
        EXPECT_EQ (written.upToFirstOccurrenceOf ("\n", false, false), header) << c.name;
        const auto body = written.fromFirstOccurrenceOf ("\n", false, false);
        EXPECT_NE (fftw_import_wisdom_from_string (body.toRawUTF8()), 0) << c.name;
        EXPECT_GT (body.length(), wisdom.length() / 2) << c.name;

        // No temporary file is left behind.
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << c.name;
    }
}

TEST (WisdomCache, AUsableFileIsKeptAsItIs)
{
    TemporaryCacheHome cache;
    const juce::StringArray arguments { "--plugin", KQ_URI_THRU, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR, "--analysis", "thd" };

    ASSERT_EQ (MeasureRun::run (arguments).exitCode, 0);
    const auto file = cache.getWisdomFile();
    const auto first = file.loadFileAsString();
    ASSERT_TRUE (first.startsWith (juce::String (FFTWisdom::getHeaderLine()) + "\n"));

    // Mark the file: a second run that finds every plan in it has no reason to write it.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (2001, 0, 1, 0, 0)));
    const auto run = MeasureRun::run (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (file.loadFileAsString(), first);
    EXPECT_EQ (file.getLastModificationTime().getYear(), 2001);
}
