/*
 * Runs a sequence of steps to build a SpecSheet: idle noise, impulse response, three tone levels,
 * a level sweep, harmonics per third-octave, aliasing, crosstalk and a real-time audit. plan()
 * lists the steps, each with its mode, signal, level, tone periods and settle time. start()
 * configures the engine for a step and sets the block count at which poll() may read it. poll()
 * calls the step's reader, which fills the sheet under the result lock, and then advances or
 * repeats the step. Steps without a reader run with the engine's loop stopped. finish() settles
 * the 1 % THD level and sorts the curves, and extractResult() serialises the sheet.
 */
#include "measurements/SpecSheetMeasurement.h"
#include "measurements/LinearMeasurement.h"
#include "measurements/RealtimeMeasurement.h"
#include "analysis/AliasingMeasure.h"
#include "analysis/SinePeriods.h"
#include "analysis/SpectrumMeasures.h"
#include "engine/AudioThread.h"
#include "engine/EngineFactory.h"
#include "engine/RealtimeAudit.h"
#include "engine/ProcessingPath.h"
#include "engine/TestSignalGenerator.h"
#include "fft/FFTReal.h"

#include <algorithm>
#include <cmath>
#include <limits>

#ifndef KLANQUIST_PROGRAM_VERSION
 // When no version is defined at build time, the sheet's programVersion reads "unknown".
 #define KLANQUIST_PROGRAM_VERSION "unknown"
#endif

using analysis::SpecSheetMeasures;

namespace
{
    // The idle step's level. start() recognises it and sets both amplitudes to zero instead of
    // passing it to setLevel.
    constexpr double silence = -std::numeric_limits<double>::infinity();
    const juce::String noToneReason ("the tone did not come through");
    // Copied once into a juce::String so the readers can pick between it and another String in a
    // conditional.
    const juce::String silentReason (Measurement::silentChannelReason);

    /** The steps of the level sweep, besides its refinement (for the progress only). */
    constexpr int expectedLevelSteps = 27;

    // Channel 0 reads the left output and any other index reads the right, so only two channels
    // are reachable.
    const double* outputOf (AudioThread& engine, int channel)
    {
        return channel == 0 ? engine.outputLeft.get() : engine.outputRight.get();
    }

    /** The names of the real-time figures on the sheet, in its order (SpecSheet::getRows). */
    const char* const countNames[] { "allocationsPerBlock", "locksPerBlock", "systemCallsPerBlock" };

    // For example, p99 with size 256 gives blockTimeP99_256PercentOfBudget, matching a row of
    // SpecSheet::getRows.
    juce::String blockTimeName (bool p99, int size)
    {
        return juce::String (p99 ? "blockTimeP99_" : "blockTimeMedian") + juce::String (size) + "PercentOfBudget";
    }

    // Produces every real-time figure with one shared reason and in the same order as
    // realtimeFiguresOf, so the sheet's list has the same names whether or not the audit ran.
    std::vector<std::pair<juce::String, SpecSheet::Figure>> realtimeFiguresMissing (const juce::String& reason)
    {
        std::vector<std::pair<juce::String, SpecSheet::Figure>> figures;

        for (const auto* name : countNames)
            figures.emplace_back (name, SpecSheet::Figure::missing (reason));

        figures.emplace_back ("denormalSlowdown", SpecSheet::Figure::missing (reason));
        figures.emplace_back ("denormalSlowdownWithFlushToZero", SpecSheet::Figure::missing (reason));

        // Two entries per block size, the median first and then the p99.
        for (const int size : SpecSheetMeasurement::realtimeBlockSizes)
            for (const bool p99 : { false, true })
                figures.emplace_back (blockTimeName (p99, size), SpecSheet::Figure::missing (reason));

        return figures;
    }

