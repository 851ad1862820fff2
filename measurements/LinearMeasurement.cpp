/*
 * Analyses the linear view's response to an impulse or to noise. After the first block, each noise
 * block adds its per-bin power to one sum per channel, and poll reports progress by how many
 * blocks have been summed. extractResult reports the measured latency and polarity for an impulse,
 * or the gain at the test bin. For noise it reports the averaged level and magnitude. It also
 * gives one curve per channel in plot coordinates. The static computeCurve, computeDecaySlices,
 * axes and peakLevelDb also work straight from the engine's latest block under resultLock. A
 * caller-owned Workspace keeps transforms and decay slices between calls.
 */
#include "measurements/LinearMeasurement.h"
#include "analysis/LinearCurves.h"
#include "analysis/SpectrumMeasures.h"
#include "engine/AudioThread.h"

#include <cmath>
#include <limits>

LinearMeasurement::LinearMeasurement (const MeasurementSettings& s, bool isNoise)
    : Measurement (s), noise (isNoise) {}

int LinearMeasurement::getAnalysisMode() const noexcept     { return AnalysisMode::linear; }
int LinearMeasurement::getSignalType() const noexcept       { return noise ? SignalType::noise : SignalType::impulse; }

void LinearMeasurement::begin (AudioThread& engine)
{
    Measurement::begin (engine);
    // Clearing is needed because blockCompleted's resize keeps existing sums; without it a second
    // run would add onto the first run's power.
    noisePower[0].clear();
    noisePower[1].clear();
    noiseBlocksSeen = 0;
}

double LinearMeasurement::poll (AudioThread& engine)
{
    const double settled = Measurement::poll (engine);
    // Measurement::poll still runs, so blocksSeen counts and blockCompleted fires. With noise,
    // progress is the share of noiseBlocks summed: 8 of 16 gives 0.5.
    return noise ? juce::jmin (1.0, noiseBlocksSeen / (double) noiseBlocks) : settled;
}

void LinearMeasurement::blockCompleted (AudioThread& engine)
{
    // The first block after the start may still hold the impulse of an earlier run.
    if (! noise || blocksSeen <= 1)
        return;

    const int blockSize = engine.blockSize;
    // Up to two channels, which matches noisePower's size. A null processor gives −1 and a
    // processor without an output bus gives 0; either way the loop is skipped, though
    // noiseBlocksSeen still counts up.
    const int numChannels = getNumDrawnChannels (engine.processor);
    const juce::ScopedLock sl (engine.resultLock);

    // Power spectra of distinct blocks, averaged.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const double* spectrum = engine.getOutputSpectrum (channel);
        auto& sum = noisePower[channel];
        // N/2 + 1 bins from DC to Nyquist inclusive (a 1024-sample block gives 513). Growing keeps
        // the sums already held.
        sum.resize ((size_t) blockSize / 2 + 1, 0.0);

        for (int k = 0; k <= blockSize / 2; ++k)
            sum[(size_t) k] += analysis::SpectrumMeasures::binPower (spectrum, blockSize, k);
    }

    ++noiseBlocksSeen;
}

// Impulse, phase and magnitude are drawn here directly. Group delay and decay go to the options
// overload with a throwaway Workspace, so nothing is cached between calls and decay draws slice 0
// of the default slices.
void LinearMeasurement::computeCurve (AudioThread& engine, int channel, LinearDisplay display, bool isNoise,
                                      float linearRangeDb, int latency, analysis::Curve& curve)
{
    const int n = engine.blockSize;
    // juce::CriticalSection is re-entrant, so the options overload can take resultLock again on
    // this thread without blocking.
    const juce::ScopedLock rl (engine.resultLock);

    switch (display)
    {
        case LinearDisplay::impulseResponse:
            analysis::LinearCurves::computeImpulseResponse (channel == 0 ? engine.outputLeft.get() : engine.outputRight.get(), n, curve);
            break;

        case LinearDisplay::phase:
            analysis::LinearCurves::computePhase (engine.getOutputSpectrum (channel), n, latency, curve);
            break;

        case LinearDisplay::magnitude:
            analysis::LinearCurves::computeMagnitude (engine.getOutputSpectrum (channel), n, engine.sampleRate,
                                                      isNoise, linearRangeDb, curve);
            break;

        case LinearDisplay::groupDelay:
        case LinearDisplay::decay:
        {
            CurveOptions options;
            options.display = display;
            options.noise = isNoise;
            options.linearRangeDb = linearRangeDb;
            options.latency = latency;
            Workspace workspace;
            computeCurve (engine, channel, options, workspace, curve);
            break;
        }
    }
}

