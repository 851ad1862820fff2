// What the measurer promises a plug-in while it times it (the performance series and the
// real-time audit): never more frames than the maximum it announced when it prepared the
// plug-in, only while the plug-in is active, every port connected. The host-contract fixture
// counts every broken promise and reports it when cleaned up (HostContractFixture.h).

#include "tests/cli/MeasureRun.h"

#include "testplugins/contract/HostContractFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
    /** One line of the fixture's report: one instance, from instantiation to cleanup. */
    struct InstanceReport
    {
        juce::int64 maxBlockLength = -1, minBlockLength = -1, runs = -1, largest = -1, smallest = -1, violations = -1;
        juce::String firstViolation;
    };

    std::vector<InstanceReport> readReport (const juce::File& file)
    {
        std::vector<InstanceReport> reports;

        for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        {
            if (line.isEmpty())
                continue;

            InstanceReport r;
            r.firstViolation = line.fromFirstOccurrenceOf (" first=", false, false);

            for (const auto& field : juce::StringArray::fromTokens (line.upToFirstOccurrenceOf (" first=", false, false), " ", ""))
            {
                const auto key = field.upToFirstOccurrenceOf ("=", false, false);
                const auto value = field.fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();

                for (auto [name, slot] : { std::pair { "maxBlockLength", &r.maxBlockLength }, { "minBlockLength", &r.minBlockLength },
                                           { "runs", &r.runs }, { "largest", &r.largest }, { "smallest", &r.smallest },
                                           { "violations", &r.violations } })
                    if (key == name)
                        *slot = value;
            }

            reports.push_back (r);
        }

        return reports;
    }

    /** Sends the reports of every instance made while it lives (in this process and in the
        processes it starts) to a fresh file. */
    struct ScopedReport
    {
        ScopedReport()    { setenv (KQ_CONTRACT_REPORT_VARIABLE, file.getFile().getFullPathName().toRawUTF8(), 1); }
        ~ScopedReport()   { unsetenv (KQ_CONTRACT_REPORT_VARIABLE); }

        std::vector<InstanceReport> read() const  { return readReport (file.getFile()); }

        juce::TemporaryFile file { ".txt" };
    };

    /** The fixture as JUCE's LV2 host makes it, prepared for samplesPerBlock. */
    std::unique_ptr<juce::AudioPluginInstance> makeFixture (juce::LV2PluginFormat& format, int samplesPerBlock)
    {
        format.searchPathsForPlugins (juce::FileSearchPath (KLANQUIST_CONTRACT_LV2_DIR), true, false);
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, KQ_CONTRACT_URI);

        if (types.isEmpty())
            return {};

        juce::String error;
        auto plugin = format.createInstanceFromDescription (*types[0], 44100.0, samplesPerBlock, error);

        if (plugin != nullptr)
            plugin->prepareToPlay (44100.0, samplesPerBlock);

        return plugin;
    }
}

//==============================================================================
TEST (HostContract, FixtureCountsTheBlocksAndCallsAHostMustNotMake)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::LV2PluginFormat format;
    ScopedReport report;

    {
        auto plugin = makeFixture (format, 512);
        ASSERT_NE (plugin, nullptr);
        ASSERT_EQ (plugin->getTotalNumInputChannels(), 2);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> atMost (2, 512), tooLong (2, 513);
        atMost.clear();
        tooLong.clear();

        plugin->processBlock (atMost, midi);
        plugin->processBlock (tooLong, midi);
        plugin->releaseResources();
        plugin->processBlock (atMost, midi);
    }

    // Each prepareToPlay makes a new instance; the last one took the three calls.
    const auto reports = report.read();
    ASSERT_FALSE (reports.empty());
    const auto& used = reports.back();
    EXPECT_EQ (used.maxBlockLength, 512);
    EXPECT_EQ (used.runs, 3);
    EXPECT_EQ (used.largest, 513);
    EXPECT_EQ (used.smallest, 512);
    EXPECT_EQ (used.violations, 2);
    EXPECT_TRUE (used.firstViolation.startsWith ("more frames than maxBlockLength (run 1, 513 frames)")) << used.firstViolation;
}

TEST (HostContract, TimedBlocksStayWithinTheAnnouncedMaximum)
{
    // The series grows by floor (N / 200) samples up to 200 of them; the audit that follows it
    // in the realtime analysis plays 64, 256 and 1024; --block-sizes may name N itself.
    struct Case
    {
        juce::StringArray arguments;
        juce::int64 preparedFor, largest, smallest;
    };

    const Case cases[] =
    {
        { { "--analysis", "performance", "--in-process" },                  16384, 16200, 81 },
        { { "--analysis", "performance" },                                  16384, 16200, 81 },
        { { "--analysis", "performance", "--quality", "3" },                65536, 65400, 327 },
        { { "--analysis", "performance", "--in-process", "--block-sizes", "64,16384" }, 16384, 16384, 64 },
        { { "--analysis", "realtime", "--in-process" },                     16384, 16200, 64 },
        { { "--analysis", "realtime" },                                     16384, 16200, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" ").toStdString());
        ScopedReport report;

        auto arguments = c.arguments;
        arguments.addArray ({ "--plugin", KQ_CONTRACT_URI, "--lv2-path", KLANQUIST_CONTRACT_LV2_DIR });
        const auto run = MeasureRun::run (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::int64 largest = 0, smallest = -1;

        for (const auto& instance : report.read())
        {
            EXPECT_EQ (instance.violations, 0) << instance.firstViolation;

            if (instance.runs > 0)
            {
                EXPECT_EQ (instance.maxBlockLength, c.preparedFor);
                largest = juce::jmax (largest, instance.largest);
                smallest = smallest < 0 ? instance.smallest : juce::jmin (smallest, instance.smallest);
            }
        }

        // The plug-in met the whole range the analysis times, up to its top.
        EXPECT_EQ (largest, c.largest);
        EXPECT_EQ (smallest, c.smallest);
    }
}