    /** The sheet's real-time figures from an audit of a processor prepared for blocks of at
        most `preparedBlockSize` samples. */
    std::vector<std::pair<juce::String, SpecSheet::Figure>> realtimeFiguresOf (const RealtimeAudit::Figures& audit, int preparedBlockSize)
    {
        std::vector<std::pair<juce::String, SpecSheet::Figure>> figures;
        // This order must match countNames, because the loop below pairs them by index.
        const int counts[] { audit.allocationsPerBlock, audit.locksPerBlock, audit.systemCallsPerBlock };

        // A build that cannot count calls reports all three counts as missing rather than as zero.
        for (size_t i = 0; i < std::size (countNames); ++i)
            figures.emplace_back (countNames[i], audit.countsAvailable
                                                     ? SpecSheet::Figure::of ((double) counts[i], {})
                                                     : SpecSheet::Figure::missing ("unavailable: this build does not count calls (sanitizer build)"));

        // An empty reason from the audit becomes "not measured", so a missing slowdown always
        // carries some explanation.
        const juce::String denormalReason (audit.denormalReason.empty() ? "not measured" : audit.denormalReason.c_str());
        figures.emplace_back ("denormalSlowdown", SpecSheet::Figure::of (audit.denormalSlowdown, denormalReason));
        figures.emplace_back ("denormalSlowdownWithFlushToZero", SpecSheet::Figure::of (audit.denormalSlowdownWithFlushToZero, denormalReason));

        for (const int size : SpecSheetMeasurement::realtimeBlockSizes)
        {
            const RealtimeAudit::BlockTimes* found = nullptr;

            // When several entries share a size, the last one found is used.
            for (const auto& times : audit.blockTimes)
                if (times.blockSize == size)
                    found = &times;

            // The reason is only shown when percent() yields nothing. A found entry without calls
            // or budget reads "no call was timed". A size absent from the audit reads as above the
            // prepared block size when it is larger, and otherwise as a stopped audit.
            const juce::String reason = found != nullptr ? juce::String ("no call was timed")
                                      : size > preparedBlockSize ? "the plug-in is prepared for blocks of at most "
                                                                     + juce::String (preparedBlockSize) + " samples"
                                                                 : juce::String ("the audit was stopped");

            // Converts a time into percent of the found entry's budget. For example, a median of
            // 0.5 ms against a budget of 2 ms gives 25.
            const auto percent = [found] (double ms) -> std::optional<double>
            {
                // Having no entry, zero calls or a non-positive budget gives no value, which also
                // keeps the division below from dividing by zero.
                if (found == nullptr || found->calls == 0 || found->budgetMs <= 0.0)
                    return std::nullopt;

                return 100.0 * ms / found->budgetMs;
            };

            figures.emplace_back (blockTimeName (false, size), SpecSheet::Figure::of (percent (found ? found->medianMs : 0.0), reason));
            figures.emplace_back (blockTimeName (true, size), SpecSheet::Figure::of (percent (found ? found->p99Ms : 0.0), reason));
        }

        return figures;
    }

    /** A point every 1/48 octave is enough for a picture of the response. */
    std::vector<std::pair<double, double>> thin (const std::vector<std::pair<double, double>>& points)
    {
        // Keeps the first point and then each point at least 1/48 octave above the last one kept,
        // assuming the input rises in frequency.
        std::vector<std::pair<double, double>> kept;
        // Starting at 0 Hz means the first point is always kept.
        double next = 0.0;

        for (const auto& point : points)
        {
            if (point.first < next)
                continue;

            kept.push_back (point);
            // For example, after keeping 1000 Hz the next point kept is the first at or above
            // about 1014.5 Hz, since 2^(1/48) is about 1.01455.
            next = point.first * std::pow (2.0, 1.0 / 48.0);
        }

        return kept;
    }
}

SpecSheetMeasurement::SpecSheetMeasurement (const MeasurementSettings& s) : Measurement (s) {}
SpecSheetMeasurement::~SpecSheetMeasurement() = default;

int SpecSheetMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::harmonic; }
int SpecSheetMeasurement::getSignalType() const noexcept     { return SignalType::sine; }

// Returns "done" once complete, the current step's stage while one runs, and an empty string
// otherwise.
juce::String SpecSheetMeasurement::getStage() const
{
    return complete ? juce::String ("done") : current < steps.size() ? steps[current].stage : juce::String();
}

//==============================================================================
void SpecSheetMeasurement::begin (AudioThread& engine)
{
    // The base class begins first; plan() then rebuilds the sheet and the steps, and start() sets
    // up the first step.
    Measurement::begin (engine);
    plan (engine);
    start (engine, 0);
}

