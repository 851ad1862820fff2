// Catalogue runs of the built measurer over folders and list files of the reference plug-ins
// and the faulty fixtures: the status of every case in the JSON, JUnit and HTML reports, the
// run's exit code, shards that add up to the whole run, baselines, and figures that do not
// depend on how many cases run at once.

#include "tests/cli/MeasureRun.h"

#include <ReferencePluginPaths.h>
#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/support/CommandRun.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
/** A temporary folder, removed at the end of the test. */
struct TemporaryFolder
{
    // createTempFile only reserves an unused name; the constructor makes it a folder.
    juce::File folder = juce::File::createTempFile ("klanquist-catalogue");

    TemporaryFolder()   { folder.createDirectory(); }
    // Removes whatever the test wrote, the symbolic links to the bundles included; JUCE does not
    // follow links here by default, so the bundles they point at stay.
    ~TemporaryFolder()  { folder.deleteRecursively(); }

    // Builds a child path without creating anything.
    juce::File operator/ (const juce::String& name) const  { return folder.getChildFile (name); }
};

/** Runs a program and returns its standard output (the exit code in `exitCode`). */
juce::String runForOutput (const juce::StringArray& command, int& exitCode)
{
    // Only standard output is captured, so error text cannot mix into the text that is parsed.
    const auto finished = CommandRun::run (command, juce::ChildProcess::wantStdOut);
    exitCode = finished.exitCode;
    // A program that never started yields an empty string, and the caller must then look at
    // exitCode.
    return finished.started ? finished.output : juce::String();
}

/** The cases of a --json report, by name. */
std::map<juce::String, juce::var> casesByName (const juce::var& report)
{
    // Cases with the same name collapse into one entry (the last one read), and a report with no
    // cases array gives an empty map; callers compare sizes to catch lost cases.
    std::map<juce::String, juce::var> cases;

    if (const auto* list = report["cases"].getArray())
        for (const auto& c : *list)
            cases[c["name"].toString()] = c;

    return cases;
}

/** What a JUnit file says of each testcase: "<suite>|<classname>|<name>" → "ok", "failure",
    "error" or "skipped"; checks on the way that the file has the element structure JUnit
    viewers read and that every count attribute matches the elements under it. */
std::map<juce::String, juce::String> readJUnit (const juce::File& file)
{
    std::map<juce::String, juce::String> outcomes;
    // parseXML returns null for a missing or malformed file, and the structure checks below need a
    // parsed root.
    const auto root = juce::parseXML (file);

    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from void functions
    // and this one returns a map.
    EXPECT_TRUE (root != nullptr && root->hasTagName ("testsuites")) << file.getFullPathName();

    if (root == nullptr)
        return outcomes;

    // Totals across the suites, held against the root's own attributes at the end.
    int allTests = 0, allFailures = 0, allErrors = 0, allSkipped = 0;

    for (auto* suite : root->getChildIterator())
    {
        EXPECT_TRUE (suite->hasTagName ("testsuite"));
        EXPECT_TRUE (suite->hasAttribute ("name"));
        int tests = 0, failures = 0, errors = 0, skipped = 0;

        for (auto* testcase : suite->getChildIterator())
        {
            EXPECT_TRUE (testcase->hasTagName ("testcase"));
            EXPECT_TRUE (testcase->hasAttribute ("name") && testcase->hasAttribute ("classname") && testcase->hasAttribute ("time"));
            // The default of −1 makes a missing or unreadable time attribute fail.
            EXPECT_GE (testcase->getDoubleAttribute ("time", -1.0), 0.0);
            ++tests;
            // A testcase is "ok" unless it has a failure, error or skipped child.
            juce::String outcome = "ok";

            for (auto* child : testcase->getChildIterator())
            {
                const auto tag = child->getTagName();

                if (tag == "failure" || tag == "error" || tag == "skipped")
                {
                    // A second outcome element in the same testcase is reported as an error of the
                    // file.
                    EXPECT_EQ (outcome, "ok") << "two outcomes in one testcase";
                    EXPECT_TRUE (child->hasAttribute ("message"));
                    outcome = tag;
                }
                else
                {
                    // Any other child has to be captured output.
                    EXPECT_TRUE (tag == "system-out" || tag == "system-err") << tag;
                }
            }

            failures += outcome == "failure" ? 1 : 0;
            errors += outcome == "error" ? 1 : 0;
            skipped += outcome == "skipped" ? 1 : 0;
            // The key is suite|classname|name; a duplicate key would overwrite and shrink the map,
            // which the callers' size checks then catch.
            outcomes[suite->getStringAttribute ("name") + "|" + testcase->getStringAttribute ("classname") + "|"
                     + testcase->getStringAttribute ("name")] = outcome;
        }

        // getIntAttribute reads a missing attribute as 0, so an absent count passes only where the
        // true count is zero.
        EXPECT_EQ (suite->getIntAttribute ("tests"), tests);
        EXPECT_EQ (suite->getIntAttribute ("failures"), failures);
        EXPECT_EQ (suite->getIntAttribute ("errors"), errors);
        EXPECT_EQ (suite->getIntAttribute ("skipped"), skipped);
        allTests += tests;
        allFailures += failures;
        allErrors += errors;
        allSkipped += skipped;
    }

    EXPECT_EQ (root->getIntAttribute ("tests"), allTests);
    EXPECT_EQ (root->getIntAttribute ("failures"), allFailures);
    EXPECT_EQ (root->getIntAttribute ("errors"), allErrors);
    EXPECT_EQ (root->getIntAttribute ("skipped"), allSkipped);
    return outcomes;
}

