/*
 * Parses the measurer's arguments against one table of option entries and builds its usage text
 * from that same table. parse() first rewrites the raw arguments into "--name value" tokens, which
 * covers --help, -j, the file list of --merge-reports and the "--name=value" form. It then hands
 * the tokens to CLI11 with every entry registered, and walks the options in the order given. On
 * that walk it refuses repeats of single options, runs each entry's apply function, and records
 * per-case options. The checks that need all options at once come last: child modes skip them,
 * catalogue runs go through checkCatalogue(), and single measurements are checked for the plug-in,
 * the analysis, options that need a partner, the block sizes and the frequency.
 */
#include "cli/MeasureCommandLine.h"
#include "cli/NumberText.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace
{
using A = MeasurementAnalysis;

// Accepts only text that NumberText reads as a whole number of magnitude at most 1e9, so the cast
// to int below stays in range. "1.5" fails the truncation test. NaN fails it as well, since NaN
// never equals itself. Infinity passes the truncation test but fails the magnitude test.
bool parseInt (const juce::String& text, int& value)
{
    // Zero until parsed; on failure `value` is left untouched.
    double d = 0.0;

    if (! NumberText::parse (text, d) || d != std::trunc (d) || std::abs (d) > 1.0e9)
        return false;

    // Safe to narrow: the bound above keeps d well inside int's range.
    value = (int) d;
    return true;
}

// The common refusal of every number option, quoting the text as given, e.g. Bad number for
// --quality: "4".
juce::Result badNumber (const juce::String& name, const juce::String& value)
{
    return juce::Result::fail ("Bad number for " + name + ": \"" + value + "\"");
}

/** A number option: the whole text one finite number, within what `accepts` allows. */
template <typename Number>
juce::Result readNumber (const juce::String& name, const juce::String& value, Number& target, std::function<bool (Number)> accepts)
{
    // Value-initialised so that an int or a double starts at zero before parsing.
    Number number {};
    bool parsed = false;

    // Whole-number options go through parseInt, so "2.5" for --quality is refused as text. Every
    // other type is read by NumberText alone.
    if constexpr (std::is_same_v<Number, int>)
        parsed = parseInt (value, number);
    else
        parsed = NumberText::parse (value, number);

    // A value that parses but falls outside the range `accepts` allows gets the same message as
    // unreadable text.
    if (! parsed || ! accepts (number))
        return badNumber (name, value);

    // The target is written only on success, so a refused value leaves the default in place.
    target = number;
    return juce::Result::ok();
}

// How parse() treats an option. Flags are registered with CLI11 as flags and refuse "=value".
// Every other kind takes exactly one value per occurrence. Only repeatable options may occur more
// than once. Hidden options are parsed like once-options; the usage leaves them out because their
// synopsis and help are empty.
enum class Kind
{
    flag,        ///< takes no value, given once
    once,        ///< takes a value, given once
    repeatable,  ///< takes a value, each adding to a list
    hidden       ///< takes a value, given once, not in the usage (the child process's own)
};

/**
    One option of the command line: its name, how it appears in the usage, the analyses it
    applies to (empty for all), and what it does with its value. Adding an option is one
    entry here; the parser, the checks of repeats and of analyses, and the usage follow.
*/
struct OptionEntry
{
    // Matched exactly against the argument up to any "=", and used as the option's name in the
    // list of options given.
    const char* name;
    // Decides how parse() registers the option and whether repeats are allowed.
    Kind kind;

    /** How the synopsis shows it, e.g. "[--quality 1|2|3]"; empty when it is shown inside
        another entry's synopsis. */
    juce::String synopsis;

    /** Its line in the option list; lines after the first continue the description. */
    juce::String help;

    /** The analyses that read it; empty for options that apply to every analysis. What each
        analysis reads, worked out from the measurement units and the engine's signals: the
        level scales the sine, the impulse, the sweeps and the two-tone (not the noise, the
        dynamics ramp's and bursts' own levels, or the performance series); the test frequency
        is the tone of the sine analyses and the dynamics signals, and the frequency the
        impulse, Hammerstein and linear gains are read at (the sweeps and the two-tone have
        frequencies of their own). */
    std::vector<MeasurementAnalysis> analyses;

    // Runs once per occurrence, in the order given, with the option's name and its value (empty
    // for flags). A failed result ends parse() with that message.
    std::function<juce::Result (MeasureCommandLine&, const juce::String& name, const juce::String& value)> apply;

    /** In a catalogue run, handed on to each case (to those of the analyses that read it). */
    bool perCase = false;
};

// Stores the analysis named by the value. An unknown name is refused with the full list of known
// names.
juce::Result setAnalysis (MeasureCommandLine& c, const juce::String&, const juce::String& value)
{
    // An empty optional means the name matches no analysis.
    const auto analysis = MeasurementOptions::analysisFromName (value);

    if (! analysis.has_value())
        return juce::Result::fail ("Unknown analysis \"" + value + "\"; known analyses: "
                                   + MeasurementOptions::getAnalysisNames().joinIntoString (", "));

    // Only the analysis is set here. Whether --analysis was given at all is checked from the list
    // of options given, not from this field.
    c.options.analysis = *analysis;
    return juce::Result::ok();
}

// Splits "<name>=<value>" at the first "=" and trims both sides. "drive=a=b" gives the name
// "drive" and the value "a=b", and "gain=" gives an empty value. Pairs are appended in the order
// given, and a name given twice is kept twice.
juce::Result addParameter (std::vector<std::pair<juce::String, juce::String>>& list, const juce::String& name, const juce::String& value)
{
    const auto parameterName = value.upToFirstOccurrenceOf ("=", false, false).trim();

    // The test for "=" is needed because upToFirstOccurrenceOf returns the whole text when there
    // is no "=". Without it, "gain" alone would pass as a name. "=3" is refused for its empty
    // name.
    if (! value.containsChar ('=') || parameterName.isEmpty())
        return juce::Result::fail (name + " needs <name>=<value>, not \"" + value + "\"");

    list.emplace_back (parameterName, value.fromFirstOccurrenceOf ("=", false, false).trim());
    return juce::Result::ok();
}

// Appends each comma-separated size to options.blockSizes, in the order given. Every token must be
// a positive whole number, and no size may appear twice: "64,128,64" is refused at the second 64.
juce::Result setBlockSizes (MeasureCommandLine& c, const juce::String&, const juce::String& value)
{
    // Checked against the block once --quality is known.
    if (value.trim().isEmpty())
        return juce::Result::fail ("--block-sizes needs buffer sizes, e.g. 64,128,256,512,1024");

    // No quote characters are given, so every comma separates tokens.
    for (const auto& token : juce::StringArray::fromTokens (value, ",", ""))
    {
        int size = 0;

        if (! parseInt (token, size) || size < 1)
            return juce::Result::fail ("Bad --block-sizes \"" + value + "\": \"" + token.trim()
                                       + "\" is no positive whole number of samples; use e.g. 64,128,256,512,1024");

        // The duplicate test runs against everything appended so far, so a repeat anywhere in the
        // list is caught.
        if (std::find (c.options.blockSizes.begin(), c.options.blockSizes.end(), size) != c.options.blockSizes.end())
            return juce::Result::fail ("Bad --block-sizes \"" + value + "\": " + juce::String (size) + " is given twice");

        c.options.blockSizes.push_back (size);
    }

    return juce::Result::ok();
}

// Makes the apply function shared by the file and folder options (--out, --json, --png, --html,
// --junit, --report, --baseline-dir). It writes the value into the member that `file` points to.
std::function<juce::Result (MeasureCommandLine&, const juce::String&, const juce::String&)> outputFile (juce::String MeasureCommandLine::* file)
{
    return [file] (MeasureCommandLine& c, const juce::String& name, const juce::String& value)
    {
        // A blank value is refused here. In the "--out=" form it would otherwise store an empty
        // name, which the rest of the program reads as the option not being given.
        if (value.trim().isEmpty())
            return juce::Result::fail (name + " needs a file name");

        // Stored as given, untrimmed; relative paths are resolved by those who write the files.
        c.*file = value;
        return juce::Result::ok();
    };
}

// Makes the apply function of a flag that switches a bool member on. A flag cannot be switched off
// again, because a repeat is refused before it is applied.
std::function<juce::Result (MeasureCommandLine&, const juce::String&, const juce::String&)> setFlag (bool MeasureCommandLine::* flag)
{
    return [flag] (MeasureCommandLine& c, const juce::String&, const juce::String&)
    {
        c.*flag = true;
        return juce::Result::ok();
    };
}

// The one list of options. Its order is the order of the usage's synopsis and option list. It is
// built on the first call as a function-local static and returned by reference, so entry pointers
// held in parse()'s map and by findOption() stay valid for the whole program.
const std::vector<OptionEntry>& getOptionTable()
{
    static const std::vector<OptionEntry> table {
        { "--plugin", Kind::once, "--plugin <file|LV2 URI>", {}, {},
          [] (MeasureCommandLine& c, const juce::String&, const juce::String& v) { c.options.plugin = v; return juce::Result::ok(); } },
        { "--plugin2", Kind::once, "[--plugin2 <file|LV2 URI>]", {}, {},
          [] (MeasureCommandLine& c, const juce::String&, const juce::String& v) { c.options.plugin2 = v; return juce::Result::ok(); } },
        { "--analysis", Kind::once, "--analysis <name>", {}, {}, setAnalysis },
        { "--sample-rate", Kind::once, "[--sample-rate 44100]", "Hz (default 44100)", {},
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<double> (n, v, c.options.sampleRate, [] (double r) { return r >= 8000.0 && r <= 768000.0; }); } },
        { "--quality", Kind::once, "[--quality 1|2|3]", "block of 16384, 32768 or 65536 samples (default 1)", {},
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<int> (n, v, c.options.quality, [] (int q) { return q >= 1 && q <= 3; }); }, true },
        { "--level-db", Kind::once, "[--level-db 0]", "sine peak and impulse height, dB re full scale (default 0)",
          { A::linearImpulse, A::thd, A::aliasing, A::imd, A::thdSweep, A::gainSweep, A::aliasingSweep, A::sweep2D, A::hammerstein,
            A::scope, A::waveshape },
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<double> (n, v, c.options.levelDb, [] (double l) { return std::abs (l) < 400.0; }); }, true },
        { "--frequency", Kind::once, "[--frequency 1000]", "test tone in Hz, snapped to whole periods per block (default 1000)",
          { A::linearImpulse, A::thd, A::aliasing, A::hammerstein, A::scope, A::waveshape, A::dynamicsRamp, A::attackRelease },
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<double> (n, v, c.options.frequencyHz, [] (double f) { return f > 0.0; }); }, true },
        { "--order", Kind::once, "[--order 6]", "Hammerstein model order 2 ... 7 (default 6), with hammerstein", { A::hammerstein },
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<int> (n, v, c.options.order, [] (int o) { return o >= 2 && o <= 7; }); }, true },
        { "--param", Kind::repeatable, "[--param <name>=<value>]...",
          "slot 1's plug-in parameter by name or identifier, value as its text reads", {},
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v) { return addParameter (c.options.parameters, n, v); }, true },
        { "--param2", Kind::repeatable, "[--param2 <name>=<value>]...", "the same for slot 2 (with --plugin2)", {},
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v) { return addParameter (c.options.parameters2, n, v); } },
        { "--display", Kind::once, "[--display magnitude|phase|ir|group-delay]",
          "curves of the linear analyses (default magnitude), with linear-impulse or linear-noise", { A::linearImpulse, A::linearNoise },
          [] (MeasureCommandLine& c, const juce::String&, const juce::String& v)
          {
              // Maps the four display names exactly, case included; anything else is refused with
              // the list.
              if (v == "magnitude")         c.options.linearDisplay = LinearDisplay::magnitude;
              else if (v == "phase")        c.options.linearDisplay = LinearDisplay::phase;
              else if (v == "ir")           c.options.linearDisplay = LinearDisplay::impulseResponse;
              else if (v == "group-delay")  c.options.linearDisplay = LinearDisplay::groupDelay;
              else return juce::Result::fail ("Unknown display \"" + v + "\"; use magnitude, phase, ir or group-delay");
              // Reached only after one of the four names matched.
              return juce::Result::ok();
          }, true },
        { "--smoothing", Kind::once, "[--smoothing none|1/1|...|1/48|var]",
          "fractional-octave smoothing of magnitude and group delay: none (default), 1/1, 1/2, 1/3,\n"
          "1/6, 1/12, 1/24, 1/48 or var (1/48 octave below 100 Hz widening to 1/3 above 10 kHz);\n"
          "with decay, the slices' bands when wider than 1/48", { A::linearImpulse, A::linearNoise, A::decay },
          [] (MeasureCommandLine& c, const juce::String&, const juce::String& v)
          {
              // The smoothing parser takes a C string and writes the result straight into the
              // options when it accepts the text.
              if (! analysis::FractionalOctaveSmoothing::parse (v.toRawUTF8(), c.options.smoothing))
                  return juce::Result::fail ("Unknown smoothing \"" + v + "\"; use none, 1/1, 1/2, 1/3, 1/6, 1/12, 1/24, 1/48 or var");
              return juce::Result::ok();
          }, true },
        { "--keep-latency", Kind::flag, "[--keep-latency]",
          "phase and group delay with the plug-in's reported latency left in, with linear-impulse", { A::linearImpulse },
          [] (MeasureCommandLine& c, const juce::String&, const juce::String&) { c.options.removeLatency = false; return juce::Result::ok(); },
          true },
        { "--decay-step-ms", Kind::once, "[--decay-step-ms 0.1]", "time between decay slices (default 0.1), with decay", { A::decay },
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<double> (n, v, c.options.decayStepMs, [] (double t) { return t > 0.0 && t <= 1.0e4; }); }, true },
        { "--decay-slices", Kind::once, "[--decay-slices 201]", "number of decay slices from the peak on (default 201: 0 ... 20 ms), with decay",
          { A::decay },
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<int> (n, v, c.options.decaySlices, [] (int count) { return count >= 1 && count <= 10000; }); }, true },
        { "--block-sizes", Kind::once, "[--block-sizes 64,128,...]",
          "buffer sizes timed besides the series, comma-separated, each at most the block,\nwith performance", { A::performance },
          setBlockSizes, true },
        { "--lv2-path", Kind::repeatable, "[--lv2-path <folder>]...", "a folder of LV2 bundles searched for URIs besides the default ones", {},
          [] (MeasureCommandLine& c, const juce::String&, const juce::String& v)
          {
              // A relative folder is resolved against the working directory at the moment of
              // parsing. The stored full path no longer depends on the directory the program is in
              // later.
              c.options.lv2Folders.add (juce::File::getCurrentWorkingDirectory().getChildFile (v).getFullPathName());
              return juce::Result::ok();
          }, true },
        { "--out", Kind::once, "[--out curves.txt]", "the curves in the program's text export format", {},
          outputFile (&MeasureCommandLine::curvesFile) },
        { "--json", Kind::once, "[--json summary.json|-]", "a summary of the figures, \"-\" for standard output", {},
          outputFile (&MeasureCommandLine::jsonFile) },
        { "--png", Kind::once, "[--png picture.png]",
          "the analysis as the program's view draws it (1000 x 750 window), as PNG;\n"
          "with specsheet the data sheet's page: figures, response, harmonics, THD+N against level", {},
          outputFile (&MeasureCommandLine::pngFile) },
        { "--html", Kind::once, "[--html sheet.html]", "the data sheet as a self-contained HTML page, with specsheet", { A::specSheet },
          outputFile (&MeasureCommandLine::htmlFile) },
        { "--timeout", Kind::once, "[--timeout 60]", "seconds the whole measurement may take (default 60)", {},
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<double> (n, v, c.timeoutSeconds, [] (double t) { return t > 0.0 && t <= 1.0e6; }); } },
        { "--in-process", Kind::flag, "[--in-process]", "run the plug-in in this process rather than in a child process", {},
          setFlag (&MeasureCommandLine::inProcess) },
        { "--compare", Kind::once, "[--compare baseline.txt [--tolerance-db 0.1] [--tolerance-deg 1]]",
          "an --out file of an earlier run of the same analysis to compare with", {},
          [] (MeasureCommandLine& c, const juce::String&, const juce::String& v) { c.compareFile = v; return juce::Result::ok(); } },
        { "--tolerance-db", Kind::once, {}, "largest difference from the baseline in dB (default 0.1; with --compare)", {},
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<double> (n, v, c.toleranceDb, [] (double t) { return t >= 0.0; }); } },
        { "--tolerance-deg", Kind::once, {}, "largest difference of phase curves in degrees (default 1; with --compare and --display phase)", {},
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<double> (n, v, c.toleranceDegrees, [] (double t) { return t >= 0.0; }); } },
        { "--check-latency", Kind::flag, "[--check-latency]",
          "fail when the measured delay differs from the reported latency, with linear-impulse", { A::linearImpulse },
          setFlag (&MeasureCommandLine::checkLatency) , true },
        { "--check-realtime", Kind::flag, "[--check-realtime [--calls-tolerance 0] [--denormal-tolerance 3]]",
          "fail when a processBlock call allocates, locks, makes a system call, waits,\n"
          "page-faults or starts a thread, or silence slows the plug-in down (denormals),\nwith realtime", { A::realtime },
          setFlag (&MeasureCommandLine::checkRealtime), true },
        { "--calls-tolerance", Kind::once, {}, "calls (and context switches, page faults) per block accepted (default 0; with --check-realtime)",
          { A::realtime },
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<double> (n, v, c.realtimeCheck.callsTolerance, [] (double t) { return t >= 0.0; }); }, true },
        { "--denormal-tolerance", Kind::once, {}, "denormal slowdown accepted (default 3; with --check-realtime)", { A::realtime },
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<double> (n, v, c.realtimeCheck.denormalTolerance, [] (double t) { return t >= 0.0; }); }, true },
        { "--expect", Kind::repeatable, "[--expect <figure><=<x>|>=<x>|=<x>+-<t>]...",
          "a bound on a figure of the JSON summary: thdDb<=-90, channels[0].gainDb>=-0.1,\n"
          "measuredLatencySamples=480+-1 (+- or the sign itself); slot2.thdDb for slot 2's figure", {},
          [] (MeasureCommandLine& c, const juce::String&, const juce::String& v)
          {
              // Each --expect becomes one Expectation, kept in the order given.
              Expectation expectation;

              // Expectation's own parse error is returned unchanged, so its message names the
              // problem in the bound.
              if (auto parsed = Expectation::parse (v, expectation); parsed.failed())
                  return parsed;

              // Only bounds that parsed are kept, so every kept expectation can be checked against
              // the summary.
              c.expectations.push_back (expectation);
              return juce::Result::ok();
          }, true },
        { "--verbose", Kind::flag, "[--verbose]", "let the plug-in formats' loading messages through to stderr", {},
          setFlag (&MeasureCommandLine::verbose) , true },
        { "--plugins-from", Kind::repeatable, "[--plugins-from <folder|list.txt|scanned>]...",
          "measure many plug-ins instead of --plugin: every plug-in of a folder (searched\n"
          "recursively, all formats), a list file (one plug-in a line, \"#\" comments, parameters\n"
          "after \";\": \"<plug-in>; gain=-6; drive=2\") or \"scanned\", the program's known-plug-in list", {},
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          {
              // Whitespace alone is refused; any other text is kept as given and interpreted
              // later.
              if (v.trim().isEmpty())
                  return juce::Result::fail (n + " needs a folder, a list file or \"scanned\"");

              // Repeatable: each folder, list file or "scanned" adds one source.
              c.pluginSources.add (v);
              return juce::Result::ok();
          } },
        { "--analyses", Kind::once, "[--analyses thd,linear-impulse,...]", "the analyses of each plug-in, comma-separated, with --plugins-from", {},
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          {
              // Each name is trimmed, so "thd, linear-impulse" works; the analyses are kept in the
              // order named.
              for (const auto& token : juce::StringArray::fromTokens (v, ",", ""))
              {
                  const auto analysis = MeasurementOptions::analysisFromName (token.trim());

                  // An unknown name refuses the whole option, even if other names in the list were
                  // good.
                  if (! analysis.has_value())
                      return juce::Result::fail ("Unknown analysis \"" + token.trim() + "\" in " + n + "; known analyses: "
                                                 + MeasurementOptions::getAnalysisNames().joinIntoString (", "));

                  // A repeated analysis is refused; this keeps each analysis once per plug-in in
                  // the catalogue.
                  if (std::find (c.analyses.begin(), c.analyses.end(), *analysis) != c.analyses.end())
                      return juce::Result::fail (n + " names " + token.trim() + " twice");

                  // Appended to any analyses already listed; checkCatalogue() may later add the
                  // one from --analysis.
                  c.analyses.push_back (*analysis);
              }

              return juce::Result::ok();
          } },
        { "--sample-rates", Kind::once, "[--sample-rates 44100,96000]",
          "each case repeated at each of these rates in Hz, with --plugins-from", {},
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          {
              // Each rate uses the same 8000 to 768000 Hz range as --sample-rate.
              for (const auto& token : juce::StringArray::fromTokens (v, ",", ""))
              {
                  double rate = 0.0;

                  if (! NumberText::parse (token, rate) || rate < 8000.0 || rate > 768000.0)
                      return juce::Result::fail ("Bad " + n + " \"" + v + "\": \"" + token.trim() + "\" is no sample rate from 8000 to 768000 Hz");

                  // Compared as numbers, not text, so "44100,44100.0" is refused as a repeat.
                  if (std::find (c.sampleRates.begin(), c.sampleRates.end(), rate) != c.sampleRates.end())
                      return juce::Result::fail ("Bad " + n + " \"" + v + "\": " + token.trim() + " is given twice");

                  c.sampleRates.push_back (rate);
              }

              return juce::Result::ok();
          } },
        { "--jobs", Kind::once, "[-j N]", "cases measured at once, each in its own process (default: the number of cores;\n"
          "also -j N), with --plugins-from", {},
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<int> (n, v, c.jobs, [] (int j) { return j >= 1 && j <= 1024; }); } },
        { "--shard", Kind::once, "[--shard I/N]", "take share I of N of the cases (1 <= I <= N), the same plug-ins on every run", {},
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          {
              // Both parts must be whole numbers: "2/4" gives share 2 of 4. "0/4", "5/4" and "2"
              // (no slash) are refused.
              int index = 0, count = 0;

              if (! v.containsChar ('/') || ! parseInt (v.upToFirstOccurrenceOf ("/", false, false), index)
                  || ! parseInt (v.fromFirstOccurrenceOf ("/", false, false), count) || count < 1 || index < 1 || index > count)
                  return juce::Result::fail ("Bad " + n + " \"" + v + "\": use I/N with 1 <= I <= N, e.g. 2/4");

              // Stored only after every part has passed, so a refused shard leaves both fields as
              // they were.
              c.shardIndex = index;
              c.shardCount = count;
              return juce::Result::ok();
          } },
        { "--merge-reports", Kind::repeatable, "[--merge-reports a.json b.json ...]",
          "merge the --json reports of catalogue runs (e.g. shards) instead of measuring", {},
          [] (MeasureCommandLine& c, const juce::String&, const juce::String& v) { c.mergeReports.add (v); return juce::Result::ok(); } },
        { "--junit", Kind::once, "[--junit results.xml]", "JUnit XML of a catalogue run: a testsuite per analysis, a testcase per plug-in", {},
          outputFile (&MeasureCommandLine::junitFile) },
        { "--report", Kind::once, "[--report <folder>]",
          "an HTML report of a catalogue run (index.html with its JSON and pictures)", {},
          outputFile (&MeasureCommandLine::reportFolder) },
        { "--baseline-dir", Kind::once, "[--baseline-dir <folder> [--update-baselines]]",
          "one curve file per case of a catalogue run, compared with (tolerances as --compare)", {},
          outputFile (&MeasureCommandLine::baselineFolder) },
        { "--update-baselines", Kind::flag, {}, "write this run's curves into --baseline-dir instead of comparing", {},
          setFlag (&MeasureCommandLine::updateBaselines) },
        { "--child-list", Kind::hidden, {}, {}, {},
          [] (MeasureCommandLine& c, const juce::String&, const juce::String& v) { c.childListPath = v; return juce::Result::ok(); } },
        { "--child-cases", Kind::hidden, {}, {}, {},
          [] (MeasureCommandLine& c, const juce::String&, const juce::String& v) { c.childCasesPath = v; return juce::Result::ok(); } },
        { "--child-output", Kind::hidden, {}, {}, {},
          [] (MeasureCommandLine& c, const juce::String&, const juce::String& v) { c.childOutputFolder = v; return juce::Result::ok(); } },
        { "--child-report-fd", Kind::hidden, {}, {}, {},
          [] (MeasureCommandLine& c, const juce::String& n, const juce::String& v)
          { return readNumber<int> (n, v, c.childReportFd, [] (int fd) { return fd >= 0; }); } },
    };

    // Every caller shares this one static table.
    return table;
}

