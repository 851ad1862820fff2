#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

/**
    The stepped-frequency sine's state: the table of frequencies (SteppedFrequencyTable), the
    one playing, how many blocks it has settled, and the THD and gains measured at each.

    Plain state without a thread or a lock: the engine holds its result lock around whatever
    a reader may look at meanwhile (the rebuild, the recording of a step, the restart). Only
    rebuild() allocates.
*/
class SteppedFrequencySweep
{
public:
    /** The value of a result whose frequency has not been measured yet. */
    static constexpr float notMeasuredDb = -500.0f;

    /** An empty table for this rate and block size; rebuild() fills it. */
    SteppedFrequencySweep (float sampleRate, int blockSize) noexcept;

    //==============================================================================
    /** Rebuilds the table, marks every result notMeasuredDb and starts the settling anew.
        Allocates: call it while the engine is stopped. */
    void rebuild();

    /** Back to the first frequency; the results measured so far stay. */
    void restart() noexcept                 { index = 0; }

    /** The whole periods per block (= FFT bin) of the frequency playing; 0 once the index
        lies past the end of the table. */
    int getCurrentPeriods() const noexcept;

    /** Counts one more block played at the current frequency; true when that was the last
        of its settling blocks, so that this block is the one to measure. */
    bool settleOneBlock() noexcept;

    /** Stores the measures of the current frequency (appended where a result array is
        shorter than the index), moves on to the next frequency, wrapping to the first after
        the last, and starts its settling. */
    void recordAndAdvance (float thdDb, float gainLeftDb, float gainRightDb);

    //==============================================================================
    /** Frequencies in Hz, each on an FFT bin, and the results in dB per frequency. */
    juce::Array<float> frequencies, thd, gainLeft, gainRight;

    /** The frequency playing, and the blocks it has been played so far. */
    int index = 0;
    int settleCounter = 0;

    /** Set by the engine while the table is rebuilt; readers leave the arrays alone then. */
    std::atomic<bool> rebuilding { false };

private:
    const float sampleRate;
    const int blockSize;

    JUCE_DECLARE_NON_COPYABLE (SteppedFrequencySweep)
};
