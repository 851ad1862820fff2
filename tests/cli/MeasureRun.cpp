#include "tests/cli/MeasureRun.h"

#include <limits>

MeasureRun MeasureRun::runPlain (const juce::StringArray& arguments)
{
    MeasureRun result;
    // Through the shell, which turns a death by a signal into the exit code 128 + signal: the
    // child process class reads such a death as 0, and a crash would pass for success. ("exit"
    // after the command keeps the shell from replacing itself with it.)
    juce::StringArray command { "/bin/sh", "-c", "\"$0\" \"$@\"; exit $?", KLANQUIST_MEASURE_PROGRAM };
    command.addArray (arguments);

    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);
    result.exitCode = (int) process.getExitCode();
    return result;
}

MeasureRun MeasureRun::run (const juce::StringArray& arguments)
{
    const auto folder = juce::File::createTempFile ("klanquist-measure");
    folder.createDirectory();
    const auto json = folder.getChildFile ("summary.json");
    const auto curves = folder.getChildFile ("curves.txt");

    auto withOutputs = arguments;
    withOutputs.addArray ({ "--json", json.getFullPathName(), "--out", curves.getFullPathName() });
    auto result = runPlain (withOutputs);

    if (json.existsAsFile())
        result.summary = juce::JSON::parse (json);

    if (curves.existsAsFile())
    {
        juce::MemoryBlock bytes;
        curves.loadFileAsData (bytes);
        result.curvesText = bytes.toString();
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
        const auto line = rawLine.trimCharactersAtEnd ("\r");

        if (line.startsWith ("Graph #"))
        {
            graphs.push_back ({ line, {} });
            continue;
        }

        const auto fields = juce::StringArray::fromTokens (line, " ", "");

        if (graphs.empty() || fields.size() != 2)
            return false;

        // "-" stands for a value that was not measured.
        auto value = [] (const juce::String& field)
        {
            return field == "-" ? std::numeric_limits<double>::quiet_NaN() : field.getDoubleValue();
        };

        graphs.back().points.emplace_back (value (fields[0]), value (fields[1]));
    }

    return true;
}
