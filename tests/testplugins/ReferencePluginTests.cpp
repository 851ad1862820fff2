// The reference plug-ins hosted through JUCE's LV2, LADSPA and VST3 formats, checked against
// their defining formulas computed here.
#include "tests/testplugins/PluginHosting.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "ReferencePluginPaths.h"

#include <gtest/gtest.h>

#include <cmath>

using PluginHosting::Signal;

namespace
{

// Picks the JUCE host path for the parameterised suite: LV2 looks plug-ins up by URI, LADSPA by
// name within one library file.
enum class Format { lv2, ladspa };

// Pairs each reference plug-in's LV2 URI with the name that the LADSPA lookup and the discovery
// tests compare against.
struct Reference
{
    const char* uri;
    const char* name;
};

const Reference thru             { KQ_URI_THRU,             "Klanquist Reference Thru" };
const Reference gain             { KQ_URI_GAIN,             "Klanquist Reference Gain" };
const Reference delay            { KQ_URI_DELAY,            "Klanquist Reference Delay" };
const Reference delayUnreported  { KQ_URI_DELAY_UNREPORTED, "Klanquist Reference Delay Unreported" };
const Reference tanhDrive        { KQ_URI_TANH,             "Klanquist Reference Tanh Drive" };
const Reference hammerstein      { KQ_URI_HAMMERSTEIN,      "Klanquist Reference Hammerstein" };
const Reference monoGain         { KQ_URI_MONO_GAIN,        "Klanquist Reference Mono Gain" };
const Reference polynomial       { KQ_URI_POLYNOMIAL,       "Klanquist Reference Polynomial" };
const Reference allocating       { KQ_URI_ALLOCATING,       "Klanquist Reference Allocating" };
const Reference blockCost        { KQ_URI_BLOCK_COST,       "Klanquist Reference Block Cost" };

// Uses EXPECT rather than ASSERT so it can return a value. Callers ASSERT on the pointer
// themselves to stop the test, with the host's error already logged.
std::unique_ptr<juce::AudioPluginInstance> create (Format format, const Reference& reference)
{
    juce::String error;
    auto instance = format == Format::lv2 ? PluginHosting::createLv2 (reference.uri, error)
                                          : PluginHosting::createLadspa (KLANQUIST_REFERENCE_LADSPA_FILE, reference.name, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// Each channel is phase-shifted by its index in radians, so the channels differ. periods need not
// be whole: 185.3 periods over 8192 samples at 44100 Hz is about 997 Hz.
Signal sine (int numChannels, int numSamples, double amplitude, double periods)
{
    Signal s ((size_t) numChannels, std::vector<float> ((size_t) numSamples));

    for (int c = 0; c < numChannels; ++c)
        for (int n = 0; n < numSamples; ++n)
            s[(size_t) c][(size_t) n] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * periods * n / numSamples + c));

    return s;
}

/** y[n] = x[n - d], zero before the first sample. */
std::vector<float> delayed (const std::vector<float>& x, int d)
{
    // Samples shifted past the end are dropped, and a d at or beyond the length leaves all zeros
    // because the loop never runs.
    std::vector<float> y (x.size(), 0.0f);

    for (size_t n = (size_t) d; n < x.size(); ++n)
        y[n] = x[n - (size_t) d];

    return y;
}

/** The Hammerstein system evaluated directly from its definition. */
std::vector<double> hammersteinOf (const std::vector<float>& x)
{
    // Sums three branches in double. Branch p runs an FIR with its own taps over the input raised
    // to the power p.
    std::vector<double> y (x.size(), 0.0);

    for (size_t n = 0; n < x.size(); ++n)
    {
        // Reads the input k samples back; indices before the start read zero, as for a system
        // started from silence.
        auto at = [&] (int k) { return (int) n - k >= 0 ? (double) x[n - (size_t) k] : 0.0; };

        for (int k = 0; k < KQ_HAMMERSTEIN_G1_TAPS; ++k)  y[n] += kqHammersteinG1[k] * at (k);
        for (int k = 0; k < KQ_HAMMERSTEIN_G2_TAPS; ++k)  y[n] += kqHammersteinG2[k] * std::pow (at (k), 2);
        for (int k = 0; k < KQ_HAMMERSTEIN_G3_TAPS; ++k)  y[n] += kqHammersteinG3[k] * std::pow (at (k), 3);
    }

    return y;
}

// Supplies the suffix googletest appends to each instantiated test's name.
std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::lv2 ? "LV2" : "LADSPA";
}