void LinearMeasurement::computeCurve (AudioThread& engine, int channel, const CurveOptions& options, Workspace& workspace,
                                      analysis::Curve& curve, int slice, double decayStepMs, int decaySlices)
{
    const int n = engine.blockSize;

    switch (options.display)
    {
        case LinearDisplay::impulseResponse:
            // The impulse response has no options beyond the channel, so this reuses the plain
            // overload.
            computeCurve (engine, channel, options.display, options.noise, options.linearRangeDb, options.latency, curve);
            return;

        case LinearDisplay::phase:
        {
            const juce::ScopedLock rl (engine.resultLock);
            analysis::LinearCurves::computePhase (engine.getOutputSpectrum (channel), n,
                                                  options.removeLatency ? options.latency : 0, curve);
            return;
        }

        case LinearDisplay::magnitude:
        {
            const juce::ScopedLock rl (engine.resultLock);
            analysis::LinearCurves::computeSmoothedMagnitude (engine.getOutputSpectrum (channel), n, engine.sampleRate,
                                                              options.noise, options.linearRangeDb, options.smoothing,
                                                              workspace.curves, curve);
            return;
        }

        case LinearDisplay::groupDelay:
        {
            // The transform is rebuilt only when it is missing or the engine's block size has
            // changed.
            if (workspace.groupDelay == nullptr || workspace.groupDelay->getBlockSize() != n)
                workspace.groupDelay = std::make_unique<analysis::GroupDelay> (n);

            {
                // The lock covers only the reads of the engine's buffers. Turning workspace.delays
                // into a curve happens after the lock is released.
                const juce::ScopedLock rl (engine.resultLock);
                const double* samples = channel == 0 ? engine.outputLeft.get() : engine.outputRight.get();
                workspace.groupDelay->compute (samples, engine.getOutputSpectrum (channel),
                                               options.removeLatency ? (double) options.latency : 0.0, workspace.delays);
            }

            analysis::LinearCurves::computeGroupDelay (workspace.delays, n, engine.sampleRate, options.smoothing,
                                                       workspace.curves, curve, options.groupDelayLowestMs,
                                                       options.groupDelayHighestMs);
            return;
        }

        case LinearDisplay::decay:
        {
            const auto& slices = computeDecaySlices (engine, channel, decayStepMs, decaySlices, options.smoothing, workspace);

            // A slice index outside the computed slices yields an empty curve rather than an
            // out-of-range read.
            if (slice < 0 || slice >= (int) slices.levels.size())
            {
                curve.clear();
                return;
            }

            analysis::LinearCurves::computeDecaySlice (slices.levels[(size_t) slice], n, engine.sampleRate,
                                                       std::isfinite (options.decayTop) ? options.decayTop
                                                                                        : decayTopDb (options.linearRangeDb),
                                                       curve);
            return;
        }
    }
}

