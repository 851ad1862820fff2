#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

/**
    The stepped-frequency sine's state: the table of frequencies (SteppedFrequencyTable), the
    one playing, how many blocks it has settled, and the THD, gains and aliasing measured at
    each.

    Plain state without a thread or a lock: the engine holds its result lock around whatever
    a reader may look at meanwhile (the rebuild, the recording of a step, the restart). Only
    rebuild() allocates.

    Aliasing per step (analysis::AliasingMeasure on the output spectrum, the worst channel of
    the path) is a figure in dB against the fundamental, or one of two markers that no figure
    can take (a counted alias lies at most 150 dB below the fundamental):
    noAliasDb where the tone came through and no folded harmonic stood 10 dB above the floor,
    noToneDb where no channel's output held the fundamental. notMeasuredDb marks a step not
    measured yet, and not a number one whose block held NaN or infinity. aliasingFloor holds
    the noise floor each figure was held against (dB against the fundamental; the higher of
    the channels' where neither aliased), notMeasuredDb where there is none.

    The table puts many steps on even bins (SteppedFrequencyTable), where the measure's
    promise that every folded order has a bin of its own no longer holds. For orders up to
    AliasingMeasure::maxOrder the table is lucky: no folded order lands on the fundamental, on
    a harmonic below Nyquist or on DC at any step of the three block sizes; the only shared
    bins are those of two folded orders n and 128 − n at bin 384 of the 16384-point block
    (1034 Hz at 44.1 kHz), where each such bin holds both aliases added with their phases.
    The measure counts that bin once, so the step's figure is still the power folded back,
    and only the order named for that bin is the lower of the two. Below bin N/198 no order
    up to that one passes Nyquist: those steps read noAliasDb whatever the path.
*/
class SteppedFrequencySweep
{
public:
    /** The value of a result whose frequency has not been measured yet. */
    static constexpr float notMeasuredDb = -500.0f;

    /** Aliasing of a step whose tone came through and folded nothing above the floor. */
    static constexpr float noAliasDb = -400.0f;

    /** Aliasing of a step whose tone did not come through any channel. */
    static constexpr float noToneDb = -300.0f;

    /** What the engine measured of one step. */
    struct StepResult
    {
        float thdDb = notMeasuredDb, gainLeftDb = notMeasuredDb, gainRightDb = notMeasuredDb;
        float aliasingDb = notMeasuredDb, aliasingFloorDb = notMeasuredDb;
    };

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
    void recordAndAdvance (const StepResult& result);

    /** True for a value of the aliasing array that is a figure in dB (not a marker, not a
        step left unmeasured, and not a number). */
    static bool isAliasingFigure (float value) noexcept;

    //==============================================================================
    /** Frequencies in Hz, each on an FFT bin, and the results in dB per frequency. */
    juce::Array<float> frequencies, thd, gainLeft, gainRight, aliasing, aliasingFloor;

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