// Found by argument-dependent lookup, so failure messages print the format by name instead of as
// raw bytes.
void PrintTo (Format format, std::ostream* os)
{
    *os << (format == Format::lv2 ? "LV2" : "LADSPA");
}

// Parameterised fixture; every TEST_P below runs once per format.
class ReferencePlugin : public testing::TestWithParam<Format> {};

} // namespace

//==============================================================================
TEST_P (ReferencePlugin, PassThroughCopiesEverySample)
{
    auto plugin = create (GetParam(), thru);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    const auto input = PluginHosting::noise (2, PluginHosting::blockSize, 1.0f, 1);
    // process returns numOut channels of the input's length, so whole-Signal equality checks the
    // channel count, the length and every bit.
    EXPECT_EQ (PluginHosting::process (*plugin, input, 1024), input);
}

TEST_P (ReferencePlugin, GainScalesByDecibels)
{
    auto plugin = create (GetParam(), gain);
    ASSERT_NE (plugin, nullptr);
    auto* parameter = PluginHosting::findParameter (*plugin, "Gain");
    ASSERT_NE (parameter, nullptr);

    const auto input = PluginHosting::noise (2, PluginHosting::blockSize, 0.5f, 2);

    // Untouched, the default of 0 dB must survive preparation: unity, bit for bit.
    EXPECT_EQ (PluginHosting::process (*plugin, input, 1024), input);

    // All values run on the same instance, so each step also checks that a new setting replaces
    // the previous one.
    for (const double dB : { -60.0, -20.0, -6.0, 0.0, 6.5, 24.0, 60.0 })
    {
        SCOPED_TRACE (dB);
        PluginHosting::setPlainValue (*parameter, dB, KQ_GAIN_MIN_DB, KQ_GAIN_MAX_DB);
        const auto output = PluginHosting::process (*plugin, input, 1024);
        // For example, -6 dB gives a factor of about 0.501 and 60 dB gives 1000.
        const auto factor = std::pow (10.0, dB / 20.0);

        for (size_t c = 0; c < 2; ++c)
            for (size_t n = 0; n < input[c].size(); n += 7)
                ASSERT_NEAR (output[c][n], factor * input[c][n], 2.0e-6 * factor * std::abs (input[c][n]) + 1.0e-30) << "channel " << c << " sample " << n;
    }
}

TEST_P (ReferencePlugin, DelayShiftsByExactlyDSamplesAcrossBlocks)
{
    // Both variants must delay the same way; whether they report latency is tested separately.
    for (const auto* reference : { &delay, &delayUnreported })
    {
        SCOPED_TRACE (reference->name);
        auto plugin = create (GetParam(), *reference);
        ASSERT_NE (plugin, nullptr);

        // Sub-blocks of 1000 samples, not a multiple of the delay, cross the ring buffer's wrap.
        const auto input = PluginHosting::noise (2, PluginHosting::blockSize, 1.0f, 3);
        const auto output = PluginHosting::process (*plugin, input, 1000);

        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ (output[c], delayed (input[c], KQ_DELAY_SAMPLES)) << "channel " << c;
    }
}