// Resets all state, so a repeated begin() measures from scratch.
void SpecSheetMeasurement::plan (AudioThread& engine)
{
    const double fs = engine.sampleRate;
    const int n = engine.blockSize;
    // A negative channel count becomes 0, which leaves the sheet with no channels and the
    // per-channel readers with nothing to fill.
    numChannels = juce::jmax (0, getNumDrawnChannels (engine.processor));
    // An odd number of tone periods per block places the tone on an odd FFT bin; sheet.toneHz
    // records the frequency that results.
    tonePeriods = SinePeriods::oddForFrequency (toneNominalHz, fs, n);

    sheet = SpecSheet();
    sheet.programVersion = KLANQUIST_PROGRAM_VERSION;
    sheet.sampleRate = fs;
    sheet.blockSize = n;
    sheet.toneHz = SinePeriods::toFrequency (tonePeriods, fs, n);
    sheet.impulseLevelDbfs = impulseLevelDb;
    sheet.harmonicsLevelDbfs = harmonicsLevelDb;
    sheet.idleSettleSeconds = idleSettleSeconds;
    // One LevelSearch per channel, indexed like sheet.channels.
    sheet.channels.resize ((size_t) numChannels);
    channelSearches.assign ((size_t) numChannels, analysis::LevelSearch());
    curveLevels.clear();
    curveLevelsPlanned = false;
    complete = false;
    current = 0;
    steps.clear();

    const int sine = SignalType::sine;
    const int harmonic = AnalysisMode::harmonic;

    // The idle step settles for idleSettleSeconds so the plug-in's memory of earlier signals fades
    // before the noise is read.
    steps.push_back ({ "idle noise", harmonic, sine, silence, tonePeriods, idleSettleSeconds,
                       [this] (AudioThread& e) { readSilence (e); }, nullptr });
    // The impulse step switches to the linear analysis and reads the magnitude response and
    // latency from it.
    steps.push_back ({ "frequency response", AnalysisMode::linear, SignalType::impulse, impulseLevelDb, tonePeriods, 0.25,
                       [this] (AudioThread& e) { readImpulse (e); }, nullptr });

    // One step per level. readTone tells the levels apart by comparing them with exactly -1 and
    // -20, so these constants must stay in step with it.
    for (const double level : { -1.0, -20.0, -60.0 })
        steps.push_back ({ "THD+N at " + juce::String (level, 0) + " dBFS", harmonic, sine, level, tonePeriods, 0.25,
                           [this, level] (AudioThread& e) { readTone (e, level); }, nullptr });

    // The level sweep: its level is set anew before every repetition (see start()).
    steps.push_back ({ "level at 1 % THD", harmonic, sine, -60.0, tonePeriods, 0.25,
                       [this] (AudioThread& e) { readLevelStep (e); }, nullptr });

    // Every channel gets one harmonic row per nominal frequency, including rows that will never be
    // measured.
    const auto& nominal = SpecSheetMeasures::thirdOctaveFrequencies();

    for (auto& channel : sheet.channels)
        channel.harmonics.resize (nominal.size());

    // Each row's frequency stays NaN until readHarmonics measures it. A row at or above Nyquist,
    // for example 20 kHz at 32 kHz, gets no step and its eight figures are marked missing.
    for (size_t row = 0; row < nominal.size(); ++row)
    {
        for (auto& channel : sheet.channels)
        {
            channel.harmonics[row].nominalHz = nominal[row];
            channel.harmonics[row].frequencyHz = std::numeric_limits<double>::quiet_NaN();
        }

        if (nominal[row] >= fs / 2.0)
        {
            for (auto& channel : sheet.channels)
                for (auto& h : channel.harmonics[row].h)
                    h = SpecSheet::Figure::missing ("the tone lies beyond Nyquist at this sample rate");

            continue;
        }

        steps.push_back ({ "harmonics at " + juce::String (nominal[row]) + " Hz", harmonic, sine, harmonicsLevelDb,
                           SinePeriods::oddForFrequency (nominal[row], fs, n), 0.25,
                           [this, row] (AudioThread& e) { readHarmonics (e, row); }, nullptr });
    }

    // The aliasing step exists only when its tone lies below Nyquist; otherwise the figure is set
    // missing at once.
    if (aliasingNominalHz < fs / 2.0)
        steps.push_back ({ "aliasing", harmonic, sine, harmonicsLevelDb, SinePeriods::oddForFrequency (aliasingNominalHz, fs, n), 0.25,
                           [this] (AudioThread& e) { readAliasing (e); }, nullptr });
    else
        sheet.aliasingDb = SpecSheet::Figure::missing ("the tone lies beyond Nyquist at this sample rate");

    // Crosstalk and the real-time audit run outside the engine's loop (see the class comment).
    steps.push_back ({ "crosstalk", -1, -1, -20.0, tonePeriods, 0.25, nullptr,
                       [this] (AudioThread& e) { measureCrosstalk (e); } });
    // These last two steps have mode -1 and no reader, which makes start() run them directly
    // instead of waiting for engine blocks.
    steps.push_back ({ "real-time audit", -1, -1, 0.0, tonePeriods, 0.0, nullptr,
                       [this] (AudioThread& e) { auditRealtime (e); } });
}

//==============================================================================
void SpecSheetMeasurement::start (AudioThread& engine, size_t index)
{
    // Any run of consecutive stopped steps is executed here in order, so control returns to the
    // engine only at a step that reads blocks.
    current = index;

    while (current < steps.size() && steps[current].read == nullptr)
    {
        steps[current].runStopped (engine);
        ++current;
    }

    // Passing the last step finishes the measurement; finish() marks it complete.
    if (current >= steps.size())
    {
        finish (engine);
        return;
    }

    auto& step = steps[current];

    // The sweep step's level comes from the first channel whose search is still running. Once
    // every search is done, it comes from the next planned curve level.
    if (step.stage == "level at 1 % THD")
    {
        bool searching = false;

        for (const auto& search : channelSearches)
            if (! search.isDone())
            {
                step.levelDb = search.nextLevel();
                searching = true;
                break;
            }

        // The searches done, THD+N against level goes on up to full scale in the coarse steps.
        if (! searching && ! curveLevels.empty())
            step.levelDb = curveLevels.front();
    }

    // The mode is changed only when it differs, which avoids resetting the engine between steps of
    // the same analysis.
    if (engine.getAnalysisMode() != step.mode || engine.getSignalType() != step.signal)
        EngineFactory::setMode (engine, step.mode, step.signal);

    // The idle step's minus infinity is played as zero amplitude in both analyses instead of going
    // through setLevel.
    if (std::isinf (step.levelDb) && step.levelDb < 0.0)
    {
        engine.harmonicAmplitude = 0.0;
        engine.linearAmplitude = 0.0;
    }
    else
    {
        EngineFactory::setLevel (engine, step.levelDb);
    }

    if (engine.numOfSinePeriods.load() != step.periods)
        EngineFactory::setSinePeriods (engine, step.periods);

    // The block playing now may have been made before the change; the ones after it carry
    // the previous signal through the plug-in's memory for settleSeconds.
    const auto settle = (juce::int64) std::ceil (step.settleSeconds * engine.sampleRate / engine.blockSize);
    // Readiness is counted in engine blocks. For example, 0.25 s at 48 kHz with 4096-sample blocks
    // settles for 3 blocks, so readyAt is now plus 5; a zero settle time still waits now plus 3.
    readyAt = engine.blocksProcessed.load() + 2 + juce::jmax ((juce::int64) 1, settle);
}

