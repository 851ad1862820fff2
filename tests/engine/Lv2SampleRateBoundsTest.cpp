// LV2 ports with the property lv2:sampleRate declare their bounds (and default) as fractions of
// the sample rate while their value is in Hz. The plug-ins made by PluginInstantiation must show
// those ports in Hz at the rate they are made at, whatever thread makes them, must process at
// the Hz value set, and must get the same Hz value back from a saved state.
//
// The real subjects are Debian's swh plug-ins (package swh-lv2); their numbers below are those
// of their bundles' plugin.ttl under /usr/lib/lv2. The GLAME Butterworth Lowpass is the
// second-order low-pass H(s) = 1 / (s^2 + r s + 1) (r its "Resonance" port) through the bilinear
// transform warped at the cutoff, which gives the closed form of `bilinearLowPassDb`.
#include "engine/Lv2SampleRateBounds.h"
#include "engine/PluginInstantiation.h"
#include "tests/support/PollUntil.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <optional>
#include <thread>
#include <vector>

//==============================================================================
// The rule itself, on numbers as ports declare them.
namespace
{
    struct ScaleCase
    {
        const char* name;
        Lv2SampleRateBounds::Bounds fractions;
        double rate;
        Lv2SampleRateBounds::Bounds expected;
    };

    void expectSame (const std::optional<float>& actual, const std::optional<float>& expected, const char* what)
    {
        ASSERT_EQ (actual.has_value(), expected.has_value()) << what;

        if (expected.has_value())
        {
            EXPECT_NEAR (*actual, *expected, 1.0e-6 * std::abs (*expected)) << what;
        }
    }
}

