// The data sheet of the built measurer against closed forms: the reference cubic and gain,
// and fixtures of known noise and DC, crosstalk and corner, each figure computed here from its
// formula; the real-time figures of a fixture that locks a mutex in every call beside a clean
// one; then its picture and page: the PNG decodes and draws every figure of the JSON, the
// HTML parses and holds them all, two plug-ins give two columns.
#include "tests/cli/MeasureRun.h"
#include "views/SpecSheetPicture.h"
#include "measurements/SpecSheet.h"
#include "engine/RealtimeCallCounter.h"

#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>
#include <RealtimeFixturePaths.h>

#include <gtest/gtest.h>
#include <cmath>
#include <map>

namespace
{
constexpr double pi = 3.14159265358979323846;

/** One run of the measurer with the data sheet, its picture and its page. */
struct SheetRun
{
    MeasureRun run;
    juce::MemoryBlock png;
    juce::String html;
};

/** Runs each distinct command line once for all the tests that read it. */
const SheetRun& measure (const juce::StringArray& arguments, const char* sampleRate = "48000")
{
    static std::map<juce::String, SheetRun> runs;
    const auto key = arguments.joinIntoString (" ") + " " + sampleRate;

    if (auto found = runs.find (key); found != runs.end())
        return found->second;

    const auto folder = juce::File::createTempFile ("klanquist-specsheet");
    folder.createDirectory();
    const auto png = folder.getChildFile ("sheet.png");
    const auto html = folder.getChildFile ("sheet.html");

    auto withOutputs = arguments;
    withOutputs.addArray ({ "--analysis", "specsheet", "--sample-rate", sampleRate, "--timeout", "600",
                            "--png", png.getFullPathName(), "--html", html.getFullPathName() });

    SheetRun sheetRun;
    sheetRun.run = MeasureRun::run (withOutputs);
    png.loadFileAsData (sheetRun.png);
    sheetRun.html = html.loadFileAsString();
    folder.deleteRecursively();
    return runs[key] = std::move (sheetRun);
}

const juce::StringArray referencePair { "--plugin", KQ_URI_POLYNOMIAL, "--param", "a3=0.5",
                                        "--plugin2", KQ_URI_GAIN, "--param2", "gain=-6",
                                        "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR };
constexpr double cubic = 0.5;

const juce::StringArray fixturePair { "--plugin", KLANQUIST_NOISE_DC_LADSPA_FILE, "--param", "Noise RMS (dB)=-60", "--param", "DC=0.01",
                                      "--plugin2", KLANQUIST_CROSSTALK_LADSPA_FILE, "--param2", "Crosstalk (dB)=-40",
                                      "--param2", "Right delay (samples)=3" };

const juce::StringArray realtimePair { "--plugin", KLANQUIST_REALTIME_MUTEX_FILE, "--plugin2", KLANQUIST_REALTIME_CLEAN_FILE };

const juce::StringArray lowPass { "--plugin", KLANQUIST_LOW_PASS_LADSPA_FILE, "--param", "Corner (Hz)=5000" };

/** The sheet of slot 1 or 2 of a run, checked to be there. */
juce::var sheetOf (const SheetRun& r, int slot)
{
    EXPECT_EQ (r.run.exitCode, 0) << r.run.output;
    const auto s = slot == 1 ? r.run.summary["specsheet"] : r.run.summary["slot2"]["specsheet"];
    EXPECT_TRUE (s.isObject()) << r.run.output;
    return s;
}

/** THD of y = x + c·x³ for a sine of peak A: (cA³/4) / (A + 3cA³/4), in dB. */
double cubicThdDb (double c, double levelDb)
{
    const double a = std::pow (10.0, levelDb / 20.0);
    return 20.0 * std::log10 ((c * a * a * a / 4.0) / (a + 0.75 * c * a * a * a));
}

/** IEC 61672 A-weighting, written out here from the standard's closed form. */
double aWeight (double f)
{
    const double f2 = f * f;
    const double ra = std::pow (12194.0, 2) * f2 * f2
                    / ((f2 + 20.6 * 20.6) * std::sqrt ((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + 12194.0 * 12194.0));
    return std::pow (10.0, (20.0 * std::log10 (ra) + 2.0) / 10.0);
}
} // namespace

//==============================================================================
TEST (SpecSheetCli, CubicThdNHarmonicsAndOnePercentLevelFollowTheFormula)
{
    const auto sheet = sheetOf (measure (referencePair), 1);
    const double fs = sheet["sampleRate"];

    // THD+N at −1 dBFS: the third harmonic alone (float rounding lies 100 dB lower).
    EXPECT_NEAR ((double) sheet["thdnAtMinus1DbfsDb"], cubicThdDb (cubic, -1.0), 0.01);
    EXPECT_NEAR ((double) sheet["thdnAtMinus20DbfsDb"], cubicThdDb (cubic, -20.0), 0.01);

    // cA²/4 = 1 % of (1 + 3cA²/4)  →  A² = 0.01 / (c (1/4 − 0.0075)).
    EXPECT_NEAR ((double) sheet["levelAtOnePercentThdDbfs"], 10.0 * std::log10 (0.01 / (cubic * (0.25 - 0.0075))), 0.05);

    // H3 is the same at every tone whose third harmonic lies below Nyquist, and no number above.
    const auto* rows = sheet["harmonics"].getArray();
    ASSERT_NE (rows, nullptr);
    ASSERT_EQ (rows->size(), 31);

    for (const auto& row : *rows)
    {
        SCOPED_TRACE ((double) row["nominalHz"]);
        const double f = row["frequencyHz"];
        EXPECT_NEAR (f, (double) row["nominalHz"], (double) row["nominalHz"] * 0.1 + 3.0);

        if (3.0 * f < fs / 2.0)
            EXPECT_NEAR ((double) row["h3Db"], cubicThdDb (cubic, -1.0), 0.01);
        else
            EXPECT_TRUE (row["h3Db"].isVoid() && row["h3DbReason"].toString().contains ("Nyquist"));

        // An odd curve makes no even harmonic: no figure, and the floor it lies under.
        EXPECT_TRUE (row["h2Db"].isVoid());
        EXPECT_TRUE (row["h2DbReason"].toString().contains ("Nyquist") || row.hasProperty ("h2DbBelow"));
    }
}

TEST (SpecSheetCli, GainIsFlatWithoutHarmonicsOrOnePercentLevel)
{
    const auto sheet = sheetOf (measure (referencePair), 2);
    EXPECT_NEAR ((double) sheet["gainAt1kDb"], -6.0, 0.001);
    EXPECT_LT ((double) sheet["responseDeviationDb"], 0.001);
    EXPECT_TRUE (sheet["lowerMinus3DbHz"].isVoid());
    EXPECT_TRUE (sheet["upperMinus3DbHz"].isVoid());
    EXPECT_TRUE (sheet["levelAtOnePercentThdDbfs"].isVoid());
    EXPECT_EQ (sheet["levelAtOnePercentThdDbfsReason"].toString(), "THD stays below 1 % up to 0 dBFS");

    for (const auto& row : *sheet["harmonics"].getArray())
        for (int order = 2; order <= 9; ++order)
            EXPECT_TRUE (row[juce::Identifier ("h" + juce::String (order) + "Db")].isVoid()) << (double) row["nominalHz"] << " H" << order;

    // Independent channels: nothing of one reaches the other.
    EXPECT_TRUE (sheet["crosstalkDb1k"].isVoid());
    EXPECT_TRUE (sheet.hasProperty ("crosstalkDb1kBelow"));
    EXPECT_NEAR ((double) sheet["interchannelPhaseDeg"], 0.0, 1.0e-9);
    EXPECT_EQ ((int) sheet["numChannels"], 2);
}

TEST (SpecSheetCli, IdleNoiseAndDcOfAKnownNoiseFixture)
{
    const auto sheet = sheetOf (measure (fixturePair), 1);
    const double fs = sheet["sampleRate"];
    const int n = sheet["blockSize"];
    const double rms = 1.0e-3, dc = 0.01;

    // White noise of variance r² puts 2r²/N of mean square into each one-sided bin; the band is
    // the bins from 20 Hz to 20 kHz; 0 dBFS is a mean square of 1/2.
    double bins = 0.0, weighted = 0.0;

    for (int k = 1; k < n / 2; ++k)
    {
        const double f = k * fs / n;

        if (f >= 20.0 && f <= 20000.0)
        {
            bins += 1.0;
            weighted += aWeight (f);
        }
    }

    const double perBin = 2.0 * rms * rms / n;
    EXPECT_NEAR ((double) sheet["idleNoiseDbfs"], 10.0 * std::log10 (2.0 * perBin * bins), 0.2);
    EXPECT_NEAR ((double) sheet["idleNoiseAWeightedDbfs"], 10.0 * std::log10 (2.0 * perBin * weighted), 0.2);

    // A DC of d has the RMS of d: 20·log10 (d·√2) dBFS, with silence and under a tone alike.
    EXPECT_NEAR ((double) sheet["dcOffsetDbfs"], 20.0 * std::log10 (dc * std::sqrt (2.0)), 0.02);
    EXPECT_NEAR ((double) sheet["dcOffsetWithToneDbfs"], 20.0 * std::log10 (dc * std::sqrt (2.0)), 0.02);

    // Mono: no crosstalk, no interchannel phase, each with its reason.
    EXPECT_TRUE (sheet["crosstalkDb1k"].isVoid());
    EXPECT_TRUE (sheet["crosstalkDb1kReason"].toString().contains ("mono"));
    EXPECT_TRUE (sheet["interchannelPhaseDeg"].isVoid());
    EXPECT_EQ ((int) sheet["numChannels"], 1);
}

TEST (SpecSheetCli, CrosstalkAndInterchannelPhaseOfAKnownLeak)
{
    const auto sheet = sheetOf (measure (fixturePair), 2);
    const double fs = sheet["sampleRate"];
    const double k = std::pow (10.0, -40.0 / 20.0);
    const int delay = 3;

    // The undriven output holds k (x[n] − x[n−1]) of the driven input: 2k sin (πf/fs).
    const char* names[] { "crosstalkDb1k", "crosstalkDb10k" };

    for (int i = 0; i < 2; ++i)
    {
        const double f = sheet["crosstalkHz"][i];
        EXPECT_NEAR (f, i == 0 ? 1000.0 : 10000.0, 5.0);
        EXPECT_NEAR ((double) sheet[names[i]], 20.0 * std::log10 (2.0 * k * std::sin (pi * f / fs)), 0.01) << names[i];
    }

    // Both driven alike, the right output lags by d samples.
    const double f = sheet["toneHz"];
    EXPECT_NEAR ((double) sheet["interchannelPhaseDeg"], -360.0 * f * delay / fs, 0.01);
}

TEST (SpecSheetCli, FirstOrderLowPassCornerWithinOnePercent)
{
    // At 44100 Hz: JUCE's LADSPA host instantiates at that rate and keeps the instance when it is
    // prepared for another, so a LADSPA filter designed from its rate is only right there.
    const auto sheet = sheetOf (measure (lowPass, "44100"), 1);
    const double fs = sheet["sampleRate"];
    const double fc = 5000.0;
    const double tc = std::tan (pi * fc / fs);
    const double reference = sheet["responseReferenceHz"];
    const double r = std::tan (pi * reference / fs) / tc;

    // |H|² = 1 / (1 + (tan (πf/fs) / tan (πfc/fs))²); 3 dB below the gain at the reference tone.
    EXPECT_NEAR ((double) sheet["gainAt1kDb"], -10.0 * std::log10 (1.0 + r * r), 0.001);
    const double target = std::pow (10.0, -0.3) / (1.0 + r * r);
    const double expected = std::atan (std::sqrt (1.0 / target - 1.0) * tc) * fs / pi;
    EXPECT_NEAR ((double) sheet["upperMinus3DbHz"] / expected, 1.0, 0.01);
    EXPECT_TRUE (sheet["lowerMinus3DbHz"].isVoid());

    // The deviation over the band: from the 20 Hz edge to the 20 kHz one.
    auto db = [&] (double f) { const double q = std::tan (pi * f / fs) / tc; return -10.0 * std::log10 (1.0 + q * q); };
    const double perBin = fs / (int) sheet["blockSize"];
    EXPECT_NEAR ((double) sheet["responseDeviationDb"], db (std::ceil (20.0 / perBin) * perBin) - db (std::floor (20000.0 / perBin) * perBin), 0.01);
}

TEST (SpecSheetCli, RealtimeFiguresOfAMutexFixtureAndACleanOne)
{
    const auto& r = measure (realtimePair);
    const juce::var sheets[] { sheetOf (r, 1), sheetOf (r, 2) };

    for (int slot = 0; slot < 2; ++slot)
    {
        SCOPED_TRACE (slot == 0 ? "mutex" : "clean");
        const auto& sheet = sheets[slot];
        const double fs = sheet["sampleRate"];

        if (RealtimeCallCounter::isAvailable())
        {
            // The mutex fixture locks once in every call, and does nothing else.
            EXPECT_EQ ((int) sheet["locksPerBlock"], slot == 0 ? 1 : 0) << juce::JSON::toString (sheet["realtimeAudit"]);
            EXPECT_EQ ((int) sheet["allocationsPerBlock"], 0);
            EXPECT_EQ ((int) sheet["systemCallsPerBlock"], 0);

            const auto seen = sheet["realtimeAudit"]["functionsSeen"];
            ASSERT_TRUE (seen.isArray());
            ASSERT_EQ (seen.size(), slot == 0 ? 1 : 0);

            if (slot == 0)
            {
                EXPECT_EQ (seen[0]["name"].toString(), "pthread_mutex_lock");
                EXPECT_EQ (seen[0]["by"].toString(), "plugin");
                EXPECT_TRUE (seen[0]["binary"].toString().endsWith ("klanquist-rt-mutex.so")) << seen[0]["binary"].toString();
            }
        }
        else
        {
            for (const auto* name : { "allocationsPerBlock", "locksPerBlock", "systemCallsPerBlock" })
            {
                EXPECT_TRUE (sheet[name].isVoid()) << name;
                EXPECT_TRUE (sheet[juce::Identifier (juce::String (name) + "Reason")].toString().contains ("unavailable")) << name;
            }
        }

        // The denormal slowdown is a ratio of times (or null with its reason), never made up.
        for (const auto* name : { "denormalSlowdown", "denormalSlowdownWithFlushToZero" })
            EXPECT_TRUE (sheet[name].isDouble() ? (double) sheet[name] > 0.0
                                                : sheet[juce::Identifier (juce::String (name) + "Reason")].toString().isNotEmpty())
                << name;

        // Each size's median and p99 against the budget the size and the rate give, over the
        // stated run: whole hundreds of calls covering at least the seconds per size.
        const double seconds = sheet["realtimeSecondsPerSize"];
        EXPECT_GT (seconds, 0.0);
        EXPECT_GT ((double) sheet["realtimeSilenceSeconds"], 0.0);
        const auto times = sheet["realtimeAudit"]["blockTimes"];
        ASSERT_EQ (times.size(), 3);

        for (int i = 0; i < 3; ++i)
        {
            const int size = 64 << (2 * i);
            const auto entry = times[i];
            EXPECT_EQ ((int) entry["blockSize"], size);
            const double budgetMs = 1000.0 * size / fs;
            EXPECT_NEAR ((double) entry["budgetMs"], budgetMs, 1.0e-9);

            const int calls = (int) entry["calls"] + (int) entry["preemptedCalls"];
            EXPECT_EQ (calls % 100, 0);
            EXPECT_GE (calls * size, seconds * fs);
            EXPECT_LT ((calls - 100) * size, seconds * fs);

            const auto median = juce::Identifier ("blockTimeMedian" + juce::String (size) + "PercentOfBudget");
            const auto p99 = juce::Identifier ("blockTimeP99_" + juce::String (size) + "PercentOfBudget");
            EXPECT_NEAR ((double) sheet[median], 100.0 * (double) entry["medianMs"] / budgetMs, 1.0e-9);
            EXPECT_NEAR ((double) sheet[p99], 100.0 * (double) entry["p99Ms"] / budgetMs, 1.0e-9);
            EXPECT_GT ((double) sheet[median], 0.0);
            EXPECT_LE ((double) sheet[median], (double) sheet[p99]);
        }
    }

    // The page and the picture name the function beside the count.
    if (RealtimeCallCounter::isAvailable())
    {
        EXPECT_TRUE (r.html.contains ("1 (pthread_mutex_lock)")) << r.html.substring (0, 400);
        const std::vector<SpecSheetText::Column> columns { { "a", sheets[0] }, { "b", sheets[1] } };

        for (const auto& cell : SpecSheetPicture::layout (columns).cells)
        {
            if (cell.name != "locksPerBlock")
                continue;

            EXPECT_EQ (cell.text, cell.column == 0 ? "1 (pthread_mutex_lock)" : "0");
        }
    }
}

//==============================================================================
TEST (SpecSheetCli, PageAndPictureHoldEveryFigureInTwoColumns)
{
    const auto& r = measure (referencePair);
    const juce::var sheets[] { sheetOf (r, 1), sheetOf (r, 2) };

    // The page parses as XML and has a column per plug-in.
    auto document = juce::parseXML (r.html);
    ASSERT_NE (document, nullptr) << r.html.substring (0, 400);
    std::map<juce::String, juce::String> cells;
    int pluginColumns = 0;

    std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& e)
    {
        if (e.hasTagName ("td") && e.hasAttribute ("data-name"))
            cells[e.getStringAttribute ("data-column") + ":" + e.getStringAttribute ("data-name")] = e.getStringAttribute ("data-value");

        if (e.hasTagName ("th") && e.getStringAttribute ("class") == "plugin")
            ++pluginColumns;

        for (auto* child : e.getChildIterator())
            collect (*child);
    };
    collect (*document);
    EXPECT_EQ (pluginColumns, 2);

    auto sameValue = [] (const juce::String& text, const juce::var& value)
    {
        if (value.isVoid())
            return text == "null";

        return std::abs (text.getDoubleValue() - (double) value) <= 1.0e-9 * juce::jmax (1.0, std::abs ((double) value));
    };

    // Every figure of each sheet, its harmonics too, with its exact value.
    for (int column = 0; column < 2; ++column)
    {
        const auto& sheet = sheets[column];

        for (const auto& row : SpecSheet::getRows())
        {
            const auto key = juce::String (column) + ":" + row.name;
            ASSERT_TRUE (cells.count (key)) << key;
            EXPECT_TRUE (sameValue (cells[key], sheet[row.name])) << key << " " << cells[key];
        }

        const auto& rows = *sheet["harmonics"].getArray();

        for (int i = 0; i < rows.size(); ++i)
            for (int order = 2; order <= 9; ++order)
            {
                const auto name = "h" + juce::String (order) + "Db";
                const auto key = juce::String (column) + ":harmonics[" + juce::String (i) + "]." + name;
                ASSERT_TRUE (cells.count (key)) << key;
                EXPECT_TRUE (sameValue (cells[key], rows[i][juce::Identifier (name)])) << key;
            }
    }

    // The picture decodes, has the layout's size, and draws each figure's text into its cell.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto image = juce::ImageFileFormat::loadFrom (r.png.getData(), r.png.getSize());
    ASSERT_TRUE (image.isValid());
    const std::vector<SpecSheetText::Column> columns { { "a", sheets[0] }, { "b", sheets[1] } };
    const auto layout = SpecSheetPicture::layout (columns);
    EXPECT_EQ (image.getWidth(), layout.width);
    EXPECT_EQ (image.getHeight(), layout.height);

    int cellsPerColumn[2] {};

    for (const auto& cell : layout.cells)
    {
        const auto value = sheets[cell.column][juce::Identifier (cell.name)];

        if (! value.isVoid())
            EXPECT_TRUE (cell.text.contains ((std::abs ((double) value) >= 100.0 && cell.name.endsWith ("Hz")) || cell.name.endsWith ("PerBlock")
                                                 ? juce::String (juce::roundToInt ((double) value))
                                                 : juce::String ((double) value, 2)))
                << cell.name << ": " << cell.text;
        else
            EXPECT_TRUE (cell.text == "n/a" || cell.text.startsWith ("< ")) << cell.name << ": " << cell.text;

        // Ink: dark pixels in the cell.
        int dark = 0;

        for (int y = cell.bounds.getY(); y < cell.bounds.getBottom(); ++y)
            for (int x = cell.bounds.getX(); x < cell.bounds.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.4f)
                    ++dark;

        EXPECT_GT (dark, 10) << cell.name << " in column " << cell.column;
        ++cellsPerColumn[cell.column];
    }

    EXPECT_EQ (cellsPerColumn[0], (int) SpecSheet::getRows().size());
    EXPECT_EQ (cellsPerColumn[1], (int) SpecSheet::getRows().size());
}