// Each call reads at most one step. It returns 1.0 only once complete, and otherwise a fraction
// capped at 0.99.
double SpecSheetMeasurement::poll (AudioThread& engine)
{
    // The base poll runs first, before any completion check.
    Measurement::poll (engine);

    if (complete)
        return 1.0;

    // Reading waits until readyAt, so the step's blocks have passed through the plug-in before its
    // analysis is taken.
    if (current < steps.size() && engine.blocksProcessed.load() >= readyAt)
    {
        auto& step = steps[current];
        const bool levelStep = step.stage == "level at 1 % THD";
        step.read (engine);

        bool repeat = false;

        // The sweep step repeats while any channel's search still needs a level. After that it
        // repeats once for each planned curve level.
        if (levelStep)
        {
            for (const auto& search : channelSearches)
                repeat = repeat || ! search.isDone();

            // The curve levels are planned once, when the searches first finish. The level just
            // read belongs to a search, so nothing is erased from the list on this read.
            if (! repeat && ! curveLevelsPlanned)
            {
                curveLevelsPlanned = true;
                double highest = -1000.0;

                for (const auto& channel : sheet.channels)
                    for (const auto& point : channel.thdnOverLevel)
                        highest = juce::jmax (highest, point.first);

                // Levels go in 3 dB steps from just above the highest level measured up to 0 dBFS.
                // For example, a highest level of -10.2 gives -9, -6, -3 and 0. When no THD+N
                // point exists, highest stays at -1000 and no level is planned.
                for (double level = std::floor (highest / 3.0) * 3.0 + 3.0; level <= 0.0 && highest > -1000.0; level += 3.0)
                    curveLevels.push_back (level);
            }
            else if (! repeat && ! curveLevels.empty() && step.levelDb == curveLevels.front())
            {
                // A curve level is removed only after the step has actually played it.
                curveLevels.erase (curveLevels.begin());
            }

            repeat = repeat || ! curveLevels.empty();
        }

        // A repeat calls start() on the same index, which picks the next level for the sweep step.
        start (engine, repeat ? current : current + 1);
    }

    if (complete)
        return 1.0;

    // The sweep's progress counts the channel whose search has measured the most levels, capped at
    // expectedLevelSteps.
    int levelStepsDone = 0;

    for (const auto& search : channelSearches)
        levelStepsDone = juce::jmax (levelStepsDone, (int) search.getMeasured().size());

    const double total = (double) steps.size() + expectedLevelSteps;
    // For example, 30 steps, current 5 and 10 sweep levels give 15 / 57, about 0.26.
    return juce::jlimit (0.0, 0.99, ((double) current + juce::jmin (levelStepsDone, expectedLevelSteps)) / total);
}

//==============================================================================
void SpecSheetMeasurement::readSilence (AudioThread& engine)
{
    // Holding the lock keeps the spectra and outputs from one block consistent across all
    // channels.
    const juce::ScopedLock sl (engine.resultLock);
    const double fs = engine.sampleRate;
    const int n = engine.blockSize;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& channel = sheet.channels[(size_t) ch];
        const double* spectrum = engine.getOutputSpectrum (ch);
        // The reason tells an all-zero output apart from output that merely has nothing in the
        // band.
        const bool quiet = isSilent (outputOf (engine, ch), n);
        const juce::String reason = quiet ? "the output is digital silence (every sample 0)" : "no output in the band";

        // Both noise levels share a reason. Only the second call applies A-weighting, as its last
        // argument shows.
        channel.idleNoiseDbfs = SpecSheet::Figure::of (SpecSheetMeasures::bandLevelDbfs (spectrum, n, fs, false), reason);
        channel.idleNoiseAWeightedDbfs = SpecSheet::Figure::of (SpecSheetMeasures::bandLevelDbfs (spectrum, n, fs, true), reason);
        // A mean of exactly 0 yields no DC level, which the missing reason describes.
        channel.dcOffsetDbfs = SpecSheet::Figure::of (SpecSheetMeasures::dcDbfs (SpecSheetMeasures::mean (outputOf (engine, ch), n)),
                                                      "no DC: the output's mean is 0");
    }
}