TEST (Lv2SampleRateBounds, ScalesBoundsAndDefaultByTheRate)
{
    const ScaleCase cases[] = {
        { "GLAME cutoff at 44.1 kHz", { 0.112575f, 0.0001f, 0.45f }, 44100.0, { 4964.5575f, 4.41f, 19845.0f } },
        { "GLAME cutoff at 96 kHz", { 0.112575f, 0.0001f, 0.45f }, 96000.0, { 10807.2f, 9.6f, 43200.0f } },
        { "default on the lower bound", { 0.0001f, 0.0001f, 0.49f }, 48000.0, { 4.8f, 4.8f, 23520.0f } },
        { "default on the upper bound", { 1.0f, 0.001f, 1.0f }, 44100.0, { 44100.0f, 44.1f, 44100.0f } },
        { "negative lower bound", { 0.0f, -0.25f, 0.25f }, 48000.0, { 0.0f, -12000.0f, 12000.0f } },
        { "default written in Hz", { 440.0f, 0.0f, 0.4f }, 44100.0, { 440.0f, 0.0f, 17640.0f } },
        { "default in Hz against a maximum only", { 440.0f, {}, 0.499f }, 44100.0, { 440.0f, {}, 22005.9f } },
        { "default beyond the bounds either way", { 0.6f, 0.001f, 0.5f }, 44100.0, { 26460.0f, 44.1f, 22050.0f } },
        { "default beyond the bounds in Hz too", { 30000.0f, 0.0f, 0.5f }, 44100.0, { 1.323e9f, 0.0f, 22050.0f } },
        { "no bounds", { 0.25f, {}, {} }, 44100.0, { 11025.0f, {}, {} } },
        { "no default", { {}, 0.0001f, 0.45f }, 44100.0, { {}, 4.41f, 19845.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto scaled = Lv2SampleRateBounds::scale (c.fractions, c.rate);
        expectSame (scaled.defaultValue, c.expected.defaultValue, "default");
        expectSame (scaled.minimum, c.expected.minimum, "minimum");
        expectSame (scaled.maximum, c.expected.maximum, "maximum");
    }
}

TEST (Lv2SampleRateBounds, CreationScopesNestOnTheirOwnThread)
{
    EXPECT_FALSE (Lv2SampleRateBounds::getCreationRate().has_value());

    {
        const Lv2SampleRateBounds::CreationScope outer (44100.0);
        EXPECT_EQ (Lv2SampleRateBounds::getCreationRate(), std::optional<double> (44100.0));

        {
            const Lv2SampleRateBounds::CreationScope inner (96000.0);
            EXPECT_EQ (Lv2SampleRateBounds::getCreationRate(), std::optional<double> (96000.0));

            std::optional<double> elsewhere { 1.0 };
            std::thread other ([&elsewhere] { elsewhere = Lv2SampleRateBounds::getCreationRate(); });
            other.join();
            EXPECT_FALSE (elsewhere.has_value());
        }

        EXPECT_EQ (Lv2SampleRateBounds::getCreationRate(), std::optional<double> (44100.0));
    }

    EXPECT_FALSE (Lv2SampleRateBounds::getCreationRate().has_value());
}

#if JUCE_PLUGINHOST_LV2
//==============================================================================
// Debian's swh plug-ins made by PluginInstantiation.
namespace
{
    const char* const lowpassUri = "http://plugin.org.uk/swh-plugins/buttlow_iir";

    bool swhInstalled()
    {
        return juce::File ("/usr/lib/lv2/butterworth-swh.lv2").isDirectory();
    }

    std::unique_ptr<juce::AudioPluginInstance> make (juce::LV2PluginFormat& format, const juce::String& uri, double rate)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, uri);

        if (types.isEmpty())
            return nullptr;

        PluginInstantiation::Failure failure;
        auto instance = PluginInstantiation::create (format, *types[0], rate, 512, failure);
        EXPECT_NE (instance, nullptr) << failure.describe();
        return instance;
    }

    juce::AudioProcessorParameter* findBySymbol (juce::AudioProcessor& processor, const juce::String& symbol)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (hosted->getParameterID() == "sym:" + symbol)
                    return parameter;

        return nullptr;
    }

    struct Shown
    {
        double minimum, maximum, defaultValue;
    };

    /** What the parameter's texts show at its ends and its default. */
    Shown shownRange (juce::AudioProcessorParameter& parameter)
    {
        return { parameter.getText (0.0f, 32).getDoubleValue(),
                 parameter.getText (1.0f, 32).getDoubleValue(),
                 parameter.getText (parameter.getDefaultValue(), 32).getDoubleValue() };
    }

    /** |H| in dB of the bilinear second-order low-pass with damping r, warped at `cutoff`. */
    double bilinearLowPassDb (double frequency, double cutoff, double r, double rate)
    {
        const double pi = juce::MathConstants<double>::pi;
        const double w = std::tan (pi * frequency / rate) / std::tan (pi * cutoff / rate);
        return -10.0 * std::log10 ((1.0 - w * w) * (1.0 - w * w) + r * r * w * w);
    }

    /** The plug-in's response in dB at `frequency`: an impulse processed in blocks, the DFT of
        what comes out (the filters here have died out long before the end). */
    double respondsDb (juce::AudioPluginInstance& plugin, double rate, double frequency)
    {
        constexpr int blockSize = 512, length = 64 * blockSize;
        std::vector<double> output;
        output.reserve (length);

        juce::AudioBuffer<float> block (juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < length; start += blockSize)
        {
            block.clear();

            if (start == 0)
                block.setSample (0, 0, 1.0f);

            plugin.processBlock (block, midi);
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }

        std::complex<double> sum;

        for (size_t n = 0; n < output.size(); ++n)
            sum += output[n] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency * (double) n / rate);

        return 20.0 * std::log10 (std::abs (sum));
    }

    void prepare (juce::AudioPluginInstance& plugin, double rate)
    {
        plugin.setProcessingPrecision (juce::AudioProcessor::singlePrecision);
        plugin.enableAllBuses();
        plugin.prepareToPlay (rate, 512);
    }

    struct PortCase
    {
        const char* uri;
        const char* symbol;
        double rate;
        Shown expected;
    };

    void PrintTo (const PortCase& c, std::ostream* os)     { *os << c.uri << " " << c.symbol << " at " << c.rate; }

    class SwhPortInHz : public testing::TestWithParam<PortCase> {};
}

TEST_P (SwhPortInHz, ShowsItsBoundsAndDefaultAtTheRateItIsMadeAt)
{
    if (! swhInstalled())
        GTEST_SKIP() << "Debian package swh-lv2 is not installed";

    const auto& c = GetParam();
    juce::LV2PluginFormat format;
    auto plugin = make (format, c.uri, c.rate);
    ASSERT_NE (plugin, nullptr);

    auto* parameter = findBySymbol (*plugin, c.symbol);
    ASSERT_NE (parameter, nullptr);

    const auto shown = shownRange (*parameter);
    EXPECT_NEAR (shown.minimum, c.expected.minimum, 1.0e-5 * c.rate);
    EXPECT_NEAR (shown.maximum, c.expected.maximum, 1.0e-5 * c.rate);
    EXPECT_NEAR (shown.defaultValue, c.expected.defaultValue, 1.0e-5 * c.rate);
}

