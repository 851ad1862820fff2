#include "engine/AudioThread.h"

#include "analysis/DynamicsCurves.h"
#include "analysis/SpectrumMeasures.h"
#include "engine/AllocationCounter.h"
#include "engine/BlockPacing.h"
#include "engine/EngineSettings.h"
#include "engine/HardwareCallbackProcessor.h"
#include "engine/SinePeriods.h"
#include "engine/StereoDistortion.h"
#include "engine/TestSignalGenerator.h"

#if JUCE_LINUX
 #include <pthread.h>
#endif

#include <cmath>
#include <limits>

namespace
{
    constexpr int stopTimeOutMs = 5000;
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}

//==============================================================================
AudioThread::AudioThread (juce::AudioProcessor* processorToMeasure, float rate, int size,
                          const juce::PropertySet* settings)
    : juce::Thread ("QUIB Audio Thread " + (processorToMeasure != nullptr ? processorToMeasure->getName()
                                                                          : juce::String())),
      processor (processorToMeasure),
      blockSize (size),
      sampleRate (rate),
      sampleDuration (1.0 / rate)
{
    jassert (processor != nullptr);
    jassert (blockSize % subBlockSize == 0);

    processor->enableAllBuses();

    const int channels = juce::jmax (processor->getTotalNumInputChannels(),
                                     processor->getTotalNumOutputChannels());
    workBuffer.setSize (channels, blockSize);
    workBuffer.clear();
    workBufferClear = true;
    inputCopy.setSize (channels, blockSize);
    inputCopy.clear();
    floatWorkBuffer.setSize (channels, blockSize);
    floatWorkBuffer.clear();

    jassert (capturedBlock.canTransform());

    speed = 4;

    auto s = EngineSettings::read (settings, sampleRate, blockSize);

    // A stored range or burst the engine cannot hold (hand-edited settings) gives way to the
    // defaults or the limits, as an entry in the dynamics view would.
    if (! analysis::DynamicsCurves::limitRange (s.dynamicResponseMin, s.dynamicResponseMax, s.dynamicResponseStep))
    {
        const EngineSettings defaults;
        s.dynamicResponseMin = defaults.dynamicResponseMin;
        s.dynamicResponseMax = defaults.dynamicResponseMax;
        s.dynamicResponseStep = defaults.dynamicResponseStep;
    }

    levelSweep.setRange (s.dynamicResponseMin, s.dynamicResponseMax, s.dynamicResponseStep);
    levelSweep.fillWithInputLevels();

    bursts.setParameters (s.attackReleaseTimes, s.attackReleaseLevels);
    bursts.resizeRing (channels, sampleDuration);

    harmonicAmplitude = std::pow (10.0, s.harmonicAmplitudeDb / 20.0);
    linearAmplitude = std::pow (10.0, s.linearAmplitudeDb / 20.0);
    numOfSinePeriods = SinePeriods::clamp (s.numOfSinePeriods, blockSize);

    setHammersteinSweep (524288.0 / sampleRate, 1.0, sampleRate / 2.0);
    updateNotchFilter();

    // The stepped sine measures aliasing inside the block loop, where nothing may allocate.
    aliasingMeasure.prepare (blockSize);

    analysisMode = 0;
    signalType = 0;
    midSide = false;
    sweep2DLogarithmic = 1;
    sweep2DStart = 20.0;
    sweep2DEnd = sampleRate / 2.0;
}

AudioThread::~AudioThread()
{
    // The owner stops the thread first; this only guards against a loop outliving its data.
    stopThread (stopTimeOutMs);
    processor = nullptr;
}

//==============================================================================
juce::String AudioThread::describeNonFiniteOutput() const
{
    const int samples = nonFiniteSamples.load();

    if (samples <= 0)
        return {};

    return "the plug-in's output holds NaN or infinity (" + juce::String (samples)
         + (samples == 1 ? " sample" : " samples") + " in block " + juce::String (nonFiniteBlock.load()) + ")";
}

int AudioThread::getNumMeasuredChannels() const noexcept
{
    auto* p = processor;

    if (p == nullptr || p->getBusCount (true) == 0)
        return 0;

    return p->getChannelCountOfBus (true, 0);
}