// Reads the linear analysis of the impulse: per-channel magnitude response, gain at the reference
// frequency, deviation and -3 dB points, and the latency of the first channel that is not silent.
void SpecSheetMeasurement::readImpulse (AudioThread& engine)
{
    const juce::ScopedLock sl (engine.resultLock);
    const double fs = engine.sampleRate;
    const int n = engine.blockSize;
    // The impulse height is converted from dBFS to linear so the response is measured relative to
    // the impulse that was played.
    const double height = std::pow (10.0, impulseLevelDb / 20.0);
    bool latencyFound = false;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& channel = sheet.channels[(size_t) ch];
        const double* spectrum = engine.getOutputSpectrum (ch);
        const bool quiet = isSilent (outputOf (engine, ch), n);
        const juce::String missing = quiet ? silentReason : juce::String ("nothing came through at 1 kHz");
        // The full response feeds the figures; only the thinned copy is stored for the picture.
        const auto response = SpecSheetMeasures::magnitudeResponse (spectrum, n, fs, height);
        const auto figures = SpecSheetMeasures::responseFigures (response);

        // The reference frequency is a path condition, so each channel overwrites it and the last
        // channel's value is kept.
        sheet.responseReferenceHz = figures.referenceHz;
        channel.response = thin (response);
        channel.gainAt1kDb = SpecSheet::Figure::of (figures.referenceGainDb, missing);
        channel.responseDeviationDb = SpecSheet::Figure::of (figures.deviationDb, quiet ? silentReason : juce::String ("the response holds a zero in the band"));

        const juce::String never = "the response never falls 3 dB below its 1 kHz gain";
        // When the 1 kHz gain exists, a missing -3 dB point means the response never falls that
        // far. Without the gain, the gain's own reason applies.
        channel.lowerMinus3DbHz = SpecSheet::Figure::of (figures.lowerMinus3DbHz, figures.referenceGainDb ? never : missing);
        channel.upperMinus3DbHz = SpecSheet::Figure::of (figures.upperMinus3DbHz, figures.referenceGainDb ? never : missing);

        // Latency is taken from the first channel that is not silent and not repeated for later
        // channels.
        if (! quiet && ! latencyFound)
        {
            latencyFound = true;
            const auto estimate = LinearMeasurement::estimateImpulseDelay (outputOf (engine, ch), spectrum, n);
            // The estimate is rounded to hundredths of a sample, and adding 0.0 turns a rounded
            // -0.0 into 0.0.
            sheet.measuredLatencySamples = SpecSheet::Figure::of (std::round (estimate.samples * 100.0) / 100.0 + 0.0, {});
        }
    }

    // If every channel was silent, the latency carries this reason instead of a value.
    if (! latencyFound)
        sheet.measuredLatencySamples = SpecSheet::Figure::missing ("the output is silent: no impulse came through");
}

// The level decides what is stored: -1 gives THD+N and the DC offset with tone, -20 gives THD+N
// and the interchannel phase, and any other level (the -60 step) gives the dynamic range.
void SpecSheetMeasurement::readTone (AudioThread& engine, double levelDb)
{
    const juce::ScopedLock sl (engine.resultLock);
    const double fs = engine.sampleRate;
    const int n = engine.blockSize;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& channel = sheet.channels[(size_t) ch];
        const double* spectrum = engine.getOutputSpectrum (ch);
        const bool quiet = isSilent (outputOf (engine, ch), n);
        const juce::String missing = quiet ? silentReason : noToneReason;
        // THD+N is computed at the tone's bin, tonePeriods, because the tone is coherent with the
        // block.
        const auto thdN = SpecSheetMeasures::thdNDb (spectrum, n, fs, tonePeriods);

        // The exact comparisons rely on plan() passing these constants unchanged.
        if (levelDb == -1.0)
        {
            channel.thdnAtMinus1DbfsDb = SpecSheet::Figure::of (thdN, missing);
            // The mean of a coherent tone is 0 but for the rounding of its samples: a DC that far
            // below the tone is the floor of the measurement, not the plug-in's.
            const auto dc = SpecSheetMeasures::dcDbfs (SpecSheetMeasures::mean (outputOf (engine, ch), n));
            // For example, at -1 dBFS the floor sits resolutionFloorDb relative to -1 dB; a DC
            // below that is reported only as lying below the floor.
            const double floor = levelDb + SpecSheetMeasures::resolutionFloorDb;

            if (dc.has_value() && *dc < floor)
                channel.dcOffsetWithToneDbfs = SpecSheet::Figure::belowFloor (floor, "no DC above the resolution of the tone's samples");
            else
                channel.dcOffsetWithToneDbfs = SpecSheet::Figure::of (dc, "no DC: the output's mean is 0");
        }
        else if (levelDb == -20.0)
        {
            channel.thdnAtMinus20DbfsDb = SpecSheet::Figure::of (thdN, missing);
        }
        else if (! thdN.has_value())
        {
            channel.dynamicRangeDb = SpecSheet::Figure::missing (missing);
        }
        else
        {
            // The dynamic range is derived from the -60 dBFS THD+N, and atFloor marks a result
            // held at the analyser's floor.
            const auto range = SpecSheetMeasures::dynamicRange (*thdN);
            channel.dynamicRangeDb = SpecSheet::Figure::of (range.db, {});
            channel.dynamicRangeDb.atFloor = range.atFloor;
        }
    }

    // The phase is read once, at -20 dBFS, from the spectra of the first two channels.
    if (levelDb == -20.0)
    {
        if (numChannels < 2)
            sheet.interchannelPhaseDeg = SpecSheet::Figure::missing ("mono: one output channel");
        else
            sheet.interchannelPhaseDeg = SpecSheet::Figure::of (
                SpecSheetMeasures::relativePhaseDeg (engine.getOutputSpectrum (0), engine.getOutputSpectrum (1), n, tonePeriods),
                "the tone did not come through both channels");
    }
}