TEST_P (ReferencePlugin, DelayReportsItsLatencyOnlyWhereDeclared)
{
    auto reporting = create (GetParam(), delay);
    auto silent = create (GetParam(), delayUnreported);
    ASSERT_NE (reporting, nullptr);
    ASSERT_NE (silent, nullptr);

    const auto input = PluginHosting::noise (2, 4096, 1.0f, 4);
    // Both instances process once before their latency is read.
    PluginHosting::process (*reporting, input, 1024);
    PluginHosting::process (*silent, input, 1024);

    EXPECT_EQ (silent->getLatencySamples(), 0);

    if (GetParam() == Format::lv2)
    {
        EXPECT_EQ (reporting->getLatencySamples(), KQ_DELAY_SAMPLES);
    }
    else
    {
        // JUCE's LADSPA host never reports latency; the plug-in still publishes it on the
        // "latency" output control that LADSPA hosts conventionally read.
        auto* latency = PluginHosting::findParameter (*reporting, "latency");
        ASSERT_NE (latency, nullptr);
        // The control's text is parsed as an integer to compare with the sample count.
        EXPECT_EQ (latency->getCurrentValueAsText().getIntValue(), KQ_DELAY_SAMPLES);
        // Under LADSPA the unreported variant must have no latency control at all.
        EXPECT_EQ (PluginHosting::findParameter (*silent, "latency"), nullptr);
    }
}

TEST_P (ReferencePlugin, TanhDriveFollowsTheClosedForm)
{
    auto plugin = create (GetParam(), tanhDrive);
    ASSERT_NE (plugin, nullptr);
    auto* parameter = PluginHosting::findParameter (*plugin, "Drive");
    ASSERT_NE (parameter, nullptr);

    const auto input = sine (2, 4096, 1.5, 3.0);

    // setDrive false leaves the parameter untouched, so the first case checks that the default
    // survives preparation.
    struct Case { bool setDrive; double drive; };

    for (const auto c : { Case { false, KQ_DRIVE_DEFAULT }, Case { true, 0.5 }, Case { true, 3.75 } })
    {
        SCOPED_TRACE (c.drive);

        if (c.setDrive)
            PluginHosting::setPlainValue (*parameter, c.drive, KQ_DRIVE_MIN, KQ_DRIVE_MAX);

        const auto output = PluginHosting::process (*plugin, input, 1024);

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t n = 0; n < input[ch].size(); ++n)
                ASSERT_NEAR (output[ch][n], std::tanh (c.drive * input[ch][n]), 1.0e-6) << "channel " << ch << " sample " << n;
    }
}

TEST_P (ReferencePlugin, OversampledTanhIsTheDelayedClosedFormAtTheLatencyItReports)
{
    auto plugin = create (GetParam(), tanhDrive);
    ASSERT_NE (plugin, nullptr);
    auto* oversampling = PluginHosting::findParameter (*plugin, "Oversampling");
    ASSERT_NE (oversampling, nullptr);

    // A tone near 1 kHz: the harmonics of tanh (2 x) that the filters take away (above about
    // 21 kHz) lie more than 130 dB below it, so what comes out is tanh (2 x[n − d]).
    const int length = 8192;
    const auto input = sine (2, length, 1.0, 185.3);
    // latencies[k] is the expected delay at 2^k oversampling, for k from 0 to 3.
    const int latencies[] = { KQ_OVERSAMPLING_LATENCY_0, KQ_OVERSAMPLING_LATENCY_1, KQ_OVERSAMPLING_LATENCY_2,
                              KQ_OVERSAMPLING_LATENCY_3 };

    // Up and down again, on one instance: a new factor starts from its own silence.
    for (const int stages : { 1, 2, 3, 0, 3 })
    {
        // 1 << stages turns 3 stages into the label 8x.
        SCOPED_TRACE ("oversampling " + std::to_string (1 << stages) + "x");
        PluginHosting::setPlainValue (*oversampling, stages, KQ_OVERSAMPLING_MIN, KQ_OVERSAMPLING_MAX);
        const auto output = PluginHosting::process (*plugin, input, 1024);

        // LV2 reports it as the latency; JUCE's LADSPA host shows the output control.
        const int reported = GetParam() == Format::lv2 ? plugin->getLatencySamples()
                                                       : PluginHosting::findParameter (*plugin, "latency")->getCurrentValueAsText().getIntValue();
        EXPECT_EQ (reported, latencies[stages]);

        // Past the filters' start from silence: every sample where the closed form says.
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t n = 2048; n < (size_t) length; ++n)
                ASSERT_NEAR (output[ch][n], std::tanh (KQ_DRIVE_DEFAULT * input[ch][n - (size_t) reported]), 2.0e-6)
                    << "channel " << ch << " sample " << n;
    }
}