int AudioThread::getTestBin() const noexcept
{
    if (signalType.load() == SignalType::steppedSine)
    {
        const juce::ScopedLock sl (resultLock);
        return steppedSweep.getCurrentPeriods();
    }

    return getSinePeriods();
}

int AudioThread::getSinePeriods() const noexcept
{
    return SinePeriods::clamp (numOfSinePeriods.load(), blockSize);
}

//==============================================================================
template <typename Change>
void AudioThread::whileStopped (Change&& change, bool stopIfRunning)
{
    const bool mustStop = stopIfRunning && isThreadRunning();

    if (mustStop)
        stopThread (stopTimeOutMs);

    change();

    if (mustStop)
        startThread();
}

void AudioThread::setSignalType (int type)
{
    if (isThreadRunning() && type == signalType.load())
        return;

    whileStopped ([this, type]
    {
        signalType = type;

        if (type == SignalType::steppedLevel)
        {
            levelSweep.holdCounter = 0;
        }
        else if (type == SignalType::longSweep)
        {
            const juce::ScopedLock sl (resultLock);
            sweepTime = 0.0;
            steppedSweep.restart();
            longSweep.reset();
        }
        else if (type == SignalType::steppedSine)
        {
            frequencyTableRebuilding = true;

            {
                // Readers of the test bin look the current step up under this lock.
                const juce::ScopedLock sl (resultLock);
                steppedSweep.rebuild();
            }

            frequencyTableRebuilding = false;
        }

        sendChangeMessage();
    });
}

void AudioThread::applyAnalysisMode (int mode, int type)
{
    if (! isThreadRunning() || mode != analysisMode.load())
    {
        whileStopped ([this, mode]
        {
            analysisMode = mode;
            sendChangeMessage();
        });
    }

    setSignalType (type);
}

void AudioThread::setAttackReleaseParameters (float t1, float t2, float t3, float dB1, float dB2, float dB3)
{
    const float times[] = { t1, t2, t3 }, levels[] = { dB1, dB2, dB3 };

    whileStopped ([&]
    {
        bursts.setParameters (times, levels);

        {
            const juce::ScopedLock sl (signalLock);
            bursts.resizeRing (workBuffer.getNumChannels(), sampleDuration);
        }

        sampleCounter = 0;
        sweepTime = 0.0;
    });
}

void AudioThread::setDynamicResponseRange (float min, float max, float step)
{
    if (! analysis::DynamicsCurves::limitRange (min, max, step))
        return;

    whileStopped ([&]
    {
        levelSweep.setRange (min, max, step);

        const juce::ScopedLock sl (resultLock);
        levelSweep.resizeResults();
    });
}

void AudioThread::setHammersteinSweep (double duration, double startFrequency, double endFrequency)
{
    // Only the Hammerstein mode writes these buffers; a loop running it must not write into
    // the ones about to be freed.
    whileStopped ([&]
    {
        hammerstein.setSweep (duration, startFrequency, endFrequency);
        sampleCounter = 0;
    }, analysisMode.load() == AnalysisMode::hammerstein);
}

void AudioThread::updateNotchFilter()
{
    const juce::ScopedLock sl (resultLock);

    // The tone played, in double: a notch off the tone by a float's rounding (a few parts in
    // 10^8) leaves the tone itself in the residual at about −125 dB and swamps the THD+N of
    // any clean path. The periods are clamped as the generator clamps them, so the notch
    // always sits inside the band, on the tone.
    const double frequency = SinePeriods::toFrequency (getSinePeriods(), (double) sampleRate, blockSize);

    testToneNotch.design ((double) sampleRate, frequency, getNumMeasuredChannels(), blockSize);
    blocksOnCurrentTone = isThreadRunning() ? -1 : 0;
}

//==============================================================================
double* AudioThread::getOutputSpectrum (int channel)
{
    const juce::ScopedLock sl (resultLock);
    return capturedBlock.getOutputSpectrum (channel);
}

double* AudioThread::getResidualSpectrum (int channel)
{
    const juce::ScopedLock sl (resultLock);
    return capturedBlock.getResidualSpectrum (channel);
}

