/*
 * Holds the stepped-frequency sine's table and the results measured at each step. rebuild() fills
 * the table through SteppedFrequencyTable and pads every result array to its length. While
 * running, the engine calls settleOneBlock() once per block, and when it returns true,
 * recordAndAdvance() with that block's measures. Both calls share index and settleCounter.
 */
#include "engine/SteppedFrequencySweep.h"
#include "engine/SteppedFrequencyTable.h"

#include <cmath>

SteppedFrequencySweep::SteppedFrequencySweep (float rate, int size) noexcept
    : sampleRate (rate), blockSize (size)
{
}

void SteppedFrequencySweep::rebuild()
{
    SteppedFrequencyTable::build (frequencies, sampleRate, blockSize);

    // Each result array gets exactly one slot per frequency, so recordAndAdvance() overwrites in
    // place rather than appending.
    for (auto* results : { &thd, &gainLeft, &gainRight, &aliasing, &aliasingFloor })
    {
        results->clearQuick();
        results->insertMultiple (0, notMeasuredDb, frequencies.size());
    }

    settleCounter = 0;
}

int SteppedFrequencySweep::getCurrentPeriods() const noexcept
{
    const float f = juce::isPositiveAndBelow (index, frequencies.size()) ? frequencies.getUnchecked (index) : 0.0f;
    return SteppedFrequencyTable::periodsForFrequency (f, sampleRate, blockSize);
}

bool SteppedFrequencySweep::settleOneBlock() noexcept
{
    // Pre-increment: with 10 settle blocks at 44.1 kHz the tenth call is the first to return true,
    // and it keeps returning true until recordAndAdvance() or rebuild() resets the counter.
    return ++settleCounter >= SteppedFrequencyTable::settleBlocks (sampleRate);
}

void SteppedFrequencySweep::recordAndAdvance (const StepResult& result)
{
    const auto store = [this] (juce::Array<float>& results, float value)
    {
        if (index < results.size())
            results.setUnchecked (index, value);
        else
            results.add (value);
    };

    store (thd, result.thdDb);
    store (gainLeft, result.gainLeftDb);
    store (gainRight, result.gainRightDb);
    store (aliasing, result.aliasingDb);
    store (aliasingFloor, result.aliasingFloorDb);

    // The wrap uses thd's size, which rebuild() makes equal to the table's.
    if (++index >= thd.size())
        index = 0;

    settleCounter = 0;
}

bool SteppedFrequencySweep::isAliasingFigure (float value) noexcept
{
    return std::isfinite (value) && value != notMeasuredDb && value != noAliasDb && value != noToneDb;
}