// Reads one sweep level for every channel: it adds THD+N and THD points to the curves and feeds
// each channel's search.
void SpecSheetMeasurement::readLevelStep (AudioThread& engine)
{
    const juce::ScopedLock sl (engine.resultLock);
    const double fs = engine.sampleRate;
    const int n = engine.blockSize;
    // The level comes from the step, which start() set from a search or from the curve levels.
    const double level = steps[current].levelDb;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& channel = sheet.channels[(size_t) ch];
        auto& search = channelSearches[(size_t) ch];
        const double* spectrum = engine.getOutputSpectrum (ch);
        const auto thd = SpecSheetMeasures::thdDb (spectrum, n, fs, tonePeriods);

        // A point is added only when its analysis gives a value, so the curves can have different
        // lengths.
        if (const auto thdN = SpecSheetMeasures::thdNDb (spectrum, n, fs, tonePeriods))
            channel.thdnOverLevel.emplace_back (level, *thdN);

        if (thd.has_value())
            channel.thdOverLevel.emplace_back (level, *thd);

        // A search takes the result only when this level is the one it asked for. A channel whose
        // search waits on another level just gains curve points until the step plays its level.
        if (! search.isDone() && search.nextLevel() == level)
            search.record (thd);
    }
}

// Fills one harmonic row per channel, H2 to H9, each relative to the fundamental.
void SpecSheetMeasurement::readHarmonics (AudioThread& engine, size_t row)
{
    const juce::ScopedLock sl (engine.resultLock);
    const double fs = engine.sampleRate;
    const int n = engine.blockSize;
    // The tone's period count is its FFT bin, since k periods per block fall in bin k.
    const int bin = steps[current].periods;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& harmonics = sheet.channels[(size_t) ch].harmonics[row];
        const double* spectrum = engine.getOutputSpectrum (ch);
        const bool quiet = isSilent (outputOf (engine, ch), n);
        // The noise floor is taken once per channel and shared by the eight harmonic orders.
        const double floor = SpecSheetMeasures::floorDb (spectrum, n, fs, bin);
        harmonics.frequencyHz = SinePeriods::toFrequency (bin, fs, n);

        for (int order = 2; order <= 9; ++order)
        {
            const auto h = SpecSheetMeasures::harmonic (spectrum, n, bin, order, floor);
            auto& figure = harmonics.h[order - 2];
            using State = SpecSheetMeasures::Harmonic::State;

            // Each state maps to one kind of figure: a value, a below-floor bound, or a reason
            // (above Nyquist, or no tone, split into silent and non-silent output).
            switch (h.state)
            {
                case State::measured:      figure = SpecSheet::Figure::of (h.db, {}); break;
                case State::belowFloor:    figure = SpecSheet::Figure::belowFloor (h.db, "no harmonic stands 10 dB above the noise floor"); break;
                case State::aboveNyquist:  figure = SpecSheet::Figure::missing ("the harmonic lies above Nyquist"); break;
                case State::noTone:        figure = SpecSheet::Figure::missing (quiet ? silentReason : noToneReason); break;
            }
        }
    }
}