bool AudioThread::hasMeasurableBin (int bin) const noexcept
{
    // Bin 0 would never leave the harmonic sum, and a bin at or past Nyquist has no slot.
    return capturedBlock.canTransform() && bin >= 1 && bin < blockSize / 2;
}

template <typename Measure>
double AudioThread::measureBlock (int bin, Measure&& measure)
{
    if (! hasMeasurableBin (bin))
        return 0.0;

    const juce::ScopedLock sl (resultLock);

    // Spectra of NaN or infinity hold no fundamental and no harmonics to compare.
    if (lastBlockIsNonFinite())
        return notANumber;

    return measure();
}

double AudioThread::computeThd (int bin)
{
    return measureBlock (bin, [this, bin]
    {
        return StereoDistortion::thdDb (getOutputSpectrum (0), isStereo() ? getOutputSpectrum (1) : nullptr, blockSize, bin);
    });
}

double AudioThread::computeThdN (int bin)
{
    return measureBlock (bin, [this, bin]
    {
        const bool stereo = isStereo();
        return StereoDistortion::thdNDb (getResidualSpectrum (0), stereo ? getResidualSpectrum (1) : nullptr,
                                         getOutputSpectrum (0), stereo ? getOutputSpectrum (1) : nullptr, blockSize, bin);
    });
}

double AudioThread::computeGain (int channel, int bin)
{
    return measureBlock (bin, [this, channel, bin]
    {
        return analysis::SpectrumMeasures::gainDb (getOutputSpectrum (channel), blockSize, bin, harmonicAmplitude.load());
    });
}

template <typename Compute>
double AudioThread::getRateLimited (RateLimitedMeasure& measure, Compute&& compute)
{
    const juce::ScopedLock sl (resultLock);
    const auto now = juce::Time::getMillisecondCounter();

    const int bin = getTestBin();

    // Nor a figure of a block before one that holds NaN or infinity.
    if (lastBlockIsNonFinite())
        return notANumber;

    // Nor one of a block that still held the previous tone, or that the notch met unsettled
    // (THD+N read +144 dB of a clean cubic there): no figure until the tone has settled.
    if (blocksOnCurrentTone < toneSettleBlocks)
        return notANumber;

    // A figure of another test tone is never handed out, however young.
    if (now - measure.time < 1000 && bin == measure.bin)
        return measure.value;

    measure.value = compute (bin);
    measure.time = now;
    measure.bin = bin;
    return measure.value;
}

double AudioThread::getThd()
{
    return getRateLimited (thdCache, [this] (int bin) { return computeThd (bin); });
}

double AudioThread::getThdN()
{
    return getRateLimited (thdNCache, [this] (int bin) { return computeThdN (bin); });
}

double AudioThread::getGainAtTestFrequency (int channel)
{
    return computeGain (channel, getTestBin());
}

//==============================================================================
void AudioThread::run()
{
    // Linux keeps 15 characters of a thread's name, and JUCE gives up on a longer one: the
    // first 15 ("QUIB Audio Thre") tell the engines from the process in top and /proc.
   #if JUCE_LINUX
    pthread_setname_np (pthread_self(), getThreadName().substring (0, 15).toRawUTF8());
   #endif

    startOfRun();

    while (! threadShouldExit())
    {
        const double loopStart = juce::Time::getMillisecondCounterHiRes();
        const int numChannels = getNumMeasuredChannels();

        if (analysisMode.load() == AnalysisMode::performance)
        {
            runPerformanceMeasurement (numChannels);
        }
        else
        {
            if (! workBufferClear)
            {
                workBuffer.clear();
                workBufferClear = true;
            }

            generateSignal (numChannels);

            {
                const juce::ScopedLock sl (signalLock);
                inputCopy.makeCopyOf (workBuffer);
            }

            storeAllocations (processing.process (workBuffer, floatWorkBuffer, numChannels));
            storeRealtimeCounts();

            // Channels the processor wrote in place count as written: the next block starts
            // cleared.
            workBufferClear = false;
            const int nonFinite = processing.countNonFiniteOutput (workBuffer, floatWorkBuffer);

            {
                const juce::ScopedLock sl (resultLock);
                captureOutput (numChannels);

                // The count belongs to the outputs just captured: whoever reads them under
                // this lock reads it with them.
                nonFiniteSamples = nonFinite;

                if (nonFinite > 0)
                    nonFiniteBlock = blocksProcessed.load() + 1;

                // The harmonic view draws these spectra for every block; transformed here,
                // the render thread (holding the message-manager lock) does not have to.
                if (analysisMode.load() == AnalysisMode::harmonic
                     && (signalType.load() == SignalType::sine || signalType.load() == SignalType::smpte))
                {
                    getOutputSpectrum (0);

                    if (numChannels > 1)
                        getOutputSpectrum (1);
                }
            }

            doBookkeeping (numChannels);
            computeResidual (numChannels);
            blocksProcessed.fetch_add (1);
        }

        pace (loopStart);
    }

    if (auto* hardware = HardwareCallbackProcessor::find (processor))
        hardware->detachEngine();

    const juce::ScopedLock sl (exitLock);
}

