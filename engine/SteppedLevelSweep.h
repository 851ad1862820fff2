#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <vector>

/**
    The stepped-level sine's state: the level ramp (DynamicResponseRamp) with its range, the
    level playing and how long it has been held, and the output level measured at each
    input level.

    Plain state without a thread or a lock: the engine stops itself before it changes the
    range, and holds its result lock around storeMeasuredLevels() and resizeResults(), the
    only writes of the result vectors while it runs. Only the range functions allocate.
*/
class SteppedLevelSweep
{
public:
    SteppedLevelSweep() = default;

    //==============================================================================
    /** Stores a range (dB) and its step count; the result vectors keep their size until
        resizeResults() or fillWithInputLevels(). */
    void setRange (float min, float max, float step) noexcept;

    /** Both result vectors get one entry per step, each the input level of its step (what
        a unit-gain path would measure). Allocates. */
    void fillWithInputLevels();

    /** Both result vectors get one entry per step; new entries are 0. Allocates. */
    void resizeResults();

    /** Back to the bottom of the range, with the measured levels at it too; the results
        stay. */
    void restart() noexcept;

    /** The peak amplitude of the level playing: 10^(level / 20), in float; 0 for the silent
        levels below the range. */
    float getAmplitude() const noexcept;

    /** Counts one more block at the level playing; true when the level has been held for
        holdLength blocks and this block is the one to measure (the hold then starts anew). */
    bool holdOneBlock() noexcept;

    /** Measures the output levels of one block: the largest sample of each channel (and
        0) in dB, −300 for a block that never rises above 0, not a number for a block that
        held NaN or infinity (undefined). The right level is measured only where
        measureRight is set, and reads −300 otherwise. */
    void measureOutput (const double* left, const double* right, int numSamples, bool measureRight,
                        bool undefined) noexcept;

    /** Stores the last measured levels at the slot of the level playing; a level without a
        slot (below the range, or past its end) stores nothing. */
    void storeMeasuredLevels() noexcept;

    /** Moves on to the next level of the ramp. */
    void advanceLevel() noexcept;

    //==============================================================================
    /** The range in dB and its number of level steps. */
    std::atomic<float> min { -100.0f }, max { 0.0f }, step { 1.0f };
    std::atomic<int> steps { 101 };

    /** The level playing (dB) and the output levels last measured (dB). */
    std::atomic<float> level { -100.0f };
    std::atomic<float> outputLevelLeft { -100.0f }, outputLevelRight { -100.0f };

    /** Blocks the level playing has been held, and how many blocks each level is held
        before the one it is measured on. */
    int holdCounter = 0;
    std::atomic<int> holdLength { 4 };

    /** Output level (dB) per input level step. */
    std::vector<float> responseLeft, responseRight;

    /** Copies of the two vectors kept for the dynamics view. */
    std::vector<float> responseLeftCopy, responseRightCopy;

private:
    JUCE_DECLARE_NON_COPYABLE (SteppedLevelSweep)
};
