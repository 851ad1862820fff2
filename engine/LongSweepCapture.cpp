/*
 * Generates a long sine sweep sample by sample, from a clock the caller keeps across blocks. The
 * processed output is written into a PeriodCapture of two buffer pairs, whose completion callback
 * publishes the finished pair's pointers and raises the ready flag.
 */
#include "engine/LongSweepCapture.h"
#include "engine/TestSignalGenerator.h"

#include <cmath>

LongSweepCapture::LongSweepCapture (float sampleRate)
    : duration (262144.0 / sampleRate)
{
    buffers.allocate ((int) (sampleRate * duration));
}

void LongSweepCapture::reset() noexcept
{
    buffers.writeIndex = 0;
    ready = false;
    buffers.clear();
}

void LongSweepCapture::generate (juce::AudioBuffer<double>& buffer, int numChannels, double amplitude, int& clockSamples,
                                 double& clockSeconds, double sampleDuration) const noexcept
{
    // The settings are read once per block, so a change takes effect from the next block.
    const double T = duration;
    const double f1 = startFrequency.load();
    const double f2 = endFrequency.load();
    const bool isLogarithmic = logarithmic.load() == 1;
    const int period = buffers.getPeriod();

    int k = clockSamples;
    double t = clockSeconds;

    TestSignalGenerator::writeSamples (buffer, numChannels, [&] (int)
    {
        const double value = amplitude * std::sin (TestSignalGenerator::longSweepPhase (t, T, f1, f2, isLogarithmic));

        ++k;
        // Time is recomputed from the sample count rather than accumulated, so rounding errors
        // never build up over the sweep.
        t = k * sampleDuration;

        // The period must equal the capture length, or each capture would be rotated by one
        // sample against the last: (int) (fs · T) falls one short of T / dt here.
        if (t > T || k >= period)
        {
            t = 0.0;
            k = 0;
        }

        return value;
    });

    clockSamples = k;
    clockSeconds = t;
}

int LongSweepCapture::capture (const double* left, const double* right, int numSamples, int generatorPosition,
                               int latency) noexcept
{
    return buffers.write (left, right, numSamples, generatorPosition, latency, true, [this] (double* l, double* r)
    {
        publishedLeft = l;
        publishedRight = r;
        ready = true;
    });
}