void AudioThread::startOfRun()
{
    sweepTime = 0.0;
    sampleCounter = 0;
    realtimeWarmUp = 2;
    realtimeAudited = false;

    {
        const juce::ScopedLock sl (resultLock);
        thdCache.time = thdNCache.time = juce::Time::getMillisecondCounter() - 2000;
        steppedSweep.restart();
    }

    longSweep.restart();
    hammerstein.restart();
    levelSweep.restart();

    {
        const juce::ScopedLock sl (signalLock);
        bursts.restart();
        workBuffer.clear();
        workBufferClear = true;
    }

    if (auto* hardware = HardwareCallbackProcessor::find (processor))
        hardware->attachEngine();
}

//==============================================================================
void AudioThread::generateSignal (int numChannels)
{
    const int mode = analysisMode.load();
    const int type = signalType.load();
    const double sineAmplitude = harmonicAmplitude.load();

    // The per-block signals go to channel 0 alone in mid/side, so that mid and side
    // show the processor's response to a mono and to a one-sided input alike; the sweeps go
    // to every measured channel.
    int written = midSide.load() ? juce::jmin (1, numChannels) : numChannels;

    // The clock of the sweeps and bursts, in samples; sweepTime holds it in seconds.
    int clock = sampleCounter.load();

    if (mode == AnalysisMode::linear && type == SignalType::noise)
    {
        juce::Random random (juce::Time::currentTimeMillis());
        TestSignalGenerator::writeNoise (workBuffer, written, random);
    }
    else if (mode == AnalysisMode::linear)
    {
        TestSignalGenerator::writeImpulse (workBuffer, written, linearAmplitude.load());
    }
    else if (mode == AnalysisMode::harmonic && type == SignalType::smpte)
    {
        smptePeriodsLow = TestSignalGenerator::wholePeriodsPerBlock (60.0, sampleRate, blockSize);
        smptePeriodsHigh = TestSignalGenerator::wholePeriodsPerBlock (7000.0, sampleRate, blockSize);
        TestSignalGenerator::writeTwoTone (workBuffer, written, smptePeriodsLow.load(), smptePeriodsHigh.load(),
                                           smpteAmplitude.load());
    }
    else if (mode == AnalysisMode::harmonic && type == SignalType::steppedSine)
    {
        TestSignalGenerator::writeSine (workBuffer, written, steppedSweep.getCurrentPeriods(), sineAmplitude);
    }
    else if (mode == AnalysisMode::harmonic && type == SignalType::longSweep)
    {
        written = numChannels;
        longSweep.generate (workBuffer, written, sineAmplitude, clock, sweepTime, sampleDuration);
        sampleCounter = clock;
    }
    else if (mode == AnalysisMode::harmonic)
    {
        TestSignalGenerator::writeSine (workBuffer, written, getSinePeriods(), sineAmplitude);
    }
    else if (mode == AnalysisMode::hammerstein)
    {
        written = numChannels;
        hammerstein.generate (workBuffer, written, sineAmplitude, clock, sampleDuration);
        sampleCounter = clock;
    }
    else if (mode == AnalysisMode::dynamics && type == SignalType::bursts)
    {
        const juce::ScopedLock sl (signalLock);
        bursts.generate (workBuffer, written, getSinePeriods(), clock, sweepTime, sampleDuration);
        sampleCounter = clock;
    }
    else if (mode == AnalysisMode::dynamics)
    {
        TestSignalGenerator::writeSine (workBuffer, written, getSinePeriods(), levelSweep.getAmplitude());
    }

    if (written > 0)
        workBufferClear = false;
}