const LinearMeasurement::Workspace::DecaySlices& LinearMeasurement::computeDecaySlices (AudioThread& engine, int channel, double stepMs,
                                                                                        int numSlices,
                                                                                        analysis::FractionalOctaveSmoothing::Width smoothing,
                                                                                        Workspace& workspace)
{
    const int n = engine.blockSize;
    // The cache index is clamped to 0 or 1, but the cache checks below compare the raw channel, so
    // any other channel only matches a cache entry stored for that same value.
    auto& cached = workspace.decaySlices[juce::jlimit (0, 1, channel)];
    const auto block = engine.blocksProcessed.load();

    // The slices' bands: 1/48 octave, or the smoothing asked for when it is wider.
    using Width = analysis::FractionalOctaveSmoothing::Width;
    const auto bands = smoothing == Width::none || smoothing == Width::octave48 ? Width::octave48 : smoothing;

    // Fast path: the same engine, block and settings return the cache without copying any samples.
    if (cached.engine == &engine && cached.block == block && cached.channel == channel && cached.stepMs == stepMs
         && cached.numSlices == numSlices && cached.smoothing == bands && (int) cached.levels.size() == numSlices)
        return cached;

    if (workspace.decay == nullptr || workspace.decay->getBlockSize() != n)
        workspace.decay = std::make_unique<analysis::SpectralDecay> (n);

    {
        // A copy, so that the slices' transforms run without the engine's lock.
        const juce::ScopedLock rl (engine.resultLock);
        const double* samples = channel == 0 ? engine.outputLeft.get() : engine.outputRight.get();
        // Copied on every miss of the fast path, because the comparison below needs the current
        // response.
        workspace.samples.assign (samples, samples + n);
    }

    // A steady plug-in answers every impulse alike: a new block with the same response
    // keeps the slices.
    if (cached.engine == &engine && cached.channel == channel && cached.stepMs == stepMs && cached.numSlices == numSlices
         && cached.smoothing == bands && (int) cached.levels.size() == numSlices && cached.samples == workspace.samples)
    {
        // Only the block stamp moves forward, so the next frame of this block takes the fast path.
        cached.block = block;
        return cached;
    }

    analysis::SpectralDecay::Settings settings;
    settings.stepMs = stepMs;
    settings.numSlices = numSlices;
    settings.smoothing = bands;
    // Writes the levels and times straight into the cache. The settings that keyed them are
    // recorded only after this call.
    workspace.decay->compute (workspace.samples.data(), engine.sampleRate, settings, cached.levels, cached.times);

    cached.samples = workspace.samples;
    cached.engine = &engine;
    cached.block = block;
    cached.channel = channel;
    cached.stepMs = stepMs;
    cached.numSlices = numSlices;
    cached.smoothing = bands;
    return cached;
}

analysis::PlotAxes LinearMeasurement::axes (LinearDisplay display, int blockSize, float sampleRate, bool isNoise, float linearRangeDb)
{
    switch (display)
    {
        case LinearDisplay::impulseResponse:  return analysis::LinearCurves::impulseAxes (blockSize, sampleRate);
        case LinearDisplay::phase:            return analysis::LinearCurves::phaseAxes (blockSize, sampleRate);
        case LinearDisplay::groupDelay:       return analysis::LinearCurves::groupDelayAxes (blockSize, sampleRate);
        case LinearDisplay::decay:            return analysis::LinearCurves::decayAxes (blockSize, sampleRate, decayTopDb (linearRangeDb));
        case LinearDisplay::magnitude:        break;
    }

    return analysis::LinearCurves::magnitudeAxes (blockSize, sampleRate, isNoise, linearRangeDb);
}

// Only group delay, with its custom range, and decay, with an explicit top, need more than the
// display overload takes.
analysis::PlotAxes LinearMeasurement::axes (const CurveOptions& options, int blockSize, float sampleRate)
{
    if (options.display == LinearDisplay::groupDelay)
        return analysis::LinearCurves::groupDelayAxes (blockSize, sampleRate, options.groupDelayLowestMs, options.groupDelayHighestMs);

    if (options.display == LinearDisplay::decay && std::isfinite (options.decayTop))
        return analysis::LinearCurves::decayAxes (blockSize, sampleRate, options.decayTop);

    return axes (options.display, blockSize, sampleRate, options.noise, options.linearRangeDb);
}

// Reads the transform in FFTReal's layout, with the real part at [k] and the imaginary part at
// [n/2 + k]. DC and Nyquist are skipped. A magnitude of 1 gives 0 dB and 0.5 about −6.02 dB.
double LinearMeasurement::peakLevelDb (AudioThread& engine, int channel)
{
    const int n = engine.blockSize;
    const juce::ScopedLock rl (engine.resultLock);
    const double* spectrum = engine.getOutputSpectrum (channel);
    double strongest = 0.0;

    for (int k = 1; k < n / 2; ++k)
        strongest = juce::jmax (strongest, std::hypot (spectrum[k], spectrum[n / 2 + k]));

    return strongest > 0.0 ? 20.0 * std::log10 (strongest) : -std::numeric_limits<double>::infinity();
}

double LinearMeasurement::estimateDelay (const double* samples, const double* spectrum, int n)
{
    return estimateImpulseDelay (samples, spectrum, n).samples;
}