TEST_P (ReferencePlugin, HammersteinMatchesDirectEvaluationAcrossBlocks)
{
    // Sub-blocks of 3 samples are shorter than the longest branch, so each output depends
    // on inputs of earlier calls; the channels get different signals and keep apart.
    for (const int subBlock : { 3, 1024 })
    {
        SCOPED_TRACE (subBlock);
        // A fresh instance for each sub-block size, so the two runs share no state.
        auto plugin = create (GetParam(), hammerstein);
        ASSERT_NE (plugin, nullptr);

        const auto input = PluginHosting::noise (2, 3000, 1.0f, 5);
        const auto output = PluginHosting::process (*plugin, input, subBlock);

        for (size_t c = 0; c < 2; ++c)
        {
            // The expected output comes from this channel's input alone, so any leak between
            // channels shows up as a mismatch.
            const auto expected = hammersteinOf (input[c]);

            for (size_t n = 0; n < expected.size(); ++n)
                ASSERT_NEAR (output[c][n], expected[n], 1.0e-6) << "channel " << c << " sample " << n;
        }
    }
}

TEST_P (ReferencePlugin, HammersteinImpulseShowsTheBranchSum)
{
    // For x = a * delta, y[k] = a g1[k] + a^2 g2[k] + a^3 g3[k]: three amplitudes separate the orders.
    for (const double a : { 1.0, 0.5, -0.8 })
    {
        SCOPED_TRACE (a);
        auto plugin = create (GetParam(), hammerstein);
        ASSERT_NE (plugin, nullptr);

        // One call of 16 samples with the impulse at sample 0 in both channels.
        Signal input (2, std::vector<float> (16, 0.0f));
        input[0][0] = input[1][0] = (float) a;
        const auto output = PluginHosting::process (*plugin, input, 16);

        for (int k = 0; k < 16; ++k)
        {
            // Taps past a branch's length contribute zero. With a = 0.5, the second-order term is
            // 0.25 g2[k] and the third-order term is 0.125 g3[k].
            const auto expected = (k < KQ_HAMMERSTEIN_G1_TAPS ? a * kqHammersteinG1[k] : 0.0)
                                + (k < KQ_HAMMERSTEIN_G2_TAPS ? a * a * kqHammersteinG2[k] : 0.0)
                                + (k < KQ_HAMMERSTEIN_G3_TAPS ? a * a * a * kqHammersteinG3[k] : 0.0);
            EXPECT_NEAR (output[0][(size_t) k], expected, 1.0e-7) << "tap " << k;
            EXPECT_NEAR (output[1][(size_t) k], expected, 1.0e-7) << "tap " << k;
        }
    }
}

TEST_P (ReferencePlugin, MonoGainHasOneInputAndOneOutput)
{
    auto plugin = create (GetParam(), monoGain);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 1);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);

    juce::PluginDescription description;
    // Checks the description the instance fills in as well as its live channel counts.
    plugin->fillInPluginDescription (description);
    EXPECT_EQ (description.numInputChannels, 1);
    EXPECT_EQ (description.numOutputChannels, 1);

    auto* parameter = PluginHosting::findParameter (*plugin, "Gain");
    ASSERT_NE (parameter, nullptr);
    PluginHosting::setPlainValue (*parameter, -6.0, KQ_GAIN_MIN_DB, KQ_GAIN_MAX_DB);

    const auto input = PluginHosting::noise (1, 4096, 1.0f, 6);
    const auto output = PluginHosting::process (*plugin, input, 1024);
    ASSERT_EQ (output.size(), 1u);

    for (size_t n = 0; n < input[0].size(); ++n)
        ASSERT_NEAR (output[0][n], std::pow (10.0, -6.0 / 20.0) * input[0][n], 2.0e-6 * std::abs (input[0][n]) + 1.0e-30);
}

