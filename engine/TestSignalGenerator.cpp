/*
 * Writes the engine's test signals. The impulse, noise, sine and two-tone fill the first channels
 * of one block; the tones go through writeSamples(), which evaluates one value per sample and
 * copies channel 0 to the others. The sample functions take a time supplied by the engine, so
 * sweeps and bursts keep their phase across blocks.
 */
#include "engine/TestSignalGenerator.h"
#include "analysis/HammersteinSweep.h"

void TestSignalGenerator::writeImpulse (juce::AudioBuffer<double>& buffer, int numChannels, double height) noexcept
{
    // Only sample 0 is written; the rest of the block stays as the caller cleared it.
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.setSample (ch, 0, height);
}

void TestSignalGenerator::writeNoise (juce::AudioBuffer<double>& buffer, int numChannels, juce::Random& random) noexcept
{
    const int n = buffer.getNumSamples();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);

        for (int i = 0; i < n; ++i)
            x[i] = 2.0 * random.nextDouble() - 1.0;
    }
}

double TestSignalGenerator::sineSample (int periods, int n, double inverseBlockSize) noexcept
{
    return std::sin ((double) periods * twoPi * (double) n * inverseBlockSize);
}

void TestSignalGenerator::writeSine (juce::AudioBuffer<double>& buffer, int numChannels, int periods, double amplitude) noexcept
{
    if (numChannels <= 0)
        return;

    const double inverseN = 1.0 / buffer.getNumSamples();

    writeSamples (buffer, numChannels, [=] (int n) { return amplitude * sineSample (periods, n, inverseN); });
}

void TestSignalGenerator::writeTwoTone (juce::AudioBuffer<double>& buffer, int numChannels, int periodsLow, int periodsHigh,
                                        double amplitude) noexcept
{
    if (numChannels <= 0)
        return;

    const double inverseN = 1.0 / buffer.getNumSamples();

    writeSamples (buffer, numChannels, [=] (int n)
    {
        return amplitude * (sineSample (periodsLow, n, inverseN) + smpteHighToneRatio * sineSample (periodsHigh, n, inverseN));
    });
}

int TestSignalGenerator::wholePeriodsPerBlock (double frequency, float sampleRate, int blockSize) noexcept
{
    // Example: 1000 Hz at 48 kHz with N = 4096 gives 85.33, truncated to 85 periods.
    return (int) ((1.0 / sampleRate) * frequency / (1.0 / blockSize));
}

double TestSignalGenerator::longSweepPhase (double t, double T, double f1, double f2, bool logarithmic) noexcept
{
    if (logarithmic)
    {
        // Exponential sweep: φ(t) = 2π f1 T / ln(f2/f1) · (e^(t ln(f2/f1)/T) − 1), whose frequency
        // runs from f1 at 0 to f2 at T by a constant ratio per unit time; the logarithm needs f1
        // and f2 of the same sign and nonzero.
        const double logRatio = std::log (f2 / f1);
        return f1 * twoPi * T / logRatio * (std::exp (t * logRatio / T) - 1.0);
    }

    // φ(t) = 2π (f1 t + (f2 − f1) t² / 2T): the frequency φ'/2π runs from f1 at 0 to f2 at T.
    return ((f2 - f1) * (t / T) + 2.0 * f1) * juce::MathConstants<double>::pi * t;
}

double TestSignalGenerator::hammersteinSample (double t, double T, double f1, double f2) noexcept
{
    return analysis::HammersteinSweep::unitSample (t, T, f1, f2);
}
