#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <vector>

#include "analysis/AliasingMeasure.h"
#include "engine/AnalysisMode.h"
#include "engine/AttackReleaseBursts.h"
#include "engine/CapturedBlock.h"
#include "engine/HammersteinCapture.h"
#include "engine/LongSweepCapture.h"
#include "engine/PerformanceSeries.h"
#include "engine/ProcessingPath.h"
#include "engine/RealtimeAudit.h"
#include "engine/SignalType.h"
#include "engine/SteppedFrequencySweep.h"
#include "engine/SteppedLevelSweep.h"
#include "engine/TestToneNotch.h"

/**
    The measurement engine of one path (plug-in slot 1, slot 2 or the hardware path).

    On its own thread it repeats, block after block: generate the test signal of the
    current analysis mode and signal type, run it through the processor in 1024-sample
    calls, capture the output, notch out the test tone for the residual, do the per-mode
    bookkeeping of the multi-block procedures and sleep according to `speed`.

    The public members are the interface to the views: they read the result buffers
    directly, holding the lock named for each buffer while they copy it. Every change that
    resizes or rebuilds state stops the thread (5 s time-out), changes, sends a change
    message where the mode or signal changed, and restarts it; the start of each run
    resets the time base, indices and published capture pointers.

    The engine is made of parts that each keep one thing without a thread or a lock of
    their own: the processing path (ProcessingPath), the published block and its spectra
    (CapturedBlock), the notch (TestToneNotch) and the bookkeeping of each signal family
    (SteppedFrequencySweep, SteppedLevelSweep, AttackReleaseBursts, LongSweepCapture,
    HammersteinCapture, PerformanceSeries). This class runs the loop over them, holds the
    locks around them and derives the measures; the members the views read by name are
    references into the parts.

    Lock order: the thread never holds resultLock and signalLock together.

    Analysis modes are the values of AnalysisMode, signal types those of SignalType.
*/
class AudioThread : public juce::Thread,
                    public juce::ChangeBroadcaster
{
public:
    //==============================================================================
    /** Makes the engine for a processor it does not own, at the given sample rate and
        block size (16384, 32768 or 65536), and allocates every buffer.

        The stored settings (amplitudes, sine periods, burst and dynamic-response
        parameters) are read from the given property set, which is used only during
        construction; null gives the defaults.

        The creator then prepares the processor with the same rate and block size, calls
        setAttackReleaseParameters, sets `speed` and starts the thread.
    */
    AudioThread (juce::AudioProcessor* processorToMeasure, float sampleRate, int blockSize,
                 const juce::PropertySet* settings = nullptr);

    /** The owner stops the thread before releasing the last reference. */
    ~AudioThread() override;

    /** The block loop; runs until the thread is asked to exit. */
    void run() override;

    //==============================================================================
    /** Selects the signal type. Running with that type already: returns at once, without
        a change message. Otherwise stops the thread if it runs, stores the type, resets
        what the type needs (6: the hold counter; 5: the long-sweep time base and
        captures; 4: rebuilds the frequency table and its results), sends a change message
        and restarts the thread if it was running. Message thread. */
    void setSignalType (int type);

    /** Applies a view's analysis mode and signal type to this engine. Not running: stores
        the mode and sends a change message. Running with another mode: stops, stores,
        sends a change message and restarts. In every case setSignalType (type) follows.
        Message thread; a view calls it once per live engine. */
    void applyAnalysisMode (int mode, int type);

    /** The current analysis mode. */
    int getAnalysisMode() const noexcept        { return analysisMode.load(); }

    /** The current signal type. */
    int getSignalType() const noexcept          { return signalType.load(); }

    /** Stores the three burst durations (s) and levels (dB), held to what the ring can take
        (analysis::DynamicsCurves::limitBursts), sizes the attack/release ring
        to one full cycle (pre-roll included) and clears it, and resets its time base.
        Stops and restarts a running thread. */
    void setAttackReleaseParameters (float t1, float t2, float t3, float dB1, float dB2, float dB3);

    /** Stores the dynamic-response range (dB), held to the limits of
        analysis::DynamicsCurves::limitRange, and resizes both response vectors to the new
        step count (new entries 0). Stops and restarts a running thread. A range that is no
        range (max ≤ min, step ≤ 0, not a number) is ignored. */
    void setDynamicResponseRange (float min, float max, float step);

    /** Stores the Hammerstein sweep (duration s, start and end Hz), restarts its time
        base and replaces the six capture buffers by zeroed ones of (int) (fs · duration)
        samples. The published capture pointers are cleared, and a thread running the
        Hammerstein mode is stopped around the replacement, so that nothing is left
        pointing at the freed buffers. */
    void setHammersteinSweep (double duration, double startFrequency, double endFrequency);

    /** Redesigns the notch filter for the current test frequency (Q = 5) and resets its
        state. Called whenever numOfSinePeriods changes. Takes resultLock. */
    void updateNotchFilter();

    //==============================================================================
    /** Forward FFT of outputLeft (channel 0) or outputRight (any other channel), written
        into spectrumLeft / spectrumRight and returned; transformed once per published block
        (in harmonic sine and SMPTE modes by the engine itself). Takes resultLock; hold it
        yourself while reading the result if other threads may ask for spectra. */
    double* getOutputSpectrum (int channel);

    /** As getOutputSpectrum, for residualLeft / residualRight. */
    double* getResidualSpectrum (int channel);

    /** Total harmonic distortion of the output in dB (harmonics 2, 3 … of the test bin
        below Nyquist, against the fundamental; left and right averaged for a stereo
        input). Recomputed at most once per second; 0 when no fundamental came through.
        Not a number (quiet NaN) when the test bin lies at or above N/4: no harmonic then
        falls below Nyquist, so there is no THD to measure; and not a number, whatever was
        cached, while the last block held NaN or infinity (nonFiniteSamples). */
    double getThd();

    /** THD+N in dB: power of the residual against the fundamental of the output. At most
        once per second; 0 when no fundamental came through; not a number while the last
        block held NaN or infinity. */
    double getThdN();

    /** Gain at the test frequency of one channel in dB: the output's peak amplitude at the
        test bin against harmonicAmplitude; not a number while the last block held NaN or
        infinity. */
    double getGainAtTestFrequency (int channel);

    /** The FFT bin of the test tone: the current stepped frequency in signal type 4,
        getSinePeriods() otherwise. */
    int getTestBin() const noexcept;

    /** The periods per block the sine signals play: numOfSinePeriods kept within
        1 … blockSize / 2 − 1 (see SinePeriods), so that the tone never lies at or above
        Nyquist, whatever was stored. Derive a count from a frequency in Hz with
        SinePeriods::forFrequency. */
    int getSinePeriods() const noexcept;

    /** Channels of the processor's main input bus (0 without an input bus): the channels
        that receive the test signal and are captured. */
    int getNumMeasuredChannels() const noexcept;

    //==============================================================================
    // Configuration

    /** The measured processor (not owned); null after destruction. */
    juce::AudioProcessor* processor = nullptr;

    /** Samples per measurement block, and the FFT length. */
    const int blockSize;

    /** Samples per processBlock call. */
    const int subBlockSize = 1024;

    /** Sample rate in Hz. */
    const float sampleRate;

    /** Peak amplitude of the sine signals (linear). */
    std::atomic<double> harmonicAmplitude { 1.0 };

    /** Scale of the SMPTE two-tone (linear): 1 plays its design peak of about 1.2512, which
        is what the views play; the measurer sets its level through it. */
    std::atomic<double> smpteAmplitude { 1.0 };

    /** Height of the impulse (linear). */
    std::atomic<double> linearAmplitude { 1.0 };

    /** Whole sine periods per block: the test tone lies on this FFT bin. Views store it
        directly; the engine plays and measures it clamped to 1 … N/2 − 1 (getSinePeriods),
        and stores only clamped counts itself. */
    std::atomic<int> numOfSinePeriods { 0 };

    /** Analysis mode and signal type in use; change them only through applyAnalysisMode
        and setSignalType. */
    std::atomic<int> analysisMode { 0 }, signalType { 0 };

    /** Left/right (false) or mid/side (true) capture; the main component sets it under
        resultLock. */
    std::atomic<bool> midSide { false };

    /** Pacing: 1 realtime, 2 faster, 3 still faster, 4 ultra. */
    std::atomic<int> speed { 4 };

    //==============================================================================
    // The parts the engine is made of: the published block, the notch, and the
    // bookkeeping of each signal family that measures over many blocks. The members below
    // that the views read by name are references into them.

    /** The processed block, its residual and their spectra. */
    CapturedBlock capturedBlock { blockSize };

    /** Notch at the test frequency, one filter per input channel, state kept across blocks. */
    TestToneNotch testToneNotch;

    /** Stepped-frequency sine. */
    SteppedFrequencySweep steppedSweep { sampleRate, blockSize };

    /** Stepped-level sine. */
    SteppedLevelSweep levelSweep;

    /** Attack/release bursts. */
    AttackReleaseBursts bursts;

    /** Long sine sweep. */
    LongSweepCapture longSweep { sampleRate };

    /** Hammerstein sweep. */
    HammersteinCapture hammerstein { sampleRate };

    /** Performance series. */
    PerformanceSeries performance { blockSize };

    //==============================================================================
    // Sweep, burst and level parameters

    /** Hammerstein sweep: duration (s), start and end frequency (Hz). Changed only
        through setHammersteinSweep. */
    double& hammersteinDuration = hammerstein.duration;
    double& hammersteinStart = hammerstein.startFrequency;
    double& hammersteinEnd = hammerstein.endFrequency;

    /** Long sweep: 1 logarithmic, else linear; start and end frequency (Hz). */
    std::atomic<int>& sweep2DLogarithmic = longSweep.logarithmic;
    std::atomic<double>& sweep2DStart = longSweep.startFrequency;
    std::atomic<double>& sweep2DEnd = longSweep.endFrequency;

    /** Attack/release burst durations (s) and levels (dB). */
    std::atomic<float> (&attackReleaseTimes)[3] = bursts.times;
    std::atomic<float> (&attackReleaseLevels)[3] = bursts.levels;

    /** Silence before the first burst, in seconds. */
    const float preRollSeconds = AttackReleaseBursts::preRollSeconds;

    /** Dynamic-response range (dB) and its number of level steps. */
    std::atomic<float>& dynamicResponseMin = levelSweep.min;
    std::atomic<float>& dynamicResponseMax = levelSweep.max;
    std::atomic<float>& dynamicResponseStep = levelSweep.step;
    std::atomic<int>& dynamicResponseSteps = levelSweep.steps;

    //==============================================================================
    // Buffers

    /** The test signal, processed in place: max (inputs, outputs) × blockSize. */
    juce::AudioBuffer<double> workBuffer;

    /** The test signal of the last block (under signalLock). */
    juce::AudioBuffer<double> inputCopy;

    /** Single-precision image of workBuffer for processors that run in float. */
    juce::AudioBuffer<float> floatWorkBuffer;

    /** The processed block: channel 0 and 1, or mid (0 + 1) and side (0 − 1). Under
        resultLock. */
    juce::HeapBlock<double>& outputLeft = capturedBlock.outputLeft;
    juce::HeapBlock<double>& outputRight = capturedBlock.outputRight;

    /** The processed block with the test tone notched out. Under resultLock. */
    juce::HeapBlock<double>& residualLeft = capturedBlock.residualLeft;
    juce::HeapBlock<double>& residualRight = capturedBlock.residualRight;

    /** FFT results, filled on demand by the spectrum functions. */
    juce::HeapBlock<double>& spectrumLeft = capturedBlock.spectrumLeft;
    juce::HeapBlock<double>& spectrumRight = capturedBlock.spectrumRight;
    juce::HeapBlock<double>& residualSpectrumLeft = capturedBlock.residualSpectrumLeft;
    juce::HeapBlock<double>& residualSpectrumRight = capturedBlock.residualSpectrumRight;

    /** The notch's filters. */
    TestToneNotch::Filter& notchFilter = testToneNotch.filters;

    /** Stepped-frequency sine: frequencies (Hz) and results (dB, notMeasuredDb until measured).
        The aliasing of a step is its worst channel's, or a marker (see SteppedFrequencySweep),
        with the floor it was held against in sweepAliasingFloor. */
    juce::Array<float>& sweepFrequencies = steppedSweep.frequencies;
    juce::Array<float>& sweepThd = steppedSweep.thd;
    juce::Array<float>& sweepGainLeft = steppedSweep.gainLeft;
    juce::Array<float>& sweepGainRight = steppedSweep.gainRight;
    juce::Array<float>& sweepAliasing = steppedSweep.aliasing;
    juce::Array<float>& sweepAliasingFloor = steppedSweep.aliasingFloor;
    int& sweepIndex = steppedSweep.index;
    int& settleCounter = steppedSweep.settleCounter;

    /** True while the frequency table is rebuilt. */
    std::atomic<bool>& frequencyTableRebuilding = steppedSweep.rebuilding;

    /** Stepped-level sine: the level played (dB) and the last measured output levels. */
    std::atomic<float>& dynamicLevel = levelSweep.level;
    std::atomic<float>& dynamicOutputLevelLeft = levelSweep.outputLevelLeft;
    std::atomic<float>& dynamicOutputLevelRight = levelSweep.outputLevelRight;
    int& holdCounter = levelSweep.holdCounter;

    /** Blocks a level is held before the one it is measured on. */
    std::atomic<int>& holdLength = levelSweep.holdLength;

    /** Output level (dB) per input level step; written and copied under resultLock. */
    std::vector<float>& dynamicResponseLeft = levelSweep.responseLeft;
    std::vector<float>& dynamicResponseRight = levelSweep.responseRight;

    /** The dynamics view's own copies of the two vectors. */
    std::vector<float>& dynamicResponseLeftCopy = levelSweep.responseLeftCopy;
    std::vector<float>& dynamicResponseRightCopy = levelSweep.responseRightCopy;

    /** One full burst cycle of the output, a ring (under signalLock). */
    juce::AudioBuffer<double>& attackReleaseBuffer = bursts.ring;
    int& attackReleaseWritePos = bursts.writePos;

    /** Long sweep: two capture pairs; the complete pair is published through the
        pointers (under resultLock) and sweep2DReady, which the reader clears. Only a
        capture written whole since the run started is published. */
    PeriodCapture<2>::Buffer (&sweep2DBufferLeft)[2] = longSweep.buffers.left;
    PeriodCapture<2>::Buffer (&sweep2DBufferRight)[2] = longSweep.buffers.right;
    int& sweep2DWriteIndex = longSweep.buffers.writeIndex;
    std::atomic<double*>& sweep2DLeft = longSweep.publishedLeft;
    std::atomic<double*>& sweep2DRight = longSweep.publishedRight;
    std::atomic<bool>& sweep2DReady = longSweep.ready;

    /** Hammerstein: three capture pairs rotate, so the published pair is never the one
        being written. Readers wait while hammersteinPublishing is set. Only a capture
        written whole since the run started is published. */
    PeriodCapture<3>::Buffer (&hammersteinBufferLeft)[3] = hammerstein.buffers.left;
    PeriodCapture<3>::Buffer (&hammersteinBufferRight)[3] = hammerstein.buffers.right;
    int& hammersteinWriteIndex = hammerstein.buffers.writeIndex;
    std::atomic<double*>& hammersteinLeft = hammerstein.publishedLeft;
    std::atomic<double*>& hammersteinRight = hammerstein.publishedRight;
    std::atomic<bool>& hammersteinPublishing = hammerstein.publishing;
    bool& hammersteinPublishToggle = hammerstein.publishToggle;

    /** Measurement blocks completed (captured, bookkept and filtered) since construction;
        readers that need distinct blocks watch it change. Not advanced in performance mode. */
    std::atomic<juce::int64> blocksProcessed { 0 };

    /** Long-sweep and Hammerstein captures published since construction (each one written
        whole); readers that need a fresh capture watch it change. */
    std::atomic<juce::int64> capturesCompleted { 0 };

    /** Processing time (ms) of buffers of 1 … 200 chunks of blockSize / 200 samples, timed
        on a nanosecond clock and never 0. Written and read under resultLock. */
    double (&performanceTimes)[PerformanceSeries::numMeasurements] = performance.times;

    /** Performance series measured to their last buffer size since construction; advanced
        under resultLock together with the series' last time. */
    std::atomic<juce::int64>& performanceSeriesCompleted = performance.seriesCompleted;

    /** Heap allocations the processor made on this thread inside one processBlock call: the
        most of any call of the last measurement block (or of the last performance series,
        whose own buffers are made outside the calls and never counted). notCounted until a
        block has been processed, and always where AllocationCounter::isAvailable() is false. */
    std::atomic<int> allocationsPerBlock { notCounted };
    static constexpr int notCounted = -1;

    /** Lock operations, blocking / file system / memory-mapping calls and voluntary context
        switches (the thread waited) of the plug-in on this thread inside one processBlock call
        (RealtimeCallCounter): the most of any call of the last measurement block or
        performance series, once the first blocks (or series) of a run have passed. notCounted
        until then, and always where RealtimeCallCounter::isAvailable() is false (the switches
        excepted). pluginFunctionsSeen has bit f set when the plug-in called function f of
        RealtimeCallCounts in that block. */
    std::atomic<int> locksPerBlock { notCounted }, systemCallsPerBlock { notCounted }, contextSwitchesPerBlock { notCounted };
    std::atomic<std::uint64_t> pluginFunctionsSeen { 0 };

    /** The real-time audit of the processor (RealtimeAudit at the engine's rate), run on this
        thread once per run in performance mode, after the first series, while
        realtimeAuditWanted is set (the performance view sets it; the measurer's performance
        analysis times the series alone). Written and read under resultLock;
        realtimeAuditsCompleted advances with it. */
    RealtimeAudit::Figures realtimeFigures;
    std::atomic<juce::int64> realtimeAuditsCompleted { 0 };
    std::atomic<bool> realtimeAuditWanted { false };

    /** Samples of the plug-in's output (every channel it wrote) that were NaN or infinite
        in the last measurement block, 0 when every sample was finite; and the number of the
        last block that held any (the value of blocksProcessed it completed as), -1 while no
        block has. Counted once per block without allocating or locking, and stored under
        resultLock together with the captured outputs, before blocksProcessed advances: a
        reader holding resultLock sees the count of the block it reads.

        The derived measures of such a block are not numbers (getThd, getThdN, the gains, the
        stepped-sweep and level results), and the notch filter forgets the block, so that the
        blocks after it are measured as if it had not been. Not counted in performance mode,
        which measures time only. */
    std::atomic<int> nonFiniteSamples { 0 };
    std::atomic<juce::int64> nonFiniteBlock { -1 };

    /** "the plug-in's output holds NaN or infinity (N samples in block K)" while the last
        block held such samples, empty otherwise: what views and the measurer show instead
        of curves and figures. */
    juce::String describeNonFiniteOutput() const;

    /** The value of a stepped-sweep result whose frequency has not been measured yet. */
    static constexpr float notMeasuredDb = SteppedFrequencySweep::notMeasuredDb;

    /** SMPTE tones in whole periods per block. */
    std::atomic<int> smptePeriodsLow { 0 }, smptePeriodsHigh { 0 };

    //==============================================================================
    // Time base of the sweeps and bursts

    std::atomic<int> sampleCounter { 0 };
    double sweepTime = 0.0;
    const double sampleDuration;
    const double& longSweepDuration = longSweep.duration;

    //==============================================================================
    // Locks

    /** Guards the outputs, the residuals, the notch filter, the spectra and the long-sweep
        captures. */
    juce::CriticalSection resultLock;

    /** Guards workBuffer clearing, inputCopy and the attack/release ring. */
    juce::CriticalSection signalLock;

    /** Entered and left by the loop as its last action. */
    juce::CriticalSection exitLock;

private:
    //==============================================================================
    /** A derived measure recomputed at most once a second, and never handed out for another
        test bin than the one it was computed for. */
    struct RateLimitedMeasure
    {
        double value = 0.0;
        juce::uint32 time = 0;
        int bin = -1;
    };

    void startOfRun();
    void generateSignal (int numChannels);
    void captureOutput (int numChannels);
    void doBookkeeping (int numChannels);
    void computeResidual (int numChannels);
    void pace (double loopStartMs);
    void runPerformanceMeasurement (int numChannels);

    template <typename SweepCapture>
    void captureSweep (SweepCapture& capture);
    void advanceSteppedFrequency();
    void advanceLevelStep (int numChannels);
    void storeAllocations (long mostInOneCall) noexcept;
    void storeRealtimeCounts() noexcept;
    void runRealtimeAudit();

    /** Runs change with the loop stopped (up to 5 s) if it runs and stopIfRunning is set,
        and restarts it after. */
    template <typename Change>
    void whileStopped (Change&& change, bool stopIfRunning = true);

    bool lastBlockIsNonFinite() const noexcept  { return nonFiniteSamples.load() > 0; }
    bool isStereo() const noexcept              { return getNumMeasuredChannels() > 1; }
    bool hasMeasurableBin (int bin) const noexcept;

    /** measure() under resultLock: 0 for a bin outside 1 … N/2 − 1 (or no transform), not
        a number for a block that held NaN or infinity. */
    template <typename Measure>
    double measureBlock (int bin, Measure&& measure);

    template <typename Compute>
    double getRateLimited (RateLimitedMeasure& measure, Compute&& compute);
    double computeThd (int bin);
    double computeThdN (int bin);
    double computeGain (int channel, int bin);

    /** The aliasing of the path at this bin (the worst channel) and its floor, or the
        markers of SteppedFrequencySweep; under resultLock. Allocates nothing. */
    void computeAliasing (int bin, SteppedFrequencySweep::StepResult& step);

    //==============================================================================
    ProcessingPath processing { *processor, subBlockSize };
    bool workBufferClear = false;

    /** Blocks (or series) of this run whose call counts are still left out, and whether this
        run has audited the processor. */
    int realtimeWarmUp = 0;
    bool realtimeAudited = false;

    RateLimitedMeasure thdCache, thdNCache;

    /** Blocks filtered by the test tone's notch since it was last designed (under
        resultLock). The notch settles within the first block of its tone; a block already
        playing when the tone changes holds the old tone and does not count. THD and THD+N
        have no figure before toneSettleBlocks of them. */
    int blocksOnCurrentTone = 0;
    static constexpr int toneSettleBlocks = 2;

    /** Aliasing of the stepped sine, prepared for blockSize at construction. */
    analysis::AliasingMeasure aliasingMeasure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioThread)
};
