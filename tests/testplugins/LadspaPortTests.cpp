// LADSPA plug-ins hosted the way the program and the measurer host them: their control ports
// start at the defaults their hints declare, with ladspa-sdk's analyseplugin (which reads the
// same hints with the SDK's own rules) as the truth, and a port set through LadspaControlPorts
// holds the value asked for, checked by what the plug-in then does to a signal.
#include "engine/LadspaControlPorts.h"
#include "engine/PluginInstantiation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace
{
// Used as the default instantiation rate, for prepareToPlay, and to resolve "*srate" bounds in
// printedNumber.
constexpr double sampleRate = 48000.0;
// Also the maximum block size given at creation and the buffer length in echoPosition.
constexpr int blockSize = 4096;
const char* const ladspaFolder = "/usr/lib/ladspa";

/** One control port as analyseplugin prints it. */
struct PrintedPort
{
    // An empty lower or upper means that side was printed as "..."; an empty defaultValue means no
    // default was printed.
    std::string name;
    bool isInput = true;
    std::optional<double> lower, upper, defaultValue;
    bool isInteger = false;
};

// The controls keep analyseplugin's order, and the test pairs them with parameters by index.
struct PrintedPlugin
{
    std::string label;
    int uniqueId = 0;
    std::vector<PrintedPort> controls;
};

// Runs through the shell with popen and collects stdout only; the exit status is ignored, and a
// failed popen gives an empty string.
std::string runCommand (const std::string& command)
{
    std::string output;

    if (auto* pipe = ::popen (command.c_str(), "r"))
    {
        char buffer[4096];
        size_t got = 0;

        while ((got = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0)
            output.append (buffer, got);

        ::pclose (pipe);
    }

    return output;
}

bool haveAnalyseplugin()
{
    // "command -v" prints the program's path when the shell finds it, nothing otherwise.
    return runCommand ("command -v analyseplugin").find ("analyseplugin") != std::string::npos;
}

/** A number as analyseplugin prints a bound or default: "0.45", "0.000819036*srate". */
double printedNumber (const std::string& text)
{
    // For example "0.000819036*srate" gives 0.000819036 × 48000 = 39.313728; without the star,
    // substr up to npos takes the whole text.
    const auto star = text.find ("*srate");
    const double value = std::stod (text.substr (0, star));
    return star == std::string::npos ? value : value * sampleRate;
}

/** analyseplugin's report on every plug-in in a file. */
std::vector<PrintedPlugin> analyse (const std::string& file)
{
    std::vector<PrintedPlugin> plugins;
    // The file name is single-quoted for the shell, and stderr is discarded.
    const auto output = runCommand ("analyseplugin '" + file + "' 2>/dev/null");

    static const std::regex labelLine (R"re(^Plugin Label: "(.*)"$)re");
    static const std::regex idLine (R"re(^Plugin Unique ID: (\d+)$)re");
    // "Ports:" is optional because only the first port line carries it; group 4 is the rest of the
    // line, holding range, default and integer text.
    static const std::regex portLine (R"re(^(?:Ports:)?\s*"(.*)" (input|output), (control|audio)(.*)$)re");
    // The range must follow the port kind directly as ", low to high"; "..." marks an unbounded
    // side.
    static const std::regex rangeText (R"re(^, ([^ ,]+) to ([^ ,]+))re");
    static const std::regex defaultText (R"re(default ([^,]+))re");

    size_t start = 0;

    // Splits into lines by hand; a last line without a newline is still read.
    while (start < output.size())
    {
        auto end = output.find ('\n', start);

        if (end == std::string::npos)
            end = output.size();

        const auto line = output.substr (start, end - start);
        start = end + 1;
        std::smatch match;

        // A label line starts a new plug-in; ID and port lines before any label are skipped.
        if (std::regex_match (line, match, labelLine))
        {
            plugins.push_back ({});
            plugins.back().label = match[1];
        }
        else if (! plugins.empty() && std::regex_match (line, match, idLine))
        {
            plugins.back().uniqueId = std::stoi (match[1]);
        }
        else if (! plugins.empty() && std::regex_match (line, match, portLine) && match[3] == "control")
        {
            PrintedPort port;
            port.name = match[1];
            port.isInput = match[2] == "input";

            const std::string rest = match[4];
            std::smatch part;

            if (std::regex_search (rest, part, rangeText))
            {
                if (part[1] != "...")  port.lower = printedNumber (part[1]);
                if (part[2] != "...")  port.upper = printedNumber (part[2]);
            }

            if (std::regex_search (rest, part, defaultText))
                port.defaultValue = printedNumber (part[1]);

            // Found by substring anywhere in the rest of the line.
            port.isInteger = rest.find ("integer") != std::string::npos;
            plugins.back().controls.push_back (port);
        }
    }

    return plugins;
}

std::vector<std::string> installedLadspaFiles()
{
    std::vector<std::string> files;
    std::error_code error;

    // The error_code form turns a missing folder into an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator (ladspaFolder, error))
        if (entry.path().extension() == ".so")
            files.push_back (entry.path().filename().string());

    // Sorted so that the generated test names come in a fixed order.
    std::sort (files.begin(), files.end());
    return files;
}

// The failure details are dropped; a failed creation yields null.
std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::LADSPAPluginFormat& format, const juce::PluginDescription& description,
                                                       double rate = sampleRate)
{
    PluginInstantiation::Failure failure;
    return PluginInstantiation::create (format, description, rate, blockSize, failure);
}

/** The value a parameter's port holds, as JUCE's host shows it (four decimals, or whole). */
double shownValue (const juce::AudioProcessorParameter& parameter)
{
    // The shown text is parsed back into a number, so it holds at most the four decimals the host
    // displays.
    return parameter.getCurrentValueAsText().getDoubleValue();
}

// The first parameter whose name matches exactly, or null.
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (256) == name)
            return parameter;

    return nullptr;
}