TEST_P (ReferencePlugin, PolynomialFollowsItsCoefficients)
{
    auto plugin = create (GetParam(), polynomial);
    ASSERT_NE (plugin, nullptr);
    // The prefix search picks out each coefficient by its parameter name.
    auto* a2 = PluginHosting::findParameter (*plugin, "a2");
    auto* a3 = PluginHosting::findParameter (*plugin, "a3");
    ASSERT_NE (a2, nullptr);
    ASSERT_NE (a3, nullptr);

    const auto input = sine (2, 4096, 0.9, 5.0);

    // Untouched, both coefficients stay 0 through preparation: a pass-through.
    EXPECT_EQ (PluginHosting::process (*plugin, input, 1024), input);

    struct Case { double a2, a3; };

    // Each case sets both coefficients, so no value carries over from the case before.
    for (const auto c : { Case { 0.0, 0.1 }, Case { 0.25, 0.0 }, Case { -0.5, 0.75 }, Case { 1.0, -1.0 } })
    {
        SCOPED_TRACE (juce::String (c.a2) + ", " + juce::String (c.a3));
        PluginHosting::setPlainValue (*a2, c.a2, KQ_POLY_COEFF_MIN, KQ_POLY_COEFF_MAX);
        PluginHosting::setPlainValue (*a3, c.a3, KQ_POLY_COEFF_MIN, KQ_POLY_COEFF_MAX);
        const auto output = PluginHosting::process (*plugin, input, 1024);

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t n = 0; n < input[ch].size(); ++n)
            {
                const double x = input[ch][n];
                // With a2 = 1 and a3 = -1, x = 0.9 gives 0.9 + 0.81 - 0.729 = 0.981.
                ASSERT_NEAR (output[ch][n], x + c.a2 * x * x + c.a3 * x * x * x, 2.0e-6) << "channel " << ch << " sample " << n;
            }
    }
}

TEST_P (ReferencePlugin, AllocatingAndBlockCostPassTheSignalUnchanged)
{
    // What they do besides (allocate, spend time) is checked where it is measured.
    for (const auto* reference : { &allocating, &blockCost })
    {
        SCOPED_TRACE (reference->name);
        auto plugin = create (GetParam(), *reference);
        ASSERT_NE (plugin, nullptr);
        const auto input = PluginHosting::noise (2, PluginHosting::blockSize, 1.0f, 11);
        // Sub-blocks of 1000 end with a short final call of 384 samples.
        EXPECT_EQ (PluginHosting::process (*plugin, input, 1000), input);
    }
}

// Runs each TEST_P twice, named LV2 and LADSPA through formatName.
INSTANTIATE_TEST_SUITE_P (Formats, ReferencePlugin, testing::Values (Format::lv2, Format::ladspa), formatName);

//==============================================================================
TEST (ReferencePluginDiscovery, LadspaLibraryListsAllPluginsInOrder)
{
    juce::LADSPAPluginFormat format;
    const auto types = PluginHosting::findTypes (format, KLANQUIST_REFERENCE_LADSPA_FILE);

    const Reference* expected[] = { &thru, &gain, &delay, &delayUnreported, &tanhDrive, &hammerstein, &monoGain,
                                    &polynomial, &allocating, &blockCost };
    // The count must match exactly, so an extra or missing plug-in fails before the per-index
    // checks.
    ASSERT_EQ (types.size(), (int) std::size (expected));

    for (int i = 0; i < types.size(); ++i)
    {
        EXPECT_EQ (types[i]->name, expected[i]->name);
        EXPECT_EQ (types[i]->uniqueId, i);  // JUCE's LADSPA host identifies plug-ins by index
        EXPECT_FALSE (types[i]->isInstrument);
    }

    // A recursive search of the folder must find just the one library file.
    EXPECT_EQ (format.searchPathsForPlugins (juce::FileSearchPath (KLANQUIST_REFERENCE_LADSPA_DIR), true, false),
               juce::StringArray (KLANQUIST_REFERENCE_LADSPA_FILE));
}

