/*
 * Generates a periodic sweep test signal and captures the processed result into buffers sized to
 * one sweep. generate advances a shared sample clock and flips publishToggle at each period wrap.
 * capture hands that toggle to the buffers, and its callback records the left and right arrays
 * they hand back. Changing the sweep clears the published pointers before reallocating.
 */
#include "engine/HammersteinCapture.h"
#include "engine/TestSignalGenerator.h"

HammersteinCapture::HammersteinCapture (float rate) noexcept
    : sampleRate (rate)
{
}

void HammersteinCapture::setSweep (double durationSeconds, double start, double end)
{
    publishing = true;
    publishedLeft = nullptr;
    publishedRight = nullptr;
    publishing = false;

    duration = durationSeconds;
    startFrequency = start;
    endFrequency = end;

    // Whole samples of one sweep: for example, 48000 Hz × 2 s gives 96000.
    buffers.allocate ((int) (sampleRate * duration));
}

void HammersteinCapture::restart() noexcept
{
    buffers.restart();
    publishedLeft = nullptr;
    publishedRight = nullptr;
    publishToggle = true;
}

void HammersteinCapture::generate (juce::AudioBuffer<double>& buffer, int numChannels, double amplitude, int& clockSamples,
                                   double sampleDuration) noexcept
{
    const double T = duration;
    const double f1 = startFrequency;
    const double f2 = endFrequency;
    const int period = getLength();

    int k = clockSamples;

    TestSignalGenerator::writeSamples (buffer, numChannels, [&] (int)
    {
        const double value = amplitude * TestSignalGenerator::hammersteinSample (k * sampleDuration, T, f1, f2);

        // Wrapping restarts the sweep at time 0 in each period.
        if (++k >= period)
        {
            k = 0;
            publishToggle = ! publishToggle;
        }

        return value;
    });

    clockSamples = k;
}

int HammersteinCapture::capture (const double* left, const double* right, int numSamples, int generatorPosition,
                                 int latency) noexcept
{
    return buffers.write (left, right, numSamples, generatorPosition, latency, publishToggle, [this] (double* l, double* r)
    {
        publishing = true;
        publishedLeft = l;
        publishedRight = r;
        publishing = false;
    });
}