// A linear search of the table by exact name. Null means the option is unknown, and parse() turns
// that into "Unknown option".
const OptionEntry* findOption (const juce::String& name)
{
    for (const auto& entry : getOptionTable())
        if (name == entry.name)
            return &entry;

    return nullptr;
}

// Joins analysis names for messages: none gives "", one gives its name, and three give "a, b or
// c".
juce::String listAnalyses (const std::vector<MeasurementAnalysis>& analyses)
{
    juce::StringArray names;

    for (const auto analysis : analyses)
        names.add (MeasurementOptions::getAnalysisName (analysis));

    // With fewer than two names there is no "or" to place.
    if (names.size() < 2)
        return names.joinIntoString ("");

    // The last name is split off so that "or" goes before it.
    const auto last = names[names.size() - 1];
    names.remove (names.size() - 1);
    return names.joinIntoString (", ") + " or " + last;
}

/** The checks of a catalogue run (--plugins-from) or a merge of reports. */
juce::Result checkCatalogue (MeasureCommandLine& c, const juce::StringArray& given)
{
    // Merging reads finished reports, so almost every measuring option is refused below.
    const bool merging = ! c.mergeReports.isEmpty();

    // What a catalogue run decides per case, or that belongs to a single measurement.
    for (const auto* single : { "--plugin", "--plugin2", "--param2", "--out", "--compare", "--in-process" })
        if (given.contains (single))
            return juce::Result::fail (juce::String (single) + " measures one plug-in: it does not go with "
                                       + (merging ? "--merge-reports" : "--plugins-from"));

    // A merge takes only its own option and the three report outputs. The six single-measurement
    // options above get their own, more specific message first.
    if (merging)
    {
        // `given` keeps a repeatable option once per occurrence, so repeated --merge-reports
        // entries pass here one by one.
        for (const auto& name : given)
            if (name != "--merge-reports" && name != "--junit" && name != "--json" && name != "--report")
                return juce::Result::fail (name + " does not go with --merge-reports, which takes --junit, --json and --report");

        // A merge skips the analysis, rate and baseline checks: nothing is measured.
        return juce::Result::ok();
    }

    // The analyses come from one source only, so "--analysis thd --analyses thd" is refused rather
    // than merged.
    if (given.contains ("--analysis") && given.contains ("--analyses"))
        return juce::Result::fail ("Give the analyses once, with --analyses");

    // A lone --analysis becomes a catalogue of that one analysis.
    if (given.contains ("--analysis"))
        c.analyses.push_back (c.options.analysis);

    // Reached when neither --analysis nor --analyses was given.
    if (c.analyses.empty())
        return juce::Result::fail ("Missing --analyses; known analyses: " + MeasurementOptions::getAnalysisNames().joinIntoString (", "));

    // As with the analyses, the rates come from one option or the other.
    if (given.contains ("--sample-rate") && given.contains ("--sample-rates"))
        return juce::Result::fail ("Give the sample rates once, with --sample-rates");

    // Without --sample-rates, the catalogue runs at options.sampleRate: its default, or the value
    // of --sample-rate.
    if (c.sampleRates.empty())
        c.sampleRates.push_back (c.options.sampleRate);

    // --update-baselines would have nowhere to write without the folder.
    if (c.updateBaselines && c.baselineFolder.isEmpty())
        return juce::Result::fail ("--update-baselines writes into --baseline-dir: give the folder too");

    // In a catalogue, the tolerances belong to --baseline-dir. In a single measurement they belong
    // to --compare, which a catalogue refuses.
    for (const auto* tolerance : { "--tolerance-db", "--tolerance-deg" })
        if (given.contains (tolerance) && c.baselineFolder.isEmpty())
            return juce::Result::fail (juce::String (tolerance) + " is the tolerance of the baselines: give --baseline-dir too");

    // An option read by some analyses only must be read by one of those chosen; each case
    // gets it only when its analysis reads it.
    for (const auto& name : given)
    {
        // Empty for options every analysis reads and for names outside the table; both are
        // skipped.
        const auto takers = MeasureCommandLine::getAnalysesTaking (name);

        if (takers.empty())
            continue;

        // Enough that one chosen analysis reads the option. For example, --order with "--analyses
        // thd,hammerstein" passes, and each case receives it only where it applies.
        const bool read = std::any_of (c.analyses.begin(), c.analyses.end(), [&] (auto a)
                                       { return std::find (takers.begin(), takers.end(), a) != takers.end(); });

        // The message names every analysis that would take the option.
        if (! read)
            return juce::Result::fail (name + " does not apply to any of --analyses: use it with " + listAnalyses (takers));
    }

    // Checked here rather than in setBlockSizes, because --quality may come after --block-sizes.
    // One quality serves every case.
    for (const auto size : c.options.blockSizes)
        if (size > c.options.getBlockSize())
            return juce::Result::fail ("Bad --block-sizes: " + juce::String (size) + " is larger than the block of "
                                       + juce::String (c.options.getBlockSize()) + " samples");

    // The frequency check runs once for each rate of the run. A copy of the options is set to that
    // rate each time, so the options themselves keep their own rate.
    for (const auto rate : c.sampleRates)
    {
        auto atRate = c.options;
        atRate.sampleRate = rate;

        // The first rate that shows a problem ends the check with its message.
        if (const auto problem = atRate.describeFrequencyProblem(); problem.isNotEmpty())
            return juce::Result::fail (problem);
    }

    return juce::Result::ok();
}