TEST (ReferencePluginDiscovery, Lv2BundleHoldsTheReferencesAndNoFaultyPlugin)
{
    // Reuses the shared format, whose world has already loaded this folder; searching again
    // returns the URIs it holds.
    auto& format = PluginHosting::getLv2Format();
    const auto found = format.searchPathsForPlugins (juce::FileSearchPath (KLANQUIST_REFERENCE_LV2_DIR), true, false);

    for (const auto* reference : { &thru, &gain, &delay, &delayUnreported, &tanhDrive, &hammerstein, &monoGain,
                                   &polynomial, &allocating, &blockCost })
    {
        EXPECT_TRUE (found.contains (reference->uri)) << reference->uri;

        const auto types = PluginHosting::findTypes (format, reference->uri);
        ASSERT_EQ (types.size(), 1) << reference->uri;
        EXPECT_EQ (types[0]->name, reference->name);
        EXPECT_EQ (types[0]->manufacturerName, "Klanquist");
        EXPECT_FALSE (types[0]->isInstrument);
        // Mono Gain is the one reference with a single input and output.
        const auto channels = reference == &monoGain ? 1 : 2;
        EXPECT_EQ (types[0]->numInputChannels, channels);
        EXPECT_EQ (types[0]->numOutputChannels, channels);
    }

    EXPECT_FALSE (found.contains (KQ_URI_FAULTY_CRASH));
    EXPECT_FALSE (found.contains (KQ_URI_FAULTY_HANG));
}

//==============================================================================
namespace
{
    // Follows the same EXPECT-then-return pattern as create, for the single VST3 bundle.
    std::unique_ptr<juce::AudioPluginInstance> createVst3GainDelay()
    {
        juce::String error;
        auto instance = PluginHosting::createVst3 (KLANQUIST_REFERENCE_VST3_BUNDLE, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }
}

TEST (ReferenceVst3GainDelay, DescribesItselfAsAStereoEffect)
{
    juce::VST3PluginFormat format;
    const auto types = PluginHosting::findTypes (format, KLANQUIST_REFERENCE_VST3_BUNDLE);
    // The bundle must describe exactly one plug-in.
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "Klanquist Reference Gain Delay");
    EXPECT_EQ (types[0]->pluginFormatName, "VST3");
    EXPECT_FALSE (types[0]->isInstrument);
    EXPECT_EQ (types[0]->numInputChannels, 2);
    EXPECT_EQ (types[0]->numOutputChannels, 2);
}

TEST (ReferenceVst3GainDelay, ReportsDAndDelaysScaledInputByD)
{
    auto plugin = createVst3GainDelay();
    ASSERT_NE (plugin, nullptr);
    // Latency is read right after preparation, before any processing.
    EXPECT_EQ (plugin->getLatencySamples(), KQ_DELAY_SAMPLES);

    auto* parameter = PluginHosting::findParameter (*plugin, "Gain");
    ASSERT_NE (parameter, nullptr);

    const auto input = PluginHosting::noise (2, PluginHosting::blockSize, 0.5f, 7);
    // At the default gain the output is the input delayed, bit for bit.
    const auto unity = PluginHosting::process (*plugin, input, 1000);

    for (size_t c = 0; c < 2; ++c)
        EXPECT_EQ (unity[c], delayed (input[c], KQ_DELAY_SAMPLES)) << "channel " << c;

    for (const double dB : { -40.0, -6.0, 12.0 })
    {
        SCOPED_TRACE (dB);
        // Each gain run is reset and prepared again, so its output can be compared with delayed
        // (input) from sample 0.
        plugin->reset();
        plugin->prepareToPlay (PluginHosting::sampleRate, PluginHosting::blockSize);
        PluginHosting::setPlainValue (*parameter, dB, KQ_GAIN_MIN_DB, KQ_GAIN_MAX_DB);

        const auto output = PluginHosting::process (*plugin, input, 1024);
        const auto factor = std::pow (10.0, dB / 20.0);

        for (size_t c = 0; c < 2; ++c)
        {
            const auto expected = delayed (input[c], KQ_DELAY_SAMPLES);

            for (size_t n = 0; n < expected.size(); ++n)
                ASSERT_NEAR (output[c][n], factor * expected[n], 2.0e-6 * factor * std::abs (expected[n]) + 1.0e-30) << "channel " << c << " sample " << n;
        }
    }

    // The latency must still match after the repeated preparations.
    EXPECT_EQ (plugin->getLatencySamples(), KQ_DELAY_SAMPLES);
}