LinearMeasurement::DelayEstimate LinearMeasurement::estimateImpulseDelay (const double* samples, const double* spectrum, int n)
{
    constexpr double pi = 3.14159265358979323846;
    int peak = 0;

    // Keeps the earliest sample among equal magnitudes.
    for (int i = 1; i < n; ++i)
        if (std::abs (samples[i]) > std::abs (samples[peak]))
            peak = i;

    // The largest magnitude is zero only if every sample is, so silence returns a zero delay that
    // is not inverted.
    if (samples[peak] == 0.0)
        return {};

    const int half = n / 2;

    // An inverted response has a phase of π in every bin; fitted as a slope, that would read
    // as a delay. The sign is taken off the spectrum first.
    const bool inverted = samples[peak] < 0.0;
    const double sign = inverted ? -1.0 : 1.0;

    // Residual phase of bin k with the peak's delay taken out: the spectrum times
    // e^(+2πikp/N). A whole-sample delay leaves it flat; a fraction d of a sample leaves
    // −2πkd/N. Unwrapped from bin to bin and fitted through the origin, weighted by power,
    // over the bins that carry a tenth of the strongest magnitude or more.
    double strongest = 0.0;

    for (int k = 1; k < half; ++k)
        strongest = juce::jmax (strongest, std::hypot (spectrum[k], spectrum[half + k]));

    double numerator = 0.0, denominator = 0.0, previous = 0.0, unwrapped = 0.0;

    for (int k = 1; k < half; ++k)
    {
        const double re = sign * spectrum[k], im = -sign * spectrum[half + k];
        const double magnitude = std::hypot (re, im);
        const double turn = 2.0 * pi * (double) k * peak / n;
        // The argument of (re + i·im)(cos t + i·sin t), which rotates bin k by +2πkp/N.
        const double phase = std::atan2 (im * std::cos (turn) + re * std::sin (turn), re * std::cos (turn) - im * std::sin (turn));

        // std::remainder wraps each step into [−π, π]. It runs for weak bins too, so the unwrapped
        // phase stays continuous across the bins skipped below.
        unwrapped += std::remainder (phase - previous, 2.0 * pi);
        previous = phase;

        if (magnitude < 0.1 * strongest)
            continue;

        // Weighted least squares through the origin: slope = Σ w·k·φ / Σ w·k².
        const double weight = magnitude * magnitude;
        numerator += weight * k * unwrapped;
        denominator += weight * (double) k * k;
    }

    // d = −slope·N/(2π), clamped to ±1 sample. With N = 1024 and a residual of −2πk·0.25/1024, the
    // slope is −2π·0.25/1024 and d = 0.25.
    const double fraction = denominator > 0.0 ? juce::jlimit (-1.0, 1.0, -numerator / denominator * n / (2.0 * pi)) : 0.0;
    // A peak past half wraps to a negative delay: in a 1024 block, peak 1020 reads −4. A peak at
    // exactly half stays +512.
    return { (peak > half ? peak - n : peak) + fraction, inverted };
}

