/*
 * Runs the measurer program as a child process and reads back what it produced. runPlain passes
 * the arguments unchanged, while run adds --json and --out paths in a fresh temporary folder.
 * After the process exits, run parses whichever of those two files exist and then deletes the
 * folder. parseGraphs turns the curve text into headed point lists.
 */
#include "tests/cli/MeasureRun.h"
#include "tests/support/CommandRun.h"

#include <limits>

MeasureRun MeasureRun::runPlain (const juce::StringArray& arguments)
{
    juce::StringArray command { KLANQUIST_MEASURE_PROGRAM };
    command.addArray (arguments);

    const auto finished = CommandRun::run (command);
    MeasureRun result;
    result.exitCode = finished.exitCode;
    // A process that never started leaves the output empty.
    result.output = finished.started ? finished.output : juce::String();
    return result;
}

MeasureRun MeasureRun::run (const juce::StringArray& arguments)
{
    // createTempFile only picks an unused name, and the next line turns that name into a
    // directory.
    const auto folder = juce::File::createTempFile ("klanquist-measure");
    folder.createDirectory();
    const auto json = folder.getChildFile ("summary.json");
    const auto curves = folder.getChildFile ("curves.txt");

    auto withOutputs = arguments;
    withOutputs.addArray ({ "--json", json.getFullPathName(), "--out", curves.getFullPathName() });
    auto result = runPlain (withOutputs);

    // With no file, summary stays void.
    if (json.existsAsFile())
        result.summary = juce::JSON::parse (json);

    if (curves.existsAsFile())
    {
        juce::MemoryBlock bytes;
        curves.loadFileAsData (bytes);
        result.curvesText = bytes.toString();
        // The parse result is dropped, so graphs may hold only the curves read before the first
        // bad line.
        parseGraphs (result.curvesText, result.graphs);
    }

    folder.deleteRecursively();
    return result;
}

bool MeasureRun::parseGraphs (const juce::String& text, std::vector<ExportedGraph>& graphs)
{
    graphs.clear();
    const auto lines = juce::StringArray::fromTokens (text.upToLastOccurrenceOf ("\r\n", false, false), "\n", "");

    for (const auto& rawLine : lines)
    {
        // Strips a trailing carriage return so CRLF files parse the same as LF files.
        const auto line = rawLine.trimCharactersAtEnd ("\r");

        if (line.startsWith ("Graph #"))
        {
            graphs.push_back ({ line, {} });
            continue;
        }

        const auto fields = juce::StringArray::fromTokens (line, " ", "");

        // A point line before any header, or one without exactly two fields, fails the whole
        // parse.
        if (graphs.empty() || fields.size() != 2)
            return false;

        // "-" stands for a value that was not measured.
        auto value = [] (const juce::String& field)
        {
            return field == "-" ? std::numeric_limits<double>::quiet_NaN() : field.getDoubleValue();
        };

        // For example, "- 3.5" gives the point (NaN, 3.5).
        graphs.back().points.emplace_back (value (fields[0]), value (fields[1]));
    }

    return true;
}
