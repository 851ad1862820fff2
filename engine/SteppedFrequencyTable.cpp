#include "engine/SteppedFrequencyTable.h"

void SteppedFrequencyTable::build (juce::Array<float>& frequencies, float sampleRate, int blockSize)
{
    frequencies.clearQuick();

    int bin = 2;

    for (;;)
    {
        // The product in float, the division in double: the table entries must equal what
        // the generator turns back into periods with periodsForFrequency().
        const auto f = (float) ((double) ((float) bin * sampleRate) / (double) blockSize);

        if (! (sampleRate * 0.5f > f))
            break;

        frequencies.add (f);
        bin = bin <= 9 ? bin + 1 : (int) (bin * 1.101);
    }
}

int SteppedFrequencyTable::settleBlocks (float sampleRate) noexcept
{
    return juce::jmax (10, (int) (sampleRate / 44100.0f) * 10);
}

int SteppedFrequencyTable::periodsForFrequency (float frequency, float sampleRate, int blockSize) noexcept
{
    return (int) (frequency * (float) blockSize / sampleRate);
}