// Reads the aliasing tone and keeps the worst channel's figure. The figure stays missing with
// noToneReason when no channel passes the tone.
void SpecSheetMeasurement::readAliasing (AudioThread& engine)
{
    const juce::ScopedLock sl (engine.resultLock);
    const int n = engine.blockSize;
    const int bin = steps[current].periods;
    analysis::AliasingMeasure measure;
    // The measure is prepared for this block size before use.
    measure.prepare (n);
    sheet.aliasingToneHz = SinePeriods::toFrequency (bin, engine.sampleRate, n);
    sheet.aliasingDb = SpecSheet::Figure::missing (noToneReason);
    bool anyTone = false;

    // The path aliases as much as its worst channel.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        // The result is held by reference, so it must be used before the next call to measure.
        const auto& r = measure.measure (engine.getOutputSpectrum (ch), n, bin, engine.sampleRate);

        if (! r.toneCameThrough)
            continue;

        // Without a measured alias, the bound is the noise floor plus the measure's margin.
        SpecSheet::Figure figure = r.aliasingDb.has_value()
            ? SpecSheet::Figure::of (r.aliasingDb, {})
            : SpecSheet::Figure::belowFloor (r.noiseFloorDb + analysis::AliasingMeasure::marginDb,
                                             "no alias stands 10 dB above the noise floor");

        // Measured values rank by their number. Below-floor bounds rank 1000 dB below their bound,
        // so any measured figure beats them, and missing figures rank last.
        const auto rank = [] (const SpecSheet::Figure& f) { return f.value ? *f.value : f.below ? *f.below - 1000.0 : -1.0e9; };

        // The first channel with a tone always replaces the initial missing figure; later channels
        // replace it only if they rank higher.
        if (! anyTone || rank (figure) > rank (sheet.aliasingDb))
            sheet.aliasingDb = figure;

        anyTone = true;
    }
}

//==============================================================================
void SpecSheetMeasurement::measureCrosstalk (AudioThread& engine)
{
    // Drives the first input alone at 1 kHz and 10 kHz through the processor while the engine's
    // loop is stopped. Each driven output is compared with the other output at the tone's bin.
    const double fs = engine.sampleRate;
    const int n = engine.blockSize;
    const double nominal[2] { 1000.0, 10000.0 };
    const int inputs = engine.getNumMeasuredChannels();

    // The tone frequencies are recorded even when the measurement cannot run.
    for (int i = 0; i < 2; ++i)
        sheet.crosstalkHz[i] = SinePeriods::toFrequency (SinePeriods::oddForFrequency (nominal[i], fs, n), fs, n);

    // Crosstalk needs two inputs, two drawn outputs and a plug-in; failing any of these marks both
    // figures missing and leaves the engine running.
    if (inputs < 2 || numChannels < 2 || engine.processor == nullptr)
    {
        for (auto& figure : sheet.crosstalkDb)
            figure = SpecSheet::Figure::missing ("mono: no second channel");

        return;
    }

    // The tone into the first input alone, through the engine's processing path while its
    // loop is stopped; the engine starts again afterwards.
    const bool wasRunning = engine.isThreadRunning();
    // The path below calls the processor directly, so the engine's loop must not run it at the
    // same time.
    engine.stopThread (5000);

    const int channels = engine.workBuffer.getNumChannels();
    juce::AudioBuffer<double> block (channels, n);
    juce::AudioBuffer<float> image (channels, n);
    ProcessingPath path (*engine.processor, engine.subBlockSize);
    FFTReal<double> fft (n);
    std::vector<double> spectra[2] { std::vector<double> ((size_t) n), std::vector<double> ((size_t) n) };
    // Enough passes for about 0.25 s plus two blocks; for example, at 48 kHz with 4096 samples
    // that is 2 + 3 = 5 passes.
    const auto settlePasses = 2 + (int) std::ceil (0.25 * fs / n);
    // The level is the step's, -20 dBFS in plan(), which gives an amplitude of 0.1.
    const double amplitude = std::pow (10.0, steps[current].levelDb / 20.0);

    for (int i = 0; i < 2; ++i)
    {
        const int bin = SinePeriods::oddForFrequency (nominal[i], fs, n);

        // A tone at or above Nyquist is skipped with a reason; the other tone is still measured.
        if (nominal[i] >= fs / 2.0)
        {
            sheet.crosstalkDb[i] = SpecSheet::Figure::missing ("the tone lies beyond Nyquist at this sample rate");
            continue;
        }

        bool finite = true;

        // Each pass starts from cleared buffers and the same sine, so the plug-in settles on the
        // tone. The outputs of the last pass are analysed, and only that pass's finiteness check
        // decides.
        for (int pass = 0; pass < settlePasses; ++pass)
        {
            block.clear();
            image.clear();
            TestSignalGenerator::writeSine (block, 1, bin, amplitude);
            path.process (block, image, inputs);
            finite = path.countNonFiniteOutput (block, image) == 0;
        }

        if (! finite)
        {
            sheet.crosstalkDb[i] = SpecSheet::Figure::missing ("the plug-in's output held NaN or infinity");
            continue;
        }

        // The FFT reads the block's first two channels, which are the driven output and the other
        // output.
        for (int ch = 0; ch < 2; ++ch)
            fft.transform (spectra[ch].data(), block.getReadPointer (ch));

        // A level under resolutionFloorDb is reported only as lying below that floor.
        const auto level = SpecSheetMeasures::relativeLevelDb (spectra[0].data(), spectra[1].data(), n, bin);

        if (! level.has_value())
            sheet.crosstalkDb[i] = SpecSheet::Figure::missing ("the driven channel's output holds no tone");
        else if (*level < SpecSheetMeasures::resolutionFloorDb)
            sheet.crosstalkDb[i] = SpecSheet::Figure::belowFloor (SpecSheetMeasures::resolutionFloorDb,
                                                                  "nothing of the driven channel reaches the other one");
        else
            sheet.crosstalkDb[i] = SpecSheet::Figure::of (level, {});
    }

    // The engine restarts only if it was running before, so a caller that had stopped it keeps it
    // stopped.
    if (wasRunning)
        engine.startThread();
}