// One JUCE initialiser for the whole run, made before the first test and destroyed after the last,
// instead of one per test.
class JuceRuntime : public testing::Environment
{
public:
    void SetUp() override       { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override    { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

// Registered during static initialisation; googletest takes ownership of the environment.
[[maybe_unused]] auto* const runtime = testing::AddGlobalTestEnvironment (new JuceRuntime());

//==============================================================================
class InstalledLadspaFile : public testing::TestWithParam<std::string> {};
} // namespace

TEST_P (InstalledLadspaFile, ControlPortsStartAtTheDefaultsAnalysepluginPrints)
{
    if (! haveAnalyseplugin())
        GTEST_SKIP() << "analyseplugin (ladspa-sdk) is not installed";

    const auto path = std::string (ladspaFolder) + "/" + GetParam();
    const auto printed = analyse (path);
    ASSERT_FALSE (printed.empty()) << "analyseplugin found no plug-in in " << path;

    juce::LADSPAPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    // Both must count the same plug-ins in the file.
    ASSERT_EQ (types.size(), (int) printed.size());

    for (auto* type : types)
    {
        auto instance = instantiate (format, *type);
        ASSERT_NE (instance, nullptr) << type->name;

        const auto label = instance->getName().toStdString();
        SCOPED_TRACE (label);
        // Pairs the instance with analyseplugin's report by label.
        const auto found = std::find_if (printed.begin(), printed.end(), [&] (const PrintedPlugin& p) { return p.label == label; });
        ASSERT_NE (found, printed.end());

        const auto& params = instance->getParameters();
        // Output control ports count too, so index i at both sides names the same port (checked by
        // name below).
        ASSERT_EQ ((size_t) params.size(), found->controls.size());

        // JUCE's host computes a port's value from its parameter's 0 … 1 value whenever that
        // changes: preparing does so for the first parameter, a control moved away and back
        // for any. Defaults must survive that.
        instance->prepareToPlay (sampleRate, blockSize);

        for (auto* parameter : params)
        {
            // For example 0.3 goes to 1 and back to 0.3, and 0.7 to 0 and back, so each
            // parameter's port value is recomputed.
            const float value = parameter->getValue();
            parameter->setValue (value < 0.5f ? 1.0f : 0.0f);
            parameter->setValue (value);
        }

        for (size_t i = 0; i < found->controls.size(); ++i)
        {
            const auto& port = found->controls[i];
            auto& parameter = *params[(int) i];
            SCOPED_TRACE (port.name);
            ASSERT_EQ (parameter.getName (256), juce::String (port.name).trim());

            // An output port's value is written by the plug-in, not set from a default.
            if (! port.isInput)
                continue;

            const double shown = shownValue (parameter);

            if (port.defaultValue.has_value())
            {
                // Four decimals shown; analyseplugin prints six significant digits.
                const double expected = *port.defaultValue;
                // Half a unit of the fourth shown decimal plus slack, and six-digit rounding of
                // the printed default plus slack: for 440 that is 0.00006 + 0.002244 = 0.002304.
                // Integer ports allow 0.5.
                const double tolerance = port.isInteger ? 0.5 : 0.6e-4 + 5.1e-6 * std::abs (expected);
                EXPECT_NEAR (shown, expected, tolerance);
            }
            else
            {
                // No default declared: the port holds a value within its range.
                if (port.lower.has_value())
                {
                    // The 1e-4 margin allows for the four-decimal rounding of the shown value.
                    EXPECT_GE (shown, *port.lower - 1.0e-4);
                }

                if (port.upper.has_value())
                {
                    EXPECT_LE (shown, *port.upper + 1.0e-4);
                }
            }
        }

        instance->releaseResources();
    }
}

TEST_P (InstalledLadspaFile, PortValuesFollowTheHostsOwnScaling)
{
    // LadspaControlPorts computes the port value for a 0 … 1 value itself; JUCE's parameter
    // shows the value the port really holds.
    const auto path = std::string (ladspaFolder) + "/" + GetParam();
    juce::LADSPAPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);

    for (auto* type : types)
    {
        auto instance = instantiate (format, *type);
        ASSERT_NE (instance, nullptr) << type->name;
        SCOPED_TRACE (instance->getName());

        const auto ports = LadspaControlPorts::read (*instance);
        // A plug-in with parameters must yield ports; one with neither passes.
        ASSERT_FALSE (ports.isEmpty() && ! instance->getParameters().isEmpty());

        for (auto* parameter : instance->getParameters())
        {
            // Every parameter needs a port of the same name.
            const auto* port = ports.findPort (*parameter);
            ASSERT_NE (port, nullptr) << parameter->getName (256);
            EXPECT_EQ (port->name, parameter->getName (256));

            // Both ends of the range and values between the usual grid steps.
            for (const float normalised : { 0.0f, 0.1f, 0.25f, 0.37f, 0.5f, 0.8f, 1.0f })
            {
                LadspaControlPorts::setNormalisedValue (*parameter, normalised);
                const float value = ports.toPortValue (*port, normalised);
                // The expected text is built as the host shows it: whole for integer ports, four
                // decimals otherwise, and compared as text.
                const auto computed = port->isInteger() ? juce::String ((int) value) : juce::String (value, 4);
                EXPECT_EQ (parameter->getCurrentValueAsText(), computed) << port->name << " at " << normalised;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Installed, InstalledLadspaFile, testing::ValuesIn (installedLadspaFiles()),
                          [] (const testing::TestParamInfo<std::string>& testInfo)
                          {
                              // Drops the three characters of ".so" and turns every
                              // non-alphanumeric character into an underscore, as test names
                              // require: "amp_1181.so" becomes "amp_1181".
                              auto name = testInfo.param.substr (0, testInfo.param.size() - 3);
                              std::replace_if (name.begin(), name.end(), [] (char c) { return ! std::isalnum ((unsigned char) c); }, '_');
                              return name;
                          });
// With no installed files there are no instances, and that is not a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST (InstalledLadspaFile);

//==============================================================================
namespace
{
/** A port set to a value in its own units, and how near JUCE's host then shows it: exact to
    its four decimals where the port's float steps allow, within the step of a logarithmic
    range's 0 … 1 value otherwise. */
struct ExactValueCase
{
    const char* caseName;
    const char* file;
    const char* label;
    const char* port;
    double value;
    // Zero asks for the shown text to match exactly; otherwise it is the numeric allowance.
    double tolerance;
};

void PrintTo (const ExactValueCase& c, std::ostream* os)   { *os << c.caseName; }

// Only the logarithmic sample-rate range is allowed a tolerance.
const ExactValueCase exactValueCases[] =
{
    { "DelaySeconds",       "delay.so",             "delay_5s",       "Delay (Seconds)",       0.1,     0.0 },
    { "DelayBalance",       "delay.so",             "delay_5s",       "Dry/Wet Balance",       0.2,     0.0 },
    { "AmpGainNegative",    "amp_1181.so",          "amp",            "Amps gain (dB)",        -6.0,    0.0 },
    { "AmpGainTop",         "amp_1181.so",          "amp",            "Amps gain (dB)",        70.0,    0.0 },
    { "LogSampleRateRange", "butterworth_1902.so",  "buttlow_iir",    "Cutoff Frequency (Hz)", 1000.0,  1.0e-3 },
    { "IntegerPort",        "delayorama_1402.so",   "delayorama",     "Number of taps",        17.0,    0.0 },
};

class LadspaExactValue : public testing::TestWithParam<ExactValueCase> {};

// Instantiates each plug-in of the file until one has the label; the others are destroyed at the
// end of their iteration. Null when none matches.
std::unique_ptr<juce::AudioPluginInstance> instantiateLabel (const juce::String& file, const juce::String& label,
                                                            double rate = sampleRate)
{
    juce::LADSPAPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, file);

    for (auto* type : types)
        if (auto instance = instantiate (format, *type, rate); instance != nullptr && instance->getName() == label)
            return instance;

    return nullptr;
}
} // namespace

TEST_P (LadspaExactValue, PortShowsTheValueAskedFor)
{
    const auto& c = GetParam();
    const auto path = juce::String (ladspaFolder) + "/" + c.file;

    // Each case depends on a plug-in package that may not be installed.
    if (! juce::File (path).existsAsFile())
        GTEST_SKIP() << path << " is not installed";

    auto instance = instantiateLabel (path, c.label);
    ASSERT_NE (instance, nullptr);
    auto* parameter = parameterNamed (*instance, c.port);
    ASSERT_NE (parameter, nullptr);

    const auto ports = LadspaControlPorts::read (*instance);
    const auto* port = ports.findPort (*parameter);
    ASSERT_NE (port, nullptr);

    // The 0 … 1 value meant to put the port at the asked value in its own units.
    const float normalised = ports.findNormalisedValue (*port, c.value);
    LadspaControlPorts::setNormalisedValue (*parameter, normalised);

    if (c.tolerance == 0.0)
    {
        // For example 0.1 is expected as "0.1000", and 17 on the integer port as "17".
        EXPECT_EQ (parameter->getCurrentValueAsText(), port->isInteger() ? juce::String ((int) c.value) : juce::String (c.value, 4));
    }
    else
    {
        EXPECT_NEAR (shownValue (*parameter), c.value, c.tolerance);
    }

    // Never a hair below a positive value asked for.
    if (c.value > 0.0)
    {
        // Compared as float, the unit the port holds.
        EXPECT_GE (ports.toPortValue (*port, normalised), (float) c.value);
    }
}

INSTANTIATE_TEST_SUITE_P (Ports, LadspaExactValue, testing::ValuesIn (exactValueCases),
                          [] (const testing::TestParamInfo<ExactValueCase>& testInfo) { return std::string (testInfo.param.caseName); });

//==============================================================================
namespace
{
/** Runs a unit impulse (then silence) through a mono plug-in and returns where the output
    peaks. */
int echoPosition (juce::AudioPluginInstance& instance, double rate, int numSamples)
{
    // Prepared on every call; the buffer has at least one channel, as many as the larger of inputs
    // and outputs.
    instance.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    int peakAt = -1;
    float peak = 0.0f;

    // Runs whole blocks until numSamples is covered; only the first sample of the first block
    // holds the impulse.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        buffer.clear();

        if (start == 0)
            buffer.setSample (0, 0, 1.0f);

        instance.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            // Strictly greater, so the first of equal peaks wins; all-silent output leaves −1.
            if (std::abs (buffer.getSample (0, i)) > peak)
            {
                peak = std::abs (buffer.getSample (0, i));
                peakAt = start + i;
            }
        }
    }

    instance.releaseResources();
    return peakAt;
}
} // namespace

TEST (LadspaDelay, EchoLandsWhereTheDelayInSecondsSays)
{
    // ladspa-sdk's delay line: the echo of an impulse at delay × sample rate, wet only. JUCE's
    // LADSPA host instantiates every plug-in at 44100 Hz (before it knows the rate), so the
    // delay is measured at that rate.
    constexpr double delayRate = 44100.0;
    const juce::String path = juce::String (ladspaFolder) + "/delay.so";

    if (! juce::File (path).existsAsFile())
        GTEST_SKIP() << "ladspa-sdk's delay.so is not installed";

    for (const double seconds : { 0.1, 0.3, 0.01, 0.0123, 1.0 })
    {
        SCOPED_TRACE (seconds);
        // A fresh instance for each delay, so no echo from an earlier run is still in the line.
        auto instance = instantiateLabel (path, "delay_5s", delayRate);
        ASSERT_NE (instance, nullptr);

        const auto ports = LadspaControlPorts::read (*instance);

        // A balance of 1 is wet only, so the dry impulse at sample 0 cannot be the peak.
        for (const auto& [name, value] : { std::pair<const char*, double> { "Delay (Seconds)", seconds }, { "Dry/Wet Balance", 1.0 } })
        {
            auto* parameter = parameterNamed (*instance, name);
            ASSERT_NE (parameter, nullptr);
            LadspaControlPorts::setNormalisedValue (*parameter, ports.findNormalisedValue (*ports.findPort (*parameter), value));
        }

        // For 0.0123 s, 0.0123 × 44100 = 542.43 gives 542; the 1e-6 keeps a product meant to be
        // whole, like 4410 for 0.1 s, from flooring one below.
        const int expected = (int) std::floor (seconds * delayRate + 1.0e-6);
        // One extra block past the echo: for 1 s, 44100 + 4096 = 48196 samples, run as 12 blocks
        // of 4096.
        EXPECT_EQ (echoPosition (*instance, delayRate, expected + blockSize), expected);
    }
}

TEST (LadspaDefaults, SwhAmplifierStartsAtUnityGain)
{
    // The amplifier declares its gain −70 … 70 dB with default 0: the output equals the input.
    const juce::String path = juce::String (ladspaFolder) + "/amp_1181.so";

    if (! juce::File (path).existsAsFile())
        GTEST_SKIP() << "swh-plugins is not installed";

    auto instance = instantiateLabel (path, "amp");
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < blockSize; ++i)
        buffer.setSample (0, i, 0.5f * std::sin (0.01f * (float) i));

    // A copy of the input, since processBlock works in place.
    juce::AudioBuffer<float> input (buffer);
    instance->processBlock (buffer, midi);

    // Every 97th sample, equal within a few float rounding steps.
    for (int i = 0; i < blockSize; i += 97)
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << "sample " << i;

    instance->releaseResources();
}