// Lists the table's options of one kind in table order, as "a, b and c". getUsage() uses it to
// name the repeatable options.
juce::String listOptions (Kind kind)
{
    juce::StringArray names;

    for (const auto& entry : getOptionTable())
        if (entry.kind == kind)
            names.add (entry.name);

    // The last name is split off so that "and" goes before it.
    const auto last = names[names.size() - 1];
    names.remove (names.size() - 1);
    return names.joinIntoString (", ") + " and " + last;
}
} // namespace

// Unknown names give an empty list, the same as an option every analysis reads. The callers in
// this file therefore skip both alike.
std::vector<MeasurementAnalysis> MeasureCommandLine::getAnalysesTaking (const juce::String& option)
{
    if (const auto* entry = findOption (option))
        return entry->analyses;

    return {};
}

// Builds the usage from the table: a synopsis wrapped at column 118, the option list with
// descriptions, the analysis names, and fixed text on output files and exit codes.
juce::String MeasureCommandLine::getUsage()
{
    // The synopsis, wrapped below the program's name.
    const juce::String lead = "Usage: klanquist-measure ";
    // Continuation lines are indented by the width of the lead, so every synopsis line starts
    // under the first option.
    const auto indent = juce::String::repeatedString (" ", lead.length());
    juce::String synopsis = lead;
    // The column counts characters on the current line, lead included.
    int column = lead.length();
    // False at the start of each line, so the first entry on a line is never wrapped. An entry
    // wider than the line stands alone rather than looping.
    bool lineStarted = false;

    for (const auto& entry : getOptionTable())
    {
        // Entries that another synopsis already shows (the tolerances) and hidden options have no
        // synopsis of their own.
        if (entry.synopsis.isEmpty())
            continue;

        // For example, at column 110 an entry of 10 characters would end at 121 with its space. It
        // goes to the next line instead.
        if (lineStarted && column + 1 + entry.synopsis.length() > 118)
        {
            // Starting a new line resets the column to the indent.
            synopsis << "\n" << indent;
            column = indent.length();
            lineStarted = false;
        }

        // The separating space is counted in the column as well.
        if (lineStarted)
        {
            synopsis << " ";
            ++column;
        }

        // The entry is placed whole; synopses are never broken inside.
        synopsis << entry.synopsis;
        column += entry.synopsis.length();
        lineStarted = true;
    }

    // The option list: the name, then its lines and the analyses it applies to.
    juce::String list;

    // Entries without help are left out of the list: --plugin, --plugin2, --analysis and the
    // hidden ones.
    for (const auto& entry : getOptionTable())
    {
        if (entry.help.isEmpty())
            continue;

        const juce::String name (entry.name);
        // Two spaces, the name padded to 14 characters and one space put the description at column
        // 17. A longer name, such as --denormal-tolerance, pushes its first line further right.
        list << "  " << name.paddedRight (' ', 14) << " ";
        // Continuation lines of the description are indented 17 spaces, under its first line.
        list << entry.help.replace ("\n", "\n" + juce::String::repeatedString (" ", 17)) << "\n";

        // Options whose own text does not say which analyses take them.
        if (! entry.analyses.empty() && ! entry.help.contains (", with ") && ! entry.help.contains ("\nwith "))
            list << juce::String::repeatedString (" ", 17) << "with " << listAnalyses (entry.analyses) << "\n";
    }

    // The analysis names and the option list come from the same sources as the parser, so the text
    // follows any change to the table.
    return synopsis + "\n"
           "\n"
           "Measures audio effect plug-ins (VST2 .so, VST3 bundle, LV2 bundle or URI, LADSPA .so) with\n"
           "synthetic test signals and writes the figures and the curves of the chosen analysis.\n"
           "A file holding several plug-ins takes \"<file>#<plug-in name>\".\n"
           "\n"
           "Analyses: " + MeasurementOptions::getAnalysisNames().joinIntoString (", ") + "\n"
           "\n"
           + list
           + "\n"
           "Options other than " + listOptions (Kind::repeatable) + " are given once.\n"
           "Output files are replaced whole; a device, FIFO or symbolic link's target is written, never replaced.\n"
           "\n"
           "Exit codes: 0 done, 1 the measurement failed or an output file could not be written, 2 bad\n"
           "arguments, 3 the plug-in crashed or timed out, 4 outside the tolerance of --compare or\n"
           "--check-latency or --check-realtime, or an --expect not met.\n";
}