// Runs RealtimeAudit on the engine's processor with the engine's loop stopped. The audit's figures
// go into the sheet's real-time list and into the realtimeAudit object.
void SpecSheetMeasurement::auditRealtime (AudioThread& engine)
{
    sheet.realtimeSecondsPerSize = realtimeSecondsPerSize;
    sheet.realtimeSilenceSeconds = realtimeSilenceSeconds;

    // Without a processor, every real-time figure is marked missing, so the sheet still lists them
    // all.
    if (engine.processor == nullptr)
    {
        sheet.realtime = realtimeFiguresMissing ("no plug-in");
        return;
    }

    // The audit calls the processor itself: the engine's loop must not run meanwhile.
    const bool wasRunning = engine.isThreadRunning();

    // A stop that times out leaves the audit unrun and every figure missing, because auditing
    // would call the processor while the loop still runs it.
    if (! engine.stopThread (5000))
    {
        sheet.realtime = realtimeFiguresMissing ("the engine did not stop: the plug-in hangs");
        return;
    }

    RealtimeAudit::Settings auditSettings;
    auditSettings.sampleRate = engine.sampleRate;
    // Audit sizes come from realtimeBlockSizes, the same list realtimeFiguresOf walks.
    auditSettings.blockSizes.assign (std::begin (realtimeBlockSizes), std::end (realtimeBlockSizes));
    auditSettings.secondsPerSize = realtimeSecondsPerSize;
    auditSettings.silenceSeconds = realtimeSilenceSeconds;
    const auto figures = RealtimeAudit::measure (*engine.processor, auditSettings);

    // The prepared block size explains any size the audit leaves out because it exceeds the
    // plug-in's preparation.
    sheet.realtime = realtimeFiguresOf (figures, engine.processor->getBlockSize());

    // The sheet's var takes ownership of the object before writeFigures fills it.
    auto* audit = new juce::DynamicObject();
    sheet.realtimeAudit = juce::var (audit);
    RealtimeMeasurement::writeFigures (figures, *audit);

    // The engine restarts only if it was running before the audit.
    if (wasRunning)
        engine.startThread();
}

// Runs when start() passes the last step. It fixes each channel's 1 % THD figure from its search
// outcome and sorts the sweep curves.
void SpecSheetMeasurement::finish (AudioThread&)
{
    complete = true;
    // Setting current past the end keeps poll() and getStage() from touching a step again.
    current = steps.size();

    for (size_t ch = 0; ch < sheet.channels.size(); ++ch)
    {
        auto& channel = sheet.channels[ch];
        const auto& search = channelSearches[ch];
        using Outcome = analysis::LevelSearch::Outcome;

        // A search that is still running when the steps end is reported like one that never
        // measured: the tone did not come through.
        switch (search.getOutcome())
        {
            case Outcome::found:
                channel.levelAtOnePercentThdDbfs = SpecSheet::Figure::of (search.getLevel(), {});
                break;
            case Outcome::neverReached:
                channel.levelAtOnePercentThdDbfs = SpecSheet::Figure::missing ("THD stays below 1 % up to 0 dBFS");
                break;
            case Outcome::reachedAtLowest:
                channel.levelAtOnePercentThdDbfs = SpecSheet::Figure::missing ("THD is 1 % or more already at -60 dBFS");
                break;
            case Outcome::notMeasured:
            case Outcome::searching:
                channel.levelAtOnePercentThdDbfs = SpecSheet::Figure::missing (noToneReason);
                break;
        }

        // The coarse sweep and its refinement, in rising level.
        for (auto* curve : { &channel.thdnOverLevel, &channel.thdOverLevel })
            std::sort (curve->begin(), curve->end());
    }
}

//==============================================================================
MeasurementResult SpecSheetMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    // The reported latency is taken from the path at extraction, so it is set here rather than
    // during the steps.
    MeasurementResult result;
    // This figure must be set before toJson, which writes it among the path figures.
    sheet.reportedLatencySamples = SpecSheet::Figure::of ((double) path.latency, {});
    result.figures->setProperty ("specsheet", sheet.toJson());

    // The magnitude responses as the curves of the text export (Hz, dB).
    for (const auto& channel : sheet.channels)
    {
        analysis::Curve curve;

        // Points with a non-finite dB value are dropped, because the text export's curves take
        // only finite numbers.
        for (const auto& [f, db] : channel.response)
            if (std::isfinite (db))
                curve.push_back ({ (float) f, (float) db });

        result.curves.push_back (std::move (curve));
    }

    return result;
}