// The cutoffs are 0.0001 ... 0.45 of the rate (default 0.112575), the band-pass centre 0.0001 ...
// 0.45 (default 0.22505), the decimator's rate 0.001 ... 1 (default 1); the single-band
// parametric's frequency is 0 ... 0.4 of the rate with a default written as 440 Hz; the
// Butterworth's resonance has no lv2:sampleRate and stays 0.1 ... 1.41 (default 0.755).
INSTANTIATE_TEST_SUITE_P (Debian, SwhPortInHz, testing::Values (
    PortCase { lowpassUri, "cutoff", 44100.0, { 4.41, 19845.0, 4964.5575 } },
    PortCase { lowpassUri, "cutoff", 96000.0, { 9.6, 43200.0, 10807.2 } },
    PortCase { lowpassUri, "resonance", 96000.0, { 0.1, 1.41, 0.755 } },
    PortCase { "http://plugin.org.uk/swh-plugins/bandpass_iir", "center", 48000.0, { 4.8, 21600.0, 10802.4 } },
    PortCase { "http://plugin.org.uk/swh-plugins/decimator", "fs", 44100.0, { 44.1, 44100.0, 44100.0 } },
    PortCase { "http://plugin.org.uk/swh-plugins/singlePara", "fc", 44100.0, { 0.0, 17640.0, 440.0 } }));

TEST (Lv2SampleRateBoundsOnAnotherThread, GivesThePluginMadeThereItsBoundsInHz)
{
    if (! swhInstalled())
        GTEST_SKIP() << "Debian package swh-lv2 is not installed";

    // JUCE makes plug-ins on the message thread; this one is asked for from another thread
    // while the message thread goes on dispatching.
    juce::LV2PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::atomic<bool> done { false };

    std::thread maker ([&]
    {
        plugin = make (format, lowpassUri, 96000.0);
        done = true;
    });

    const bool finished = TestPolling::pollUntilPumping ([&] { return done.load(); }, 60000);
    maker.join();
    ASSERT_TRUE (finished);
    ASSERT_NE (plugin, nullptr);

    auto* cutoff = findBySymbol (*plugin, "cutoff");
    ASSERT_NE (cutoff, nullptr);
    const auto shown = shownRange (*cutoff);
    EXPECT_NEAR (shown.minimum, 9.6, 1.0e-3);
    EXPECT_NEAR (shown.maximum, 43200.0, 0.5);
    EXPECT_NEAR (shown.defaultValue, 10807.2, 0.1);
}

TEST (Lv2SampleRateBoundsOnAPlugin, ProcessesAtTheHzValueSetAndRestoresItFromItsState)
{
    if (! swhInstalled())
        GTEST_SKIP() << "Debian package swh-lv2 is not installed";

    juce::LV2PluginFormat format;
    auto original = make (format, lowpassUri, 44100.0);
    ASSERT_NE (original, nullptr);

    auto* cutoff = findBySymbol (*original, "cutoff");
    auto* resonance = findBySymbol (*original, "resonance");
    ASSERT_NE (cutoff, nullptr);
    ASSERT_NE (resonance, nullptr);
    const double r = resonance->getText (resonance->getValue(), 32).getDoubleValue();
    ASSERT_NEAR (r, 0.755, 1.0e-6);

    // JUCE's host makes the plug-in again when it is prepared, with the ports' values of the
    // moment, and hands a parameter's value to its port when it processes; the state holds the
    // ports' values. So: prepared, set, processed, saved.
    prepare (*original, 44100.0);
    cutoff->setValueNotifyingHost (cutoff->getValueForText ("1000"));
    ASSERT_NEAR (cutoff->getText (cutoff->getValue(), 32).getDoubleValue(), 1000.0, 0.01);

    for (const double frequency : { 100.0, 1000.0, 8000.0 })
        EXPECT_NEAR (respondsDb (*original, 44100.0, frequency), bilinearLowPassDb (frequency, 1000.0, r, 44100.0), 0.05)
            << "at " << frequency << " Hz";

    juce::MemoryBlock state;
    original->getStateInformation (state);
    original->releaseResources();

    // The state goes back into the plug-in made at the same rate and into one made at another:
    // in both the cutoff is 1000 Hz, and so is the filter.
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto restored = make (format, lowpassUri, rate);
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (state.getData(), (int) state.getSize());
        prepare (*restored, rate);

        auto* restoredCutoff = findBySymbol (*restored, "cutoff");
        ASSERT_NE (restoredCutoff, nullptr);
        EXPECT_NEAR (restoredCutoff->getText (restoredCutoff->getValue(), 32).getDoubleValue(), 1000.0, 0.01);

        for (const double frequency : { 100.0, 500.0, 1000.0, 2000.0, 8000.0 })
            EXPECT_NEAR (respondsDb (*restored, rate, frequency), bilinearLowPassDb (frequency, 1000.0, r, rate), 0.05)
                << "at " << frequency << " Hz";

        restored->releaseResources();
    }
}
#endif