TEST (ReferenceVst3GainDelay, ProcessesInDoublePrecision)
{
    auto plugin = createVst3GainDelay();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->supportsDoublePrecisionProcessing());

    // Released and prepared again around the precision change, so preparation sees double
    // precision.
    plugin->releaseResources();
    plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    plugin->prepareToPlay (PluginHosting::sampleRate, PluginHosting::blockSize);

    // Values no float can hold show that the samples travel as doubles.
    juce::AudioBuffer<double> buffer (2, 1024);
    juce::MidiBuffer midi;

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 1024; ++n)
            buffer.setSample (c, n, 0.1 + 1.0e-12 * n + 0.25 * c);

    // Copied before processing because processBlock overwrites the buffer in place.
    const auto input = buffer;
    plugin->processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 1024; ++n)
            ASSERT_EQ (buffer.getSample (c, n), n < KQ_DELAY_SAMPLES ? 0.0 : input.getSample (c, n - KQ_DELAY_SAMPLES)) << "channel " << c << " sample " << n;
}

TEST (ReferenceVst3GainDelay, RunsAsAMonoEffect)
{
    auto plugin = createVst3GainDelay();
    ASSERT_NE (plugin, nullptr);

    // The layout changes while resources are released, and the instance is then prepared again at
    // the test rate and block size.
    plugin->releaseResources();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (plugin->setBusesLayout (mono));
    plugin->prepareToPlay (PluginHosting::sampleRate, PluginHosting::blockSize);

    EXPECT_EQ (plugin->getTotalNumInputChannels(), 1);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);

    const auto input = PluginHosting::noise (1, 4096, 1.0f, 8);
    const auto output = PluginHosting::process (*plugin, input, 1024);
    ASSERT_EQ (output.size(), 1u);
    // At the untouched default gain, the mono channel is just delayed.
    EXPECT_EQ (output[0], delayed (input[0], KQ_DELAY_SAMPLES));
}

TEST (ReferenceVst3GainDelay, StateCarriesTheGainToANewInstance)
{
    auto original = createVst3GainDelay();
    auto restored = createVst3GainDelay();
    ASSERT_NE (original, nullptr);
    ASSERT_NE (restored, nullptr);

    auto* parameter = PluginHosting::findParameter (*original, "Gain");
    ASSERT_NE (parameter, nullptr);
    PluginHosting::setPlainValue (*parameter, -12.0, KQ_GAIN_MIN_DB, KQ_GAIN_MAX_DB);

    // The value reaches the plug-in's processor with the next processing call.
    PluginHosting::process (*original, PluginHosting::noise (2, 256, 1.0f, 9), 256);

    juce::MemoryBlock state;
    // restored never has its parameter set, so a matching gain can come only from this state
    // block.
    original->getStateInformation (state);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    const auto input = PluginHosting::noise (2, 4096, 1.0f, 10);
    const auto output = PluginHosting::process (*restored, input, 1024);
    // -12 dB is a factor of about 0.251.
    const auto factor = std::pow (10.0, -12.0 / 20.0);

    for (size_t c = 0; c < 2; ++c)
    {
        const auto expected = delayed (input[c], KQ_DELAY_SAMPLES);

        for (size_t n = 0; n < expected.size(); ++n)
            ASSERT_NEAR (output[c][n], factor * expected[n], 2.0e-6 * factor * std::abs (expected[n]) + 1.0e-30) << "channel " << c << " sample " << n;
    }
}
