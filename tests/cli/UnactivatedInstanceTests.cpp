// Debian's swh delay lines fill the fields of an instance in activate and free them in cleanup;
// swh's GLAME filters build their filter state in activate and tear it down in cleanup without
// looking whether it exists. JUCE's LV2 host frees the first instance it makes without
// activating it (it makes another when it is prepared), which LV2 allows: measured in this
// process, the plug-ins must not take the measurer down with them, and the instance that is
// measured must behave as it does in a host that activates every instance (lv2apply).
#include "engine/Lv2ActivationGuard.h"
#include "tests/cli/MeasureRun.h"
#include "tests/support/CommandRun.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <lilv/lilv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
    struct UnactivatedCase
    {
        const char* bundle;
        const char* uri;
    };

    void PrintTo (const UnactivatedCase& c, std::ostream* os)     { *os << c.uri; }

    class UnactivatedInstance : public testing::TestWithParam<UnactivatedCase> {};
}

TEST_P (UnactivatedInstance, IsFreedWithoutTakingTheProcessDown)
{
    const auto& c = GetParam();

    if (! juce::File (c.bundle).isDirectory())
        GTEST_SKIP() << "Debian package swh-lv2 is not installed";

    const auto run = MeasureRun::run ({ "--plugin", c.uri, "--analysis", "thd", "--in-process" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.summary.isObject());
}

INSTANTIATE_TEST_SUITE_P (SwhDelayLines, UnactivatedInstance, testing::Values (
    UnactivatedCase { "/usr/lib/lv2/delay-swh.lv2", "http://plugin.org.uk/swh-plugins/delay_n" },
    UnactivatedCase { "/usr/lib/lv2/comb-swh.lv2", "http://plugin.org.uk/swh-plugins/comb_l" },
    UnactivatedCase { "/usr/lib/lv2/allpass-swh.lv2", "http://plugin.org.uk/swh-plugins/allpass_c" }));

INSTANTIATE_TEST_SUITE_P (SwhGlameFilters, UnactivatedInstance, testing::Values (
    UnactivatedCase { "/usr/lib/lv2/butterworth-swh.lv2", "http://plugin.org.uk/swh-plugins/butthigh_iir" },
    UnactivatedCase { "/usr/lib/lv2/butterworth-swh.lv2", "http://plugin.org.uk/swh-plugins/buttlow_iir" },
    UnactivatedCase { "/usr/lib/lv2/butterworth-swh.lv2", "http://plugin.org.uk/swh-plugins/bwxover_iir" },
    UnactivatedCase { "/usr/lib/lv2/bandpass_a_iir-swh.lv2", "http://plugin.org.uk/swh-plugins/bandpass_a_iir" },
    UnactivatedCase { "/usr/lib/lv2/bandpass_iir-swh.lv2", "http://plugin.org.uk/swh-plugins/bandpass_iir" },
    UnactivatedCase { "/usr/lib/lv2/highpass_iir-swh.lv2", "http://plugin.org.uk/swh-plugins/highpass_iir" },
    UnactivatedCase { "/usr/lib/lv2/lowpass_iir-swh.lv2", "http://plugin.org.uk/swh-plugins/lowpass_iir" }));

//==============================================================================
// A plug-in written like the GLAME filters, driven through its descriptor exactly as lilv and
// JUCE drive an instance: activate, run and deactivate through lilv's inline calls, cleanup
// from lilv_instance_free.
namespace
{
    struct FakePlugin
    {
        std::unique_ptr<int> state;     // made by activate, as the filters make theirs
        std::vector<std::string> calls;
    };

    FakePlugin& fake (LV2_Handle handle)    { return *static_cast<FakePlugin*> (handle); }

    void fakeConnect (LV2_Handle handle, uint32_t, void*)  { fake (handle).calls.push_back ("connect"); }
    void fakeRun (LV2_Handle handle, uint32_t)              { fake (handle).calls.push_back (fake (handle).state != nullptr ? "run" : "run without state"); }
    void fakeDeactivate (LV2_Handle handle)                 { fake (handle).calls.push_back ("deactivate"); }
    const void* fakeExtensionData (const char*)             { return nullptr; }

    void fakeActivate (LV2_Handle handle)
    {
        fake (handle).state = std::make_unique<int> (1);
        fake (handle).calls.push_back ("activate");
    }

    // The filters' cleanup dereferences the state; this one notes whether it could have.
    void fakeCleanup (LV2_Handle handle)
    {
        fake (handle).calls.push_back (fake (handle).state != nullptr ? "cleanup" : "cleanup without state");
    }

    LV2_Descriptor makeDescriptor()
    {
        return { "urn:klanquist:test:fake-filter", nullptr, fakeConnect, fakeActivate, fakeRun,
                 fakeDeactivate, fakeCleanup, fakeExtensionData };
    }

    // What lilv_instance_free does with an instance's descriptor.
    void freeAsLilvDoes (LilvInstance& instance)
    {
        instance.lv2_descriptor->cleanup (instance.lv2_handle);
        instance.lv2_descriptor = nullptr;
    }
}

TEST (Lv2ActivationGuard, ActivatesAnInstanceFreedWithoutActivationAndLeavesOthersAlone)
{
    struct Case
    {
        const char* name;
        bool activatedByHost;
        std::vector<std::string> expected;
    };

    const Case cases[] = {
        { "never activated", false, { "activate", "deactivate", "cleanup" } },
        { "activated, run and deactivated", true, { "activate", "run", "deactivate", "cleanup" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto original = makeDescriptor();
        FakePlugin plugin;
        LilvInstance instance { &original, &plugin, nullptr };
        const auto adoptedBefore = Lv2ActivationGuard::getNumAdopted();

        Lv2ActivationGuard::adopt (&instance);
        ASSERT_NE (instance.lv2_descriptor, &original);
        EXPECT_EQ (Lv2ActivationGuard::getNumAdopted(), adoptedBefore + 1);

        // What the processing path calls is the plug-in's own function, not a detour.
        EXPECT_EQ (instance.lv2_descriptor->URI, original.URI);
        EXPECT_EQ (instance.lv2_descriptor->connect_port, original.connect_port);
        EXPECT_EQ (instance.lv2_descriptor->run, original.run);
        EXPECT_EQ (instance.lv2_descriptor->deactivate, original.deactivate);
        EXPECT_EQ (instance.lv2_descriptor->extension_data, original.extension_data);

        if (c.activatedByHost)
        {
            lilv_instance_activate (&instance);
            lilv_instance_run (&instance, 64);
            lilv_instance_deactivate (&instance);
        }

        freeAsLilvDoes (instance);
        EXPECT_EQ (plugin.calls, c.expected);
        EXPECT_EQ (Lv2ActivationGuard::getNumAdopted(), adoptedBefore);
    }
}

TEST (Lv2ActivationGuard, LeavesAPluginWithoutActivateAsLilvMadeIt)
{
    auto original = makeDescriptor();
    original.activate = nullptr;
    FakePlugin plugin;
    LilvInstance instance { &original, &plugin, nullptr };

    Lv2ActivationGuard::adopt (&instance);
    EXPECT_EQ (instance.lv2_descriptor, &original);

    freeAsLilvDoes (instance);
    EXPECT_EQ (plugin.calls, std::vector<std::string> { "cleanup without state" });
}

//==============================================================================
// The GLAME Lowpass measured in this process against the same plug-in run by lilv's lv2apply
// on a train of unit impulses, one per block: the spectrum of one block of lv2apply's output is
// the filter's response at the measurement's frequencies. The cutoff is an lv2:sampleRate port
// whose default is 0.337525 of the rate (the bundle's plugin.ttl): the measurer makes that
// 14884.85 Hz at 44.1 kHz, while lv2apply takes the declared number as it is, so it is given
// the cutoff in Hz. The curve falls by 24 dB between 10 and 20 kHz.
namespace
{
    constexpr double impulseRate = 44100.0;
    constexpr double lowpassDefaultCutoff = 0.337525 * impulseRate;
    constexpr int impulseBlock = 16384;     // the measurement's block at --quality 1
    constexpr int impulseBlocks = 8;

    bool writeImpulseTrain (const juce::File& file)
    {
        juce::AudioBuffer<float> train (1, impulseBlock * impulseBlocks);
        train.clear();

        for (int block = 0; block < impulseBlocks; ++block)
            train.setSample (0, block * impulseBlock, 1.0f);

        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());

        // 32 bits: the writer stores floats, and lv2apply writes its output in the input's format.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), impulseRate, 1, 32, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();   // owned by the writer now
        return writer->writeFromAudioSampleBuffer (train, 0, train.getNumSamples());
    }

    /** The last block of a mono WAV file. */
    std::vector<double> readLastBlock (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr || reader->lengthInSamples < impulseBlock)
            return {};

        juce::AudioBuffer<float> block (1, impulseBlock);
        reader->read (&block, 0, impulseBlock, reader->lengthInSamples - impulseBlock, true, false);
        return { block.getReadPointer (0), block.getReadPointer (0) + impulseBlock };
    }

    double binMagnitudeDb (const std::vector<double>& block, int bin)
    {
        double re = 0.0, im = 0.0;

        for (size_t n = 0; n < block.size(); ++n)
        {
            const auto phase = 2.0 * juce::MathConstants<double>::pi * (double) bin * (double) n / (double) block.size();
            re += block[n] * std::cos (phase);
            im -= block[n] * std::sin (phase);
        }

        return 20.0 * std::log10 (std::hypot (re, im));
    }
}

TEST (GlameLowpassInProcess, RespondsAsInAHostThatActivatesEveryInstance)
{
    const char* const uri = "http://plugin.org.uk/swh-plugins/lowpass_iir";
    const juce::File lv2apply ("/usr/bin/lv2apply");

    if (! juce::File ("/usr/lib/lv2/lowpass_iir-swh.lv2").isDirectory())
        GTEST_SKIP() << "Debian package swh-lv2 is not installed";

    if (! lv2apply.existsAsFile())
        GTEST_SKIP() << "lv2apply (Debian package lilv-utils) is not installed";

    const juce::TemporaryFile input (".wav"), output (".wav");
    ASSERT_TRUE (writeImpulseTrain (input.getFile()));

    const auto reference = CommandRun::run ({ lv2apply.getFullPathName(), "-i", input.getFile().getFullPathName(),
                                              "-o", output.getFile().getFullPathName(),
                                              "-c", "cutoff", juce::String (lowpassDefaultCutoff, 4), uri });
    ASSERT_TRUE (reference.started);
    ASSERT_EQ (reference.exitCode, 0) << reference.output;

    const auto lastBlock = readLastBlock (output.getFile());
    ASSERT_EQ ((int) lastBlock.size(), impulseBlock);

    const auto run = MeasureRun::run ({ "--plugin", uri, "--analysis", "linear-impulse", "--in-process" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_FALSE (run.graphs.empty()) << run.curvesText;
    const auto& curve = run.graphs.front().points;

    for (const double frequency : { 1000.0, 10000.0, 14000.0, 16000.0, 18000.0, 20000.0 })
    {
        const auto nearest = std::min_element (curve.begin(), curve.end(), [frequency] (const auto& a, const auto& b)
        {
            return std::abs (a.first - frequency) < std::abs (b.first - frequency);
        });
        ASSERT_NE (nearest, curve.end());

        const auto bin = (int) std::lround (nearest->first * impulseBlock / impulseRate);
        EXPECT_NEAR (nearest->second, binMagnitudeDb (lastBlock, bin), 0.15) << "at " << nearest->first << " Hz";
    }
}