MeasurementResult LinearMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    auto& engine = path.engine;
    const int blockSize = engine.blockSize;
    const int half = blockSize / 2;
    // The bin of the test frequency, where the impulse's gain is read.
    const int bin = engine.getSinePeriods();
    const auto curveAxes = axes (settings.linearDisplay, blockSize, engine.sampleRate, noise, settings.linearRangeDb);

    if (! noise && path.numChannels > 0)
    {
        // Whether the reported latency is the real delay: hosts compensate by the reported one.
        // The first channel the impulse came through on tells.
        const juce::ScopedLock sl (engine.resultLock);
        const int channels = juce::jmin (2, path.numChannels);
        int sounding = 0;

        // Finds the first of at most two channels with any non-zero sample.
        while (sounding < channels && isSilent (sounding == 0 ? engine.outputLeft.get() : engine.outputRight.get(), blockSize))
            ++sounding;

        if (sounding < channels)
        {
            const auto estimate = estimateImpulseDelay (sounding == 0 ? engine.outputLeft.get() : engine.outputRight.get(),
                                                        engine.getOutputSpectrum (sounding), blockSize);
            // "+ 0.0" turns a rounded −0 into 0: JSON would print "-0.0".
            setFigure (*result.figures, "measuredLatencySamples", std::round (estimate.samples * 100.0) / 100.0 + 0.0, {});
            result.figures->setProperty ("polarityInverted", estimate.polarityInverted);
        }
        else
        {
            const juce::String reason ("the output is silent: no impulse came through");
            setFigure (*result.figures, "measuredLatencySamples", std::nullopt, reason);
            setFigure (*result.figures, "polarityInverted", std::nullopt, reason);
        }

        result.figures->setProperty ("reportedLatencySamples", path.latency);
    }

    CurveOptions curveOptions;
    curveOptions.display = settings.linearDisplay;
    curveOptions.noise = noise;
    curveOptions.linearRangeDb = settings.linearRangeDb;
    curveOptions.latency = path.latency;
    curveOptions.removeLatency = settings.removeLatency;
    curveOptions.smoothing = settings.smoothing;
    // One workspace serves every channel, so transforms are built once per call. Decay slices are
    // kept per channel index.
    Workspace workspace;

    for (int channel = 0; channel < path.numChannels; ++channel)
    {
        auto* channelObject = new juce::DynamicObject();
        analysis::Curve curve;

        // Uses the averaged power when noise blocks have been summed; an impulse, or noise with
        // nothing summed yet, uses the latest block.
        if (noise && ! noisePower[channel].empty())
        {
            // The averaged power as a zero-phase spectrum: the magnitude curve of the mean
            // power, in the layout the curve function reads.
            std::vector<double> averaged ((size_t) blockSize, 0.0);
            double meanPower = 0.0;

            for (int k = 0; k <= half; ++k)
            {
                // Dividing by at least 1 avoids division by zero. Only the real slots 0 … half are
                // filled and the imaginary slots stay 0, which gives the zero phase.
                const double power = noisePower[channel][(size_t) k] / juce::jmax (1, noiseBlocksSeen);
                averaged[(size_t) k] = std::sqrt (power);

                if (k >= 1 && k < half)
                    meanPower += power;
            }

            // The mean runs over the half − 1 bins between DC and Nyquist (511 for a 1024 block).
            meanPower /= (half - 1);
            // Silent only if DC, Nyquist and every bin in between are all zero. Otherwise an empty
            // level means power only at DC or Nyquist.
            const bool silent = noisePower[channel][0] == 0.0 && noisePower[channel][(size_t) half] == 0.0 && meanPower == 0.0;
            setFigure (*channelObject, "levelDb",
                       meanPower > 0.0 ? std::optional<double> (10.0 * std::log10 (meanPower / ((double) blockSize * blockSize)))
                                       : std::nullopt,
                       silent ? silentChannelReason : "no output between DC and Nyquist");
            channelObject->setProperty ("blocksAveraged", noiseBlocksSeen);

            // Only the magnitude display uses the average. The other displays draw the latest
            // block.
            if (settings.linearDisplay == LinearDisplay::magnitude)
                analysis::LinearCurves::computeSmoothedMagnitude (averaged.data(), blockSize, engine.sampleRate, true,
                                                                  settings.linearRangeDb, settings.smoothing, workspace.curves, curve);
            else
                computeCurve (engine, channel, curveOptions, workspace, curve);
        }
        else
        {
            if (! noise)
            {
                const juce::ScopedLock sl (engine.resultLock);
                const double magnitude = analysis::SpectrumMeasures::binMagnitude (engine.getOutputSpectrum (channel), blockSize, bin);
                const bool silent = isSilent (channel == 0 ? engine.outputLeft.get() : engine.outputRight.get(), blockSize);
                // The gain is the bin's level minus the level setting: a magnitude of 0.5 at a −6
                // dB setting gives about 0 dB.
                setFigure (*channelObject, "gainDb",
                           magnitude > 0.0 ? std::optional<double> (20.0 * std::log10 (magnitude) - settings.levelDb) : std::nullopt,
                           silent ? silentChannelReason : "nothing came through at the test frequency");
            }

            computeCurve (engine, channel, curveOptions, workspace, curve);
        }

        result.channels.add (juce::var (channelObject));
        // curveAxes come from the same display as curveOptions, so each curve is mapped onto the
        // axes it was drawn for.
        convertToAxis (curve, curveAxes);
        result.curves.push_back (std::move (curve));
    }

    return result;
}
