// Aliasing per step of the stepped-frequency sine: the engine's figure against the closed form
// of a cubic's third harmonic, the worst channel standing for the path, the markers of steps
// without a figure, and the table's steps against the folding of harmonics onto taken bins.

#include "tests/engine/EngineTestSupport.h"

#include "analysis/AliasingMeasure.h"
#include "engine/SteppedFrequencyTable.h"

#include <limits>
#include <set>

namespace
{
    /** y = x + c·x³ with its own c on each of two channels. */
    class TwoCubicsProcessor : public TestProcessor
    {
    public:
        TwoCubicsProcessor (double leftCubic, double rightCubic)
            : TestProcessor (2, 2, true), c { leftCubic, rightCubic } {}

        void processFrame (double* frame, int numChannels) override
        {
            for (int ch = 0; ch < juce::jmin (numChannels, 2); ++ch)
                frame[ch] += c[ch] * frame[ch] * frame[ch] * frame[ch];
        }

        const double c[2];
    };

    /** y = 0. */
    class SilentProcessor : public TestProcessor
    {
    public:
        SilentProcessor() : TestProcessor (2, 2, true) {}
        void processFrame (double* frame, int numChannels) override
        {
            for (int ch = 0; ch < numChannels; ++ch)
                frame[ch] = 0.0;
        }
    };

    /** Where a component at bin k of an N-point block is seen, 0 … N/2. */
    long long fold (long long k, long long n)
    {
        const long long r = k % n;
        return r > n / 2 ? n - r : r;
    }
}

TEST (SteppedAliasing, CubicFoldsItsThirdHarmonicAboveASixthOfTheRateAndTheWorseChannelCounts)
{
    // A sine of amplitude 1 through y = x + c·x³: fundamental 1 + 3c/4, third harmonic c/4 at
    // 3·f0, which folds to fs − 3·f0 once f0 passes fs/6; nothing else is made.
    const double cLeft = 0.1, cRight = 0.3;
    TwoCubicsProcessor processor (cLeft, cRight);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 4);
    engine->harmonicAmplitude = 1.0;

    const int steps = engine->sweepFrequencies.size();
    const int settle = SteppedFrequencyTable::settleBlocks (44100.0f);
    ASSERT_TRUE (runBlocks (*engine, processor, steps * settle));
    ASSERT_EQ (engine->sweepAliasing.size(), steps);

    const auto ratioDb = [] (double c) { return toDb ((c / 4.0) / (1.0 + 0.75 * c)); };
    int folded = 0, clean = 0;

    for (int i = 0; i < steps; ++i)
    {
        const int bin = SteppedFrequencyTable::periodsForFrequency (engine->sweepFrequencies[i], 44100.0f, 16384);
        SCOPED_TRACE (engine->sweepFrequencies[i]);

        if (3 * bin >= 16384 / 2)
        {
            // The worse channel is the path's.
            EXPECT_NEAR (engine->sweepAliasing[i], ratioDb (cRight), 0.01);
            ++folded;
        }
        else
        {
            EXPECT_EQ (engine->sweepAliasing[i], SteppedFrequencySweep::noAliasDb);
            EXPECT_FALSE (SteppedFrequencySweep::isAliasingFigure (engine->sweepAliasing[i]));
            ++clean;
        }

        // A double-precision path holds no floor above the float resolution the measure keeps.
        EXPECT_NEAR (engine->sweepAliasingFloor[i], analysis::AliasingMeasure::resolutionFloorDb, 1.0e-3);
    }

    EXPECT_GT (folded, 0);
    EXPECT_GT (clean, 0);
}

TEST (SteppedAliasing, StepsWithoutAFigureCarryTheirMarkers)
{
    SilentProcessor processor;
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 4);

    const int settle = SteppedFrequencyTable::settleBlocks (44100.0f);
    ASSERT_TRUE (runBlocks (*engine, processor, 2 * settle));

    // Nothing came through at the two steps measured; the rest are not measured yet.
    EXPECT_EQ (engine->sweepAliasing[0], SteppedFrequencySweep::noToneDb);
    EXPECT_EQ (engine->sweepAliasing[1], SteppedFrequencySweep::noToneDb);
    EXPECT_EQ (engine->sweepAliasingFloor[0], SteppedFrequencySweep::notMeasuredDb);
    EXPECT_EQ (engine->sweepAliasing[2], SteppedFrequencySweep::notMeasuredDb);

    for (const float marker : { SteppedFrequencySweep::noToneDb, SteppedFrequencySweep::noAliasDb,
                                SteppedFrequencySweep::notMeasuredDb, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_FALSE (SteppedFrequencySweep::isAliasingFigure (marker)) << marker;

    // The faintest alias that counts lies 150 dB below the fundamental, far above any marker.
    EXPECT_TRUE (SteppedFrequencySweep::isAliasingFigure ((float) (analysis::AliasingMeasure::resolutionFloorDb
                                                                  + analysis::AliasingMeasure::marginDb)));
}

TEST (SteppedAliasing, NoFoldedOrderOfTheTableLandsOnTheToneItsHarmonicsOrDc)
{
    // Even bins lose the promise of odd ones; the table's steps keep it up to the measure's
    // highest order but for shared bins of folded orders at one step.
    for (const int n : { 16384, 32768, 65536 })
    {
        juce::Array<float> table;
        SteppedFrequencyTable::build (table, 44100.0f, n);
        std::set<int> stepsWithSharedAliases;

        for (const float f : table)
        {
            const long long bin = SteppedFrequencyTable::periodsForFrequency (f, 44100.0f, n);
            std::set<long long> harmonicBins { 0, bin }, aliasBins;

            for (long long order = 2; order * bin < n / 2; ++order)
                harmonicBins.insert (order * bin);

            for (long long order = 2; order <= analysis::AliasingMeasure::maxOrder; ++order)
            {
                if (order * bin < n / 2)
                    continue;

                const auto landing = fold (order * bin, n);
                EXPECT_EQ (harmonicBins.count (landing), 0u) << "order " << order << " of bin " << bin << " at N = " << n;

                if (! aliasBins.insert (landing).second)
                    stepsWithSharedAliases.insert ((int) bin);
            }
        }

        EXPECT_EQ (stepsWithSharedAliases, (n == 16384 ? std::set<int> { 384 } : std::set<int> {})) << n;
    }
}