//==============================================================================
void AudioThread::storeAllocations (long mostInOneCall) noexcept
{
    if (AllocationCounter::isAvailable())
        allocationsPerBlock = (int) juce::jmin (mostInOneCall, (long) std::numeric_limits<int>::max());
}

void AudioThread::storeRealtimeCounts() noexcept
{
    RealtimeCallCounts most;
    processing.takeMostCallCounts (most);

    // The first calls of a run find cold caches and unmapped pages, and a plug-in may set
    // itself up lazily: not its steady state.
    if (realtimeWarmUp > 0)
    {
        --realtimeWarmUp;
        return;
    }

    contextSwitchesPerBlock = (int) juce::jmin (most.voluntarySwitches, (std::int64_t) std::numeric_limits<int>::max());

    if (! RealtimeCallCounter::isAvailable())
        return;

    std::uint64_t seen = 0;

    for (int f = 0; f < RealtimeCallCounts::numFunctions; ++f)
        if (most.plugin[f] > 0)
            seen |= std::uint64_t (1) << f;

    locksPerBlock = most.count (RealtimeCallCounts::Kind::lock);
    systemCallsPerBlock = most.count (RealtimeCallCounts::Kind::systemCall);
    pluginFunctionsSeen = seen;
}

void AudioThread::runRealtimeAudit()
{
    RealtimeAudit::Settings settings;
    settings.sampleRate = sampleRate;
    auto figures = RealtimeAudit::measure (*processor, settings, [this] { return threadShouldExit(); });
    realtimeAudited = true;

    if (threadShouldExit())
        return;

    const juce::ScopedLock sl (resultLock);
    realtimeFigures = std::move (figures);
    realtimeAuditsCompleted.fetch_add (1);
}

void AudioThread::captureOutput (int numChannels)
{
    // The long sweep is captured instead: the outputs keep their previous contents.
    if (analysisMode.load() == AnalysisMode::harmonic && signalType.load() == SignalType::longSweep)
        captureSweep (longSweep);
    else if (workBuffer.getNumChannels() > 0)
        capturedBlock.captureOutput (workBuffer, numChannels, midSide.load());
}

template <typename SweepCapture>
void AudioThread::captureSweep (SweepCapture& capture)
{
    if (workBuffer.getNumChannels() == 0)
        return;

    const double* right = workBuffer.getNumChannels() > 1 ? workBuffer.getReadPointer (1) : nullptr;
    const int published = capture.capture (workBuffer.getReadPointer (0), right, blockSize, sampleCounter.load(),
                                           processor->getLatencySamples());
    capturesCompleted.fetch_add (published);
}

//==============================================================================
void AudioThread::doBookkeeping (int numChannels)
{
    const int mode = analysisMode.load();
    const int type = signalType.load();

    if (mode == AnalysisMode::harmonic && type == SignalType::steppedSine)
        advanceSteppedFrequency();
    else if (mode == AnalysisMode::dynamics && type == SignalType::steppedLevel)
        advanceLevelStep (numChannels);
    else if (mode == AnalysisMode::dynamics && type == SignalType::bursts)
    {
        const juce::ScopedLock sl (signalLock);
        bursts.writeRing (outputLeft.get(), outputRight.get(), blockSize);
    }
    else if (mode == AnalysisMode::hammerstein)
        captureSweep (hammerstein);
}

void AudioThread::advanceSteppedFrequency()
{
    if (! steppedSweep.settleOneBlock())
        return;

    // Under resultLock, so that a view looking up the current step never sees it move
    // halfway.
    const juce::ScopedLock sl (resultLock);

    const int bin = steppedSweep.getCurrentPeriods();
    SteppedFrequencySweep::StepResult step;
    step.thdDb = (float) computeThd (bin);
    step.gainLeftDb = (float) computeGain (0, bin);
    step.gainRightDb = (float) computeGain (1, bin);
    computeAliasing (bin, step);
    steppedSweep.recordAndAdvance (step);
}

