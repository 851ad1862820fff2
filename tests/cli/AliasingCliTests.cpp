// The measurer's aliasing analysis on reference plug-ins whose output is known exactly: the
// tanh drive's odd harmonics from its Fourier series (computed here), folded where they pass
// Nyquist; a pass-through folds nothing at any rate; tones that cannot be played are refused.
#include "tests/cli/MeasureRun.h"
#include "tests/support/TanhSeries.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include <ReferencePluginPaths.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr int blockSize = 16384;

    juce::StringArray aliasingOf (const char* uri, const juce::StringArray& more)
    {
        juce::StringArray arguments { "--plugin", uri, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR, "--analysis", "aliasing" };
        arguments.addArray (more);
        return arguments;
    }
}

TEST (MeasureCliAliasing, TanhFoldsItsOddHarmonicsAsTheFourierSeriesSays)
{
    struct Case { double drive, toneHz; };
    const double sampleRate = 44100.0;

    for (const auto c : { Case { 2.0, 8000.0 }, Case { 1.0, 5000.0 }, Case { 3.0, 1500.0 } })
    {
        const auto run = MeasureRun::run (aliasingOf (KQ_URI_TANH, { "--frequency", juce::String (c.toneHz),
                                                                     "--param", "drive=" + juce::String (c.drive) }));
        ASSERT_EQ (run.exitCode, 0) << run.output;

        // The odd count of periods nearest the tone asked for.
        const double periods = c.toneHz * blockSize / sampleRate;
        const int odd = 2 * (int) std::floor ((periods - 1.0) / 2.0 + 0.5) + 1;
        EXPECT_NEAR ((double) run.summary["toneHz"], odd * sampleRate / blockSize, 1.0e-9) << c.toneHz;

        // Harmonics 2 … 99 that pass Nyquist, held against the float floor 160 dB down
        // (with 10 dB to spare), summed against the fundamental.
        const auto b = TanhSeries::sineCoefficients (c.drive, 1.0, 99, 16384);
        double folded = 0.0;

        for (int n = 2; n <= 99; ++n)
        {
            const double ratio = b[(size_t) n] * b[(size_t) n] / (b[1] * b[1]);

            if ((long long) n * odd >= blockSize / 2 && 10.0 * std::log10 (ratio + 1.0e-300) >= -150.0)
                folded += ratio;
        }

        ASSERT_TRUE (run.summary["aliasingDb"].isDouble()) << run.output;
        EXPECT_NEAR ((double) run.summary["aliasingDb"], 10.0 * std::log10 (folded), 0.1) << "drive " << c.drive << " at " << c.toneHz;

        // The strongest alias is the lowest folded odd harmonic, where the series puts it.
        const auto* aliases = run.summary["aliases"].getArray();
        ASSERT_TRUE (aliases != nullptr && ! aliases->isEmpty());
        const auto& strongest = aliases->getReference (0);
        const int order = (int) strongest["order"];
        EXPECT_EQ (order % 2, 1);
        EXPECT_NEAR ((double) strongest["levelDb"], 20.0 * std::log10 (std::abs (b[(size_t) order] / b[1])), 0.1);
        const double source = order * odd * sampleRate / blockSize;
        EXPECT_NEAR ((double) strongest["sourceHz"], source, 1.0e-6);
        EXPECT_NEAR ((double) strongest["foldedHz"], std::abs (source - sampleRate * std::round (source / sampleRate)), 1.0e-6);
    }
}

TEST (MeasureCliAliasing, PassThroughFoldsNothingAtEveryRate)
{
    for (const char* rate : { "44100", "48000", "96000" })
    {
        const auto run = MeasureRun::run (aliasingOf (KQ_URI_THRU, { "--sample-rate", rate, "--frequency", "8000" }));
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.summary["aliasingDb"].isVoid() || run.summary["aliasingDb"].isUndefined()) << rate << ": " << run.output;
        EXPECT_EQ (run.summary["aliasingDbReason"].toString(), "no alias stands 10 dB above the noise floor") << rate;
        EXPECT_EQ (run.summary["aliases"].getArray()->size(), 0) << rate;
    }
}

TEST (MeasureCliAliasing, ToneAtOrAboveNyquistIsRefused)
{
    for (const char* frequency : { "22050", "30000" })
    {
        const auto run = MeasureRun::runPlain (aliasingOf (KQ_URI_THRU, { "--frequency", frequency }));
        EXPECT_EQ (run.exitCode, 2) << frequency << ": " << run.output;
        EXPECT_TRUE (run.output.contains ("half the sample rate")) << run.output;
    }
}