/** A list file of the reference plug-ins: LV2 URIs and LADSPA "<file>#<name>" entries. */
juce::File writeList (const juce::File& file, const juce::StringArray& lines)
{
    // The comment header and the blank line make every run check that the list reader skips such
    // lines.
    file.replaceWithText ("# reference plug-ins\n\n" + lines.joinIntoString ("\n") + "\n");
    return file;
}

// Six plug-in entries and one indented comment line, so 6 cases for each analysis and rate.
const juce::StringArray referenceList {
    KQ_URI_GAIN,
    KQ_URI_THRU,
    KQ_URI_TANH,
    juce::String (KLANQUIST_REFERENCE_LADSPA_FILE) + "#Klanquist Reference Polynomial",
    juce::String (KLANQUIST_REFERENCE_LADSPA_FILE) + "#Klanquist Reference Delay",
    "  # an indented comment",
    juce::String (KLANQUIST_REFERENCE_LADSPA_FILE) + "#Klanquist Reference Mono Gain",
};

// Appends the reference LV2 folder so the URIs in a list can be found.
juce::StringArray withLv2 (const juce::StringArray& arguments)
{
    auto all = arguments;
    all.addArray ({ "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR });
    return all;
}
} // namespace

TEST (MeasureCliCatalogue, AFolderWithFaultyPluginsGivesEveryCaseItsStatusInEveryReport)
{
    // The folder: the reference bundle, the LV2 bundle whose plug-ins crash and hang when
    // created, a LADSPA library that crashes when it is listed, and an instrument.
    TemporaryFolder temporary;
    const auto plugins = temporary / "plugins";
    // Creating "nested" also creates the plugins folder above it.
    plugins.getChildFile ("nested").createDirectory();
    // The second argument overwrites any existing link of that name.
    ASSERT_TRUE (juce::File (KLANQUIST_REFERENCE_LV2_BUNDLE).createSymbolicLink (plugins.getChildFile ("klanquist-reference.lv2"), true));
    ASSERT_TRUE (juce::File (KLANQUIST_FAULTY_LV2_DIR).getChildFile ("klanquist-faulty.lv2")
                     .createSymbolicLink (plugins.getChildFile ("nested/klanquist-faulty.lv2"), true));
    ASSERT_TRUE (juce::File (KLANQUIST_INSTRUMENT_LV2_BUNDLE).createSymbolicLink (plugins.getChildFile ("klanquist-instrument.lv2"), true));
    // The crashing LADSPA library is copied, not linked, into the nested folder.
    ASSERT_TRUE (juce::File (KLANQUIST_FAULTY_LADSPA_CRASH_FILE).copyFileTo (plugins.getChildFile ("nested/klanquist-crash.so")));

    // Which LV2 plug-ins the folder holds, as Debian's lilv lists them.
    int lv2lsExit = -1;
    // lv2ls, run with both folders on LV2_PATH, gives the expected URIs independently of the
    // measurer; trim drops the final newline so no empty entry is made.
    const auto uris = juce::StringArray::fromLines (runForOutput ({ "env", "LV2_PATH=" + plugins.getFullPathName() + ":"
                                                                      + plugins.getChildFile ("nested").getFullPathName(), "lv2ls" },
                                                                    lv2lsExit).trim());
    ASSERT_EQ (lv2lsExit, 0);
    // The reference plug-ins, plus the crashing and hanging fixtures and the instrument.
    ASSERT_GE (uris.size(), KQ_NUM_REFERENCE_PLUGINS + 3);

    // The hang is a timeout whatever the deadline; a deadline a loaded machine's good
    // plug-ins meet.
    const auto json = temporary / "run.json";
    const auto junit = temporary / "run.xml";
    const auto report = temporary / "report";
    const auto run = MeasureRun::runPlain ({ "--plugins-from", plugins.getFullPathName(), "--analyses", "thd", "--timeout", "10",
                                             "--json", json.getFullPathName(), "--junit", junit.getFullPathName(),
                                             "--report", report.getFullPathName() });
    // Exit code 3 is what these tests expect when a case crashed or timed out.
    EXPECT_EQ (run.exitCode, 3) << run.output;

    const auto cases = casesByName (juce::JSON::parse (json));
    std::map<juce::String, juce::String> expected;

    // Each URI's expected status: the crash fixture crashes, the hang fixture times out, the
    // references pass, and anything else (the instrument) is skipped.
    for (const auto& uri : uris)
        expected[uri + " thd 44100"] = uri == KQ_URI_FAULTY_CRASH ? "crashed"
                                     : uri == KQ_URI_FAULTY_HANG ? "timedOut"
                                     : uri.startsWith ("urn:klanquist:reference:") ? "ok"
                                     : "skipped";
    // The LADSPA library crashes while it is being listed, so it has no plug-in name; it is one
    // case keyed by its file path.
    expected[plugins.getChildFile ("nested/klanquist-crash.so").getFullPathName() + " thd 44100"] = "crashed";

    // Every case, none lost, none added.
    EXPECT_EQ (cases.size(), expected.size()) << run.output;

    for (const auto& [name, status] : expected)
    {
        ASSERT_EQ (cases.count (name), 1u) << name << "\n" << run.output;
        EXPECT_EQ (cases.at (name)["status"].toString(), status) << name << ": " << cases.at (name)["message"].toString();
    }

    // A reference gain at 0 dB passes the tone untouched: its THD is far below any plug-in's.
    EXPECT_LT ((double) cases.at (juce::String (KQ_URI_GAIN) + " thd 44100")["summary"]["thdDb"], -120.0);
    EXPECT_TRUE (cases.at (juce::String (KQ_URI_FAULTY_CRASH) + " thd 44100")["message"].toString().contains ("crash"));

    // JUnit: one suite (thd), one testcase a plug-in, errors for the crashes and the hang.
    const auto outcomes = readJUnit (junit);
    // The same size as the cases shows that the JUnit keys are unique.
    EXPECT_EQ (outcomes.size(), expected.size());
    std::map<juce::String, int> counts;

    for (const auto& [key, outcome] : outcomes)
    {
        EXPECT_TRUE (key.startsWith ("thd|")) << key;
        ++counts[outcome];
    }

    // Three errors (the LV2 crash, the hang and the LADSPA crash), one skipped instrument, and all
    // the rest ok.
    EXPECT_EQ (counts["error"], 3);
    EXPECT_EQ (counts["skipped"], 1);
    EXPECT_EQ (counts["ok"], (int) expected.size() - 4);

    // HTML: the page holds its rows (no server, no file read), each with its status.
    const auto page = report.getChildFile ("index.html").loadFileAsString();
    ASSERT_TRUE (page.contains ("<table")) << page.substring (0, 400);
    // The rows are embedded in the page as a script literal between "const rows = " and ";\nconst
    // body"; parsing them shows the page needs no other file.
    const auto rowsText = page.fromFirstOccurrenceOf ("const rows = ", false, false).upToFirstOccurrenceOf (";\nconst body", false, false);
    const auto rows = juce::JSON::parse (rowsText);
    ASSERT_TRUE (rows.isArray()) << rowsText.substring (0, 400);
    EXPECT_EQ (rows.getArray()->size(), (int) expected.size());
    // Multisets compare how many rows have each status, not which case holds it.
    std::multiset<juce::String> pageStatuses, jsonStatuses;

    for (const auto& row : *rows.getArray())
        pageStatuses.insert (row["status"].toString());

    for (const auto& [name, status] : expected)
        jsonStatuses.insert (status);

    EXPECT_EQ (pageStatuses, jsonStatuses);
    EXPECT_TRUE (report.getChildFile ("report.json").existsAsFile());
}

TEST (MeasureCliCatalogue, EveryCaseOfAPluginThatCrashesOrHangsEndsAsItWouldAlone)
{
    // A plug-in's cases share a child process. The fixtures crash or hang when created, so
    // each of their cases must crash or time out in turn, in a new child each time, and a
    // good plug-in listed between them must measure at every analysis and rate as a
    // measurement of its own does.
    TemporaryFolder temporary;
    // The good plug-in sits between the two faulty ones in the list.
    const auto list = writeList (temporary / "plugins.txt", { KQ_URI_FAULTY_CRASH, KQ_URI_GAIN, KQ_URI_FAULTY_HANG });
    const auto json = temporary / "run.json";
    // Two jobs at a single rate of 48000.
    const auto run = MeasureRun::runPlain ({ "--plugins-from", list.getFullPathName(), "--analyses", "thd,linear-impulse",
                                             "--sample-rates", "48000", "--timeout", "10", "-j", "2", "--json", json.getFullPathName(),
                                             "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR, "--lv2-path", KLANQUIST_FAULTY_LV2_DIR });
    EXPECT_EQ (run.exitCode, 3) << run.output;

    const auto cases = casesByName (juce::JSON::parse (json));
    // 3 plug-ins × 2 analyses.
    EXPECT_EQ (cases.size(), 3u * 2u) << run.output;

    for (const juce::String analysis : { "thd", "linear-impulse" })
        for (const juce::String rate : { "48000" })
        {
            const auto crash = juce::String (KQ_URI_FAULTY_CRASH) + " " + analysis + " " + rate;
            const auto hang = juce::String (KQ_URI_FAULTY_HANG) + " " + analysis + " " + rate;
            const auto gain = juce::String (KQ_URI_GAIN) + " " + analysis + " " + rate;
            // All three names must exist before at() is used below.
            ASSERT_EQ (cases.count (crash) + cases.count (hang) + cases.count (gain), 3u) << run.output;

            EXPECT_EQ (cases.at (crash)["status"].toString(), "crashed") << crash;
            // Both faults must be caught while the plug-in is loading, in each analysis's own
            // case.
            EXPECT_EQ (cases.at (crash)["step"].toString(), "loading the plug-in") << crash;
            EXPECT_EQ (cases.at (hang)["status"].toString(), "timedOut") << hang;
            EXPECT_EQ (cases.at (hang)["step"].toString(), "loading the plug-in") << hang;
            EXPECT_EQ (cases.at (gain)["status"].toString(), "ok") << gain << ": " << cases.at (gain)["message"].toString();
            // The rate asked for has to reach both the case and the measurement summary.
            EXPECT_EQ ((double) cases.at (gain)["sampleRate"], rate.getDoubleValue()) << gain;
            EXPECT_EQ ((double) cases.at (gain)["summary"]["sampleRate"], rate.getDoubleValue()) << gain;
            EXPECT_EQ (cases.at (gain)["summary"]["analysis"].toString(), analysis) << gain;
        }

    // The gain at its default 0 dB: a pure tone stays pure, an impulse passes at unit gain
    // without delay, whichever case of the plug-in's child it was.
    for (const juce::String rate : { "48000" })
    {
        EXPECT_LT ((double) cases.at (juce::String (KQ_URI_GAIN) + " thd " + rate)["summary"]["thdDb"], -120.0);
        const auto impulse = cases.at (juce::String (KQ_URI_GAIN) + " linear-impulse " + rate)["summary"];
        // Unit gain and zero latency, read from the first channel.
        EXPECT_NEAR ((double) impulse["channels"][0]["gainDb"], 0.0, 0.01) << juce::JSON::toString (impulse);
        EXPECT_NEAR ((double) impulse["measuredLatencySamples"], 0.0, 0.01) << juce::JSON::toString (impulse);
    }
}

TEST (MeasureCliCatalogue, PicturesGoToAFolderMadeForThemAndIntoTheReport)
{
    TemporaryFolder temporary;
    const auto list = writeList (temporary / "plugins.txt", { KQ_URI_GAIN, juce::String (KLANQUIST_REFERENCE_LADSPA_FILE) + "#Klanquist Reference Delay" });
    // This folder does not exist yet; the run must create it.
    const auto pictures = temporary / "pictures-not-made-yet";
    const auto report = temporary / "report";
    const auto json = temporary / "run.json";
    const auto run = MeasureRun::runPlain (withLv2 ({ "--plugins-from", list.getFullPathName(), "--analyses", "linear-impulse",
                                                      "--png", pictures.getFullPathName(), "--report", report.getFullPathName(),
                                                      "--json", json.getFullPathName() }));
    EXPECT_EQ (run.exitCode, 0) << run.output;

    const auto cases = casesByName (juce::JSON::parse (json));
    ASSERT_EQ (cases.size(), 2u) << run.output;

    for (const auto& [name, c] : cases)
    {
        EXPECT_EQ (c["status"].toString(), "ok") << name << ": " << c["message"].toString();

        // The picture is a PNG of the view, in the folder given and beside the page.
        const juce::File picture (c["picture"].toString());
        // The picture is written to the folder given, not inside the report.
        EXPECT_EQ (picture.getParentDirectory(), pictures) << name;
        const auto image = juce::ImageFileFormat::loadFrom (picture);
        ASSERT_TRUE (image.isValid()) << name << ": " << picture.getFullPathName();
        EXPECT_GE (image.getWidth(), 400) << name;
        EXPECT_GE (image.getHeight(), 300) << name;
        // The report keeps its own copy, under the same file name.
        EXPECT_TRUE (report.getChildFile ("pictures").getChildFile (picture.getFileName()).existsAsFile()) << name;
    }

    const auto page = report.getChildFile ("index.html").loadFileAsString();
    // Either JSON spacing is accepted for the relative picture path.
    EXPECT_TRUE (page.contains ("\"picture\": \"pictures/") || page.contains ("\"picture\":\"pictures/")) << page.substring (0, 600);
}

TEST (MeasureCliCatalogue, ShardsAddUpToTheWholeRunAndMergeIntoItsJUnit)
{
    TemporaryFolder temporary;
    const auto list = writeList (temporary / "plugins.txt", referenceList);

    // Runs the list at two rates and returns that run's cases parsed from its --json.
    auto runShard = [&] (const juce::String& shard, const juce::String& stem)
    {
        juce::StringArray arguments { "--plugins-from", list.getFullPathName(), "--analyses", "linear-impulse",
                                      "--sample-rates", "44100,48000",
                                      "--json", (temporary / (stem + ".json")).getFullPathName(),
                                      "--junit", (temporary / (stem + ".xml")).getFullPathName() };

        // An empty shard means the whole run.
        if (shard.isNotEmpty())
            arguments.addArray ({ "--shard", shard });

        const auto run = MeasureRun::runPlain (withLv2 (arguments));
        EXPECT_EQ (run.exitCode, 0) << shard << "\n" << run.output;
        return casesByName (juce::JSON::parse (temporary / (stem + ".json")));
    };

    const auto whole = runShard ({}, "whole");
    // 6 entries × 2 rates.
    EXPECT_EQ (whole.size(), 6u * 2u);

    std::map<juce::String, int> seen;

    for (int i = 1; i <= 3; ++i)
    {
        const auto shard = runShard (juce::String (i) + "/3", "shard" + juce::String (i));

        for (const auto& [name, c] : shard)
            ++seen[name];
    }

    // Together with the counts of 1 below, every case falls in exactly one shard, and the shards
    // add up to the whole run.
    EXPECT_EQ (seen.size(), whole.size());

    for (const auto& [name, count] : seen)
    {
        EXPECT_EQ (count, 1) << name;
        EXPECT_EQ (whole.count (name), 1u) << name;
    }

    // A shard is the same on every run.
    const auto again = runShard ("2/3", "again");
    const auto first = casesByName (juce::JSON::parse (temporary / "shard2.json"));
    EXPECT_EQ (again.size(), first.size());

    for (const auto& [name, c] : first)
        EXPECT_EQ (again.count (name), 1u) << name;

    const auto merge = MeasureRun::runPlain ({ "--merge-reports", (temporary / "shard1.json").getFullPathName(),
                                               (temporary / "shard2.json").getFullPathName(), (temporary / "shard3.json").getFullPathName(),
                                               "--junit", (temporary / "merged.xml").getFullPathName() });
    EXPECT_EQ (merge.exitCode, 0) << merge.output;
    // The merged JUnit must give every testcase the same outcome as the whole run's (times are not
    // compared), and readJUnit checks both files' counts on the way.
    EXPECT_EQ (readJUnit (temporary / "merged.xml"), readJUnit (temporary / "whole.xml"));

    // The same report twice is refused: its cases would count twice.
    const auto twice = MeasureRun::runPlain ({ "--merge-reports", (temporary / "shard1.json").getFullPathName(),
                                               (temporary / "shard1.json").getFullPathName(), "--junit", (temporary / "x.xml").getFullPathName() });
    // The same file given twice is refused with exit 2.
    EXPECT_EQ (twice.exitCode, 2) << twice.output;
}

TEST (MeasureCliCatalogue, BaselinesAreWrittenComparedAndNameTheChangedCase)
{
    TemporaryFolder temporary;
    const auto baselines = temporary / "baselines";
    const juce::StringArray plugins { KQ_URI_GAIN, KQ_URI_THRU };

    auto runWith = [&] (const juce::StringArray& lines, bool update)
    {
        const auto list = writeList (temporary / "plugins.txt", lines);
        juce::StringArray arguments { "--plugins-from", list.getFullPathName(), "--analyses", "linear-impulse,thd",
                                      "--baseline-dir", baselines.getFullPathName(), "--json", (temporary / "run.json").getFullPathName() };

        if (update)
            arguments.add ("--update-baselines");

        return MeasureRun::runPlain (withLv2 (arguments));
    };

    const auto written = runWith (plugins, true);
    ASSERT_EQ (written.exitCode, 0) << written.output;
    // 2 plug-ins × 2 analyses give one baseline file each.
    EXPECT_EQ (baselines.getNumberOfChildFiles (juce::File::findFiles, "*.txt"), 4);

    const auto unchanged = runWith (plugins, false);
    EXPECT_EQ (unchanged.exitCode, 0) << unchanged.output;

    // Without --update-baselines the same plug-ins read "same" in every case.
    for (const auto& [name, c] : casesByName (juce::JSON::parse (temporary / "run.json")))
        EXPECT_EQ (c["baseline"].toString(), "same") << name << ": " << c["baselineMessage"].toString();

    // The gain at −6 dB moves its curves by 6 dB, far past the 0.1 dB tolerance.
    const auto changed = runWith ({ juce::String (KQ_URI_GAIN) + "; gain=-6", KQ_URI_THRU }, false);
    // Exit code 4 marks a run where a case lies outside its baseline.
    EXPECT_EQ (changed.exitCode, 4) << changed.output;
    const auto cases = casesByName (juce::JSON::parse (temporary / "run.json"));

    for (const auto& [name, c] : cases)
    {
        const bool isGain = name.startsWith (KQ_URI_GAIN);
        EXPECT_EQ (c["baseline"].toString(), isGain ? "changed" : "same") << name;
        // Only the gain's cases turn "outside"; the pass-through stays "ok".
        EXPECT_EQ (c["status"].toString(), isGain ? "outside" : "ok") << name;

        if (isGain)
            EXPECT_TRUE (changed.output.contains ("Klanquist Reference Gain (LV2)")) << changed.output;
    }

    // A case of the baselines that this run lacks is named as missing.
    const auto fewer = runWith ({ KQ_URI_THRU }, false);
    // A baseline with no case does not fail the run (exit 0), but it is named.
    EXPECT_EQ (fewer.exitCode, 0) << fewer.output;
    EXPECT_TRUE (fewer.output.contains (juce::String ("Missing from this run (a baseline without a case): ") + KQ_URI_GAIN)) << fewer.output;
}

TEST (MeasureCliCatalogue, FiguresDoNotDependOnHowManyCasesRunAtOnce)
{
    TemporaryFolder temporary;
    const auto list = writeList (temporary / "plugins.txt", referenceList);
    // runs[0] holds the run with -j 1, runs[1] the one with -j 2.
    std::map<juce::String, juce::var> runs[2];

    for (int jobs = 1; jobs <= 2; ++jobs)
    {
        const auto json = temporary / ("run" + juce::String (jobs) + ".json");
        const auto run = MeasureRun::runPlain (withLv2 ({ "--plugins-from", list.getFullPathName(), "--analyses", "thd,linear-impulse",
                                                          "-j", juce::String (jobs), "--json", json.getFullPathName() }));
        EXPECT_EQ (run.exitCode, 0) << run.output;
        runs[jobs - 1] = casesByName (juce::JSON::parse (json));
    }

    // 6 entries × 2 analyses.
    ASSERT_EQ (runs[0].size(), 12u);
    ASSERT_EQ (runs[1].size(), runs[0].size());

    for (const auto& [name, c] : runs[0])
    {
        const auto& d = runs[1].at (name);
        const auto* channels = c["summary"]["channels"].getArray();
        const auto* others = d["summary"]["channels"].getArray();
        ASSERT_TRUE (channels != nullptr && others != nullptr && channels->size() == others->size()) << name;

        for (int i = 0; i < channels->size(); ++i)
            for (const auto* figure : { "gainDb", "thdDb", "thdnDb" })
            {
                const auto a = channels->getReference (i)[figure];
                const auto b = others->getReference (i)[figure];
                // A figure present in one run must be present in the other.
                EXPECT_EQ (a.isVoid(), b.isVoid()) << name << " " << figure;

                if (! a.isVoid())
                    EXPECT_NEAR ((double) a, (double) b, 1.0e-6) << name << " " << figure;
            }
    }
}

TEST (MeasureCliCatalogue, CatalogueOptionsThatMeanNothingAreRefused)
{
    // The argument is a suffix; the file is only created by replaceWithText.
    const auto list = juce::File::createTempFile (".txt");
    list.replaceWithText (juce::String (KQ_URI_GAIN) + "\n");
    const auto path = list.getFullPathName();

    struct Case { const char* name; juce::StringArray arguments; const char* fragment; };

    // Each case must be refused with exit 2, and its message must contain the fragment given.
    const Case cases[] = {
        { "with --plugin",          { "--plugins-from", path, "--analyses", "thd", "--plugin", KQ_URI_GAIN }, "--plugin measures one plug-in" },
        { "no analyses",            { "--plugins-from", path }, "Missing --analyses" },
        { "unknown analysis",       { "--plugins-from", path, "--analyses", "thd,nothing" }, "Unknown analysis \"nothing\"" },
        { "analysis twice",         { "--plugins-from", path, "--analyses", "thd,thd" }, "names thd twice" },
        { "bad rate",               { "--plugins-from", path, "--analyses", "thd", "--sample-rates", "44100,fast" }, "\"fast\"" },
        { "shard beyond",           { "--plugins-from", path, "--analyses", "thd", "--shard", "4/3" }, "--shard \"4/3\"" },
        { "shard zero",             { "--plugins-from", path, "--analyses", "thd", "--shard", "0/3" }, "--shard" },
        { "jobs zero",              { "--plugins-from", path, "--analyses", "thd", "-j", "0" }, "Bad number for --jobs" },
        { "update without folder",  { "--plugins-from", path, "--analyses", "thd", "--update-baselines" }, "--baseline-dir" },
        { "level nobody reads",     { "--plugins-from", path, "--analyses", "linear-noise,performance", "--level-db", "-6" },
                                    "--level-db does not apply to any of --analyses" },
        { "no such source",         { "--plugins-from", "/no/such/folder", "--analyses", "thd" }, "/no/such/folder" },
        { "merge with measuring",   { "--merge-reports", path, "--analyses", "thd" }, "does not go with --merge-reports" },
        { "merge of no report",     { "--merge-reports", path }, "is no --json report" },
    };

    for (const auto& c : cases)
    {
        const auto run = MeasureRun::runPlain (c.arguments);
        EXPECT_EQ (run.exitCode, 2) << c.name << "\n" << run.output;
        EXPECT_TRUE (run.output.contains (c.fragment)) << c.name << ": no \"" << c.fragment << "\" in\n" << run.output;
    }

    list.deleteFile();
}

TEST (MeasureCliCatalogue, ScannedTakesTheProgramsKnownPluginList)
{
    // The program's settings in a home of the test's own: a known-plug-in list as the
    // platform's list writes it, with an effect and an instrument.
    TemporaryFolder home;
    juce::KnownPluginList list;

    // An instrument is described with no inputs, an effect with two.
    auto describe = [] (const juce::String& name, const juce::String& uri, bool instrument)
    {
        juce::PluginDescription description;
        description.name = name;
        description.pluginFormatName = "LV2";
        description.fileOrIdentifier = uri;
        description.isInstrument = instrument;
        description.numInputChannels = instrument ? 0 : 2;
        description.numOutputChannels = 2;
        return description;
    };

    list.addType (describe ("Klanquist Reference Gain", KQ_URI_GAIN, false));
    list.addType (describe ("Klanquist Fixture Instrument", "urn:klanquist:fixture:instrument", true));

    juce::PropertiesFile::Options options;
    options.applicationName = "Klanquist";
    options.filenameSuffix = "settings";
    options.folderName = "QUIB";
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    {
        // The path the run with HOME set to this folder is expected to read.
        juce::PropertiesFile settings (home.folder.getChildFile ("QUIB/Klanquist.settings"), options);
        // The list is stored as XML under "pluginList".
        settings.setValue ("pluginList", list.createXml().get());
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    const auto json = home / "run.json";
    int exitCode = -1;
    // The program is started directly through env rather than through MeasureRun, so that HOME can
    // be set for it.
    const auto output = runForOutput ({ "env", "HOME=" + home.folder.getFullPathName(), KLANQUIST_MEASURE_PROGRAM,
                                        "--plugins-from", "scanned", "--analyses", "thd", "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                        "--lv2-path", KLANQUIST_INSTRUMENT_LV2_DIR, "--json", json.getFullPathName() }, exitCode);
    EXPECT_EQ (exitCode, 0) << output;

    const auto cases = casesByName (juce::JSON::parse (json));
    // Both listed plug-ins become cases: the gain measured, the instrument skipped.
    ASSERT_EQ (cases.size(), 2u) << output;
    EXPECT_EQ (cases.at (juce::String (KQ_URI_GAIN) + " thd 44100")["status"].toString(), "ok");
    EXPECT_EQ (cases.at ("urn:klanquist:fixture:instrument thd 44100")["status"].toString(), "skipped");

    // Without a list the run is refused before anything is measured.
    TemporaryFolder empty;
    const auto refused = runForOutput ({ "env", "HOME=" + empty.folder.getFullPathName(), KLANQUIST_MEASURE_PROGRAM,
                                         "--plugins-from", "scanned", "--analyses", "thd" }, exitCode);
    // An empty home holds no list, so "scanned" is refused with exit 2.
    EXPECT_EQ (exitCode, 2) << refused;
}