// Fills this object from the arguments (without the program name) and stops at the first problem.
// Values are applied as they are read, so a failed parse can leave earlier options already set.
juce::Result MeasureCommandLine::parse (const juce::StringArray& arguments)
{
    // Each option is handed to the parser as "--name" and its value, whatever the value looks
    // like: a value may start with a dash (--level-db -6, --plugin2 -odd.so) or be empty, and
    // "--name" followed by nothing is caught here with the option's name.
    std::vector<std::string> tokens;

    // A first pass turns the arguments into name/value tokens that CLI11 can read without guessing
    // what a value is.
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // --help counts only when this loop reaches it as an option. In "--plugin --help", --help
        // is taken as the plug-in's value, and in "--bogus --help" the unknown option fails first.
        if (argument == "--help" || argument == "-h")
        {
            helpRequested = true;
            return juce::Result::ok();
        }

        // -j N and -jN are --jobs.
        if (argument == "-j" || (argument.startsWith ("-j") && argument.substring (2).containsOnly ("0123456789")))
        {
            // "-j" as the last argument has no value. "-jx" does not match the test above, and
            // falls through to "Unexpected argument".
            if (argument == "-j" && i + 1 >= arguments.size())
                return juce::Result::fail ("Missing value after -j");

            // The value is handed on as text; --jobs's own entry checks that it is 1 to 1024.
            tokens.push_back ("--jobs");
            tokens.push_back ((argument == "-j" ? arguments[++i] : argument.substring (2)).toStdString());
            continue;
        }

        // Arguments not starting with "--", other than the -j forms, are refused, including stray
        // file names.
        if (! argument.startsWith ("--"))
            return juce::Result::fail ("Unexpected argument: " + argument);

        // --merge-reports takes the files that follow it, up to the next option.
        if (argument == "--merge-reports")
        {
            // At least one file must follow. The list ends at the first argument that starts with
            // a dash, so a file named "-x" cannot be merged.
            if (i + 1 >= arguments.size() || arguments[i + 1].startsWith ("-"))
                return juce::Result::fail ("--merge-reports needs the --json reports to merge");

            // Each file becomes one --merge-reports occurrence, as though the option had been
            // repeated.
            while (i + 1 < arguments.size() && ! arguments[i + 1].startsWith ("-"))
            {
                tokens.push_back ("--merge-reports");
                tokens.push_back (arguments[++i].toStdString());
            }

            continue;
        }

        // "--level-db=-6" gives the name "--level-db". Without "=" the whole argument is the name.
        const auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        const auto* entry = findOption (name);

        if (entry == nullptr)
            return juce::Result::fail ("Unknown option: " + name);

        // A flag never consumes the next argument, so "--verbose foo" makes "foo" an unexpected
        // argument.
        if (entry->kind == Kind::flag)
        {
            // "--in-process=1" is refused instead of being read as the flag.
            if (argument.containsChar ('='))
                return juce::Result::fail (name + " takes no value: " + argument);

            tokens.push_back (argument.toStdString());
        }
        else if (argument.containsChar ('='))
        {
            tokens.push_back (name.toStdString());
            // The value after the first "=" may itself hold "=", as in "--param=gain=-6", which
            // addParameter splits again.
            tokens.push_back (argument.fromFirstOccurrenceOf ("=", false, false).toStdString());
        }
        else
        {
            // The option is the last argument, so nothing follows to serve as its value.
            if (i + 1 >= arguments.size())
                return juce::Result::fail ("Missing value after " + name);

            tokens.push_back (name.toStdString());
            // The next argument is the value whatever it looks like, so "--level-db -6" works.
            tokens.push_back (arguments[++i].toStdString());
        }
    }

    // CLI11 only checks the token layout from here on; every value is read by the table's apply
    // functions.
    CLI::App app { "klanquist-measure" };
    // Called with no name, this removes CLI11's own help flag; --help and -h are handled in the
    // first pass instead.
    app.set_help_flag();
    // Leads from each CLI11 option back to its table entry when the parse order is walked.
    std::map<const CLI::Option*, const OptionEntry*> entries;

    for (const auto& entry : getOptionTable())
    {
        // Each non-flag occurrence takes exactly one value and no more, so "--name value" pairs
        // never merge.
        auto* option = entry.kind == Kind::flag ? app.add_flag (entry.name)
                                                : app.add_option (entry.name)->expected (1)->allow_extra_args (false);
        // TakeAll keeps every occurrence. Repeats of single options therefore reach the check
        // below, which can quote both values, instead of CLI11 choosing one.
        option->multi_option_policy (CLI::MultiOptionPolicy::TakeAll);
        entries[option] = &entry;
    }

    try
    {
        // CLI11 reads the arguments from the back.
        std::vector<std::string> reversed (tokens.rbegin(), tokens.rend());
        // The tokens are already in "--name value" form; only malformed layouts can still fail
        // here.
        app.parse (reversed);
    }
    catch (const CLI::ParseError& error)
    {
        // CLI11's message is passed on as the failure.
        return juce::Result::fail (juce::String (error.what()));
    }

    // The options in the order given, each with its values in that order.
    juce::StringArray given;
    // Runs parallel to `given`, so a repeat can quote the value of the first occurrence.
    juce::StringArray firstValues;
    // Counts how many values of each option have been used. For "--param a=1 --param b=2", the
    // first occurrence reads result 0 and the second reads result 1.
    std::map<const CLI::Option*, size_t> used;

    for (const auto* option : app.parse_order())
    {
        // at() rather than operator[]: every option in the parse order was registered from the
        // table.
        const auto* entry = entries.at (option);
        const juce::String name (entry->name);
        juce::String value;

        // Flags keep an empty value.
        if (entry->kind != Kind::flag)
            value = juce::String::fromUTF8 (option->results().at (used[option]++).c_str());

        // The second occurrence is refused before it is applied, so the first value is the one
        // that was set. For example: --quality is given twice ("1" and "2"): give it once.
        if (const int previous = given.indexOf (name); previous >= 0 && entry->kind != Kind::repeatable)
            return juce::Result::fail (name + " is given twice" + (entry->kind == Kind::flag ? juce::String()
                                                                   : " (\"" + firstValues[previous] + "\" and \"" + value + "\")")
                                       + ": give it once");

        // Repeatable options are recorded once per occurrence.
        given.add (name);
        firstValues.add (value);

        // Options are applied in the order given, and the first refusal ends the parse.
        if (auto applied = entry->apply (*this, name, value); applied.failed())
            return applied;

        // Stored as name and text in the order given, flags with an empty value, so that a
        // catalogue can pass them on to each case.
        if (entry->perCase)
            caseOptions.emplace_back (name, value);
    }

    // Child processes are given arguments the measurer already accepted. In --child-cases mode,
    // each case's own arguments are parsed and checked separately.
    if (childListPath.isNotEmpty() || childCasesPath.isNotEmpty())
        return juce::Result::ok();

    // Catalogue runs and merges have their own rules and never need --plugin.
    if (isCatalogue())
        return checkCatalogue (*this, given);

    if (options.plugin.isEmpty())
        return juce::Result::fail ("Missing --plugin");

    // Tested through the list given rather than the field: options.analysis always holds some
    // value, given or not.
    if (! given.contains ("--analysis"))
        return juce::Result::fail ("Missing --analysis; known analyses: "
                                   + MeasurementOptions::getAnalysisNames().joinIntoString (", "));

    // The analysis name used in the messages below.
    const auto analysisName = MeasurementOptions::getAnalysisName (options.analysis);

    // Options that mean nothing for the analysis chosen, or without their partner.
    for (const auto& name : given)
    {
        // Empty means every analysis reads the option.
        const auto analyses = getAnalysesTaking (name);

        // For example, --order with --analysis thd is refused, and the message names the analysis
        // that takes it.
        if (! analyses.empty() && std::find (analyses.begin(), analyses.end(), options.analysis) == analyses.end())
            return juce::Result::fail (name + " does not apply to --analysis " + analysisName + ": use it with --analysis "
                                       + listAnalyses (analyses));

        // --param2 only makes sense with a second slot.
        if (name == "--param2" && ! given.contains ("--plugin2"))
            return juce::Result::fail ("--param2 sets a parameter of slot 2's plug-in: give --plugin2 too, or use --param for slot 1");

        // A tolerance with nothing to compare against is refused rather than silently ignored.
        if ((name == "--tolerance-db" || name == "--tolerance-deg") && ! given.contains ("--compare"))
            return juce::Result::fail (name + " is the tolerance of --compare: give a baseline with --compare too");

        // The same rule for the tolerances of --check-realtime.
        if ((name == "--calls-tolerance" || name == "--denormal-tolerance") && ! given.contains ("--check-realtime"))
            return juce::Result::fail (name + " is a tolerance of --check-realtime: give --check-realtime too");
    }

    // Phase curves are compared in degrees, every other curve in its own units.
    const bool phaseCurves = options.linearDisplay == LinearDisplay::phase;

    // Only phase curves are compared in degrees, so --tolerance-deg has no effect on the other
    // displays.
    if (given.contains ("--compare") && given.contains ("--tolerance-deg") && ! phaseCurves)
        return juce::Result::fail ("--tolerance-deg applies to phase curves (--display phase): these curves are compared with --tolerance-db");

    // The converse: phase curves ignore the dB tolerance.
    if (given.contains ("--compare") && given.contains ("--tolerance-db") && phaseCurves)
        return juce::Result::fail ("--tolerance-db does not apply to phase curves: they are compared with --tolerance-deg");

    // Checked after every option is read, because --quality may follow --block-sizes. The message
    // gives the largest size accepted at that quality.
    for (const auto size : options.blockSizes)
        if (size > options.getBlockSize())
            return juce::Result::fail ("Bad --block-sizes: " + juce::String (size) + " is larger than the block of "
                                       + juce::String (options.getBlockSize()) + " samples at --quality "
                                       + juce::String (options.quality) + "; use sizes from 1 to " + juce::String (options.getBlockSize()));

    // Checked once all options are read: --sample-rate may follow --frequency.
    if (const auto problem = options.describeFrequencyProblem(); problem.isNotEmpty())
        return juce::Result::fail (problem);

    // All checks passed; the options are complete for a single measurement.
    return juce::Result::ok();
}