void AudioThread::computeAliasing (int bin, SteppedFrequencySweep::StepResult& step)
{
    const juce::ScopedLock sl (resultLock);
    step.aliasingDb = step.aliasingFloorDb = SteppedFrequencySweep::notMeasuredDb;

    if (! hasMeasurableBin (bin))
        return;

    if (lastBlockIsNonFinite())
    {
        step.aliasingDb = step.aliasingFloorDb = (float) notANumber;
        return;
    }

    // The path aliases as much as its worst channel; a channel the tone did not come
    // through has nothing to fold.
    bool anyTone = false, anyAlias = false;
    double worstDb = 0.0, floorDb = 0.0;

    for (int channel = 0; channel < (isStereo() ? 2 : 1); ++channel)
    {
        const auto& r = aliasingMeasure.measure (getOutputSpectrum (channel), blockSize, bin, (double) sampleRate);

        if (! r.toneCameThrough)
            continue;

        if (r.aliasingDb.has_value())
        {
            if (! anyAlias || *r.aliasingDb > worstDb)
            {
                worstDb = *r.aliasingDb;
                floorDb = r.noiseFloorDb;
            }

            anyAlias = true;
        }
        else if (! anyAlias)
        {
            // Where nothing folded, every alias lies below the higher of the floors.
            floorDb = anyTone ? juce::jmax (floorDb, r.noiseFloorDb) : r.noiseFloorDb;
        }

        anyTone = true;
    }

    if (! anyTone)
    {
        step.aliasingDb = SteppedFrequencySweep::noToneDb;
        return;
    }

    step.aliasingDb = anyAlias ? (float) worstDb : SteppedFrequencySweep::noAliasDb;
    step.aliasingFloorDb = (float) floorDb;
}

void AudioThread::advanceLevelStep (int numChannels)
{
    if (! levelSweep.holdOneBlock())
        return;

    levelSweep.measureOutput (outputLeft.get(), outputRight.get(), blockSize, numChannels != 1, lastBlockIsNonFinite());

    {
        // The dynamics view copies the vectors under the same lock.
        const juce::ScopedLock sl (resultLock);
        levelSweep.storeMeasuredLevels();
    }

    levelSweep.advanceLevel();
}

//==============================================================================
void AudioThread::computeResidual (int numChannels)
{
    const juce::ScopedLock sl (resultLock);

    testToneNotch.filter (workBuffer, numChannels, lastBlockIsNonFinite());
    blocksOnCurrentTone = juce::jmin (blocksOnCurrentTone + 1, toneSettleBlocks);

    // Copied under the lock: THD+N reads the residual under it, and must not see half of
    // one block and half of the next.
    capturedBlock.captureResidual (workBuffer, numChannels);
}

//==============================================================================
void AudioThread::pace (double loopStartMs)
{
    if (analysisMode.load() == AnalysisMode::performance)
    {
        BlockPacing::sleep (1);
        return;
    }

    const double elapsed = juce::Time::getMillisecondCounterHiRes() - loopStartMs;
    const float target = BlockPacing::blockDurationMs (blockSize, sampleRate);
    BlockPacing::sleep (BlockPacing::sleepAfterBlock (speed.load(), elapsed, target));
}

//==============================================================================
void AudioThread::runPerformanceMeasurement (int numChannels)
{
    const int channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
    const auto store = [this] (int i, double milliseconds)
    {
        const juce::ScopedLock sl (resultLock);
        performanceTimes[i] = milliseconds;
    };

    const long allocations = performance.run (processing, channels, juce::jmin (numChannels, channels), store,
                                              [this] { return threadShouldExit(); });

    if (! threadShouldExit())
    {
        storeAllocations (allocations);
        storeRealtimeCounts();

        {
            const juce::ScopedLock sl (resultLock);
            performanceSeriesCompleted.fetch_add (1);
        }

        // Once per run, after a series has warmed the plug-in up: the audit times its own
        // calls, with nothing else driving the processor.
        // (Not on the hardware path: its processBlock waits for the sound card.)
        if (realtimeAuditWanted.load() && ! realtimeAudited && HardwareCallbackProcessor::find (processor) == nullptr)
            runRealtimeAudit();
    }
}
