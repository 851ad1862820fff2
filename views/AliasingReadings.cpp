/*
 * Turns an engine's latest output spectra into the harmonic view's aliasing readings and the peaks
 * it marks. update() skips a block it already holds, sizes its buffers once per block size, copies
 * one or two channel spectra under the engine's resultLock, then measures each copy with the lock
 * released. Each channel's marks are its harmonics below Nyquist that clear the floor plus margin,
 * followed by the measure's aliases. getPathFigures() reduces the per-channel results to the worst
 * channel, and getCurveLevelDb() reads the same copies, so both reflect the last update() until
 * clear().
 */
#include "views/AliasingReadings.h"
#include "analysis/SpectrumMeasures.h"
#include "engine/AudioThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool AliasingReadings::update (AudioThread& source, int channels)
{
    const auto latest = source.blocksProcessed.load();
    const int testBin = source.getSinePeriods();
    // Clamped so the cache key, the copy and the measure loops stay within the two stored spectra
    // and results; a request for 3 channels measures 2.
    channels = juce::jlimit (1, 2, channels);

    // All four must match to skip: a new block, a changed test bin, another engine or another
    // channel count each force a fresh measure.
    if (engine == &source && block == latest && bin == testBin && numChannels == channels)
        return false;

    const int n = source.blockSize;

    // Room for this block size once; every later block of it is measured without allocating.
    if (preparedFor != n)
    {
        measure.prepare (n);

        for (auto& s : spectra)
            s.assign ((size_t) n, 0.0);

        marks.clear();
        // Room for each channel's harmonics (orders 2 to maxOrder) plus at most maxListed aliases,
        // for two channels, so the push_backs below never reallocate.
        marks.reserve ((size_t) (2 * (analysis::AliasingMeasure::maxOrder + analysis::AliasingMeasure::maxListed)));
        preparedFor = n;
    }

    {
        // The lock covers only the copy; the measure runs on the private copies.
        const juce::ScopedLock sl (source.resultLock);

        for (int c = 0; c < channels; ++c)
            std::memcpy (spectra[c].data(), source.getOutputSpectrum (c), (size_t) n * sizeof (double));
    }

    // The key is recorded before measuring, so a second call for the same block returns false even
    // when no channel's tone came through.
    engine = &source;
    block = latest;
    bin = testBin;
    blockSize = n;
    numChannels = channels;
    marks.clear();

    const int half = n / 2;
    // Bin width in Hz; 48000 Hz at n = 4096 gives 11.71875 Hz, so bin 100's third harmonic at bin
    // 300 reads 3515.625 Hz.
    const double binHz = (double) source.sampleRate / n;

    for (int c = 0; c < channels; ++c)
    {
        const auto* spectrum = spectra[c].data();
        auto& r = results[c];
        r = measure.measure (spectrum, n, bin, source.sampleRate);

        // Such a channel keeps its result but adds no marks.
        if (! r.toneCameThrough)
            continue;

        // The harmonics below Nyquist by the measure's own rule: 10 dB above its floor.
        const double fundamental = analysis::SpectrumMeasures::binPower (spectrum, n, bin);
        const double thresholdDb = r.noiseFloorDb + analysis::AliasingMeasure::marginDb;

        // Stops at maxOrder or once the harmonic's bin reaches half the block; the product is
        // widened before the test. With bin 1000 and n = 4096, half is 2048, so only order 2 (bin
        // 2000) is checked.
        for (int order = 2; order <= analysis::AliasingMeasure::maxOrder && (long long) order * bin < half; ++order)
        {
            const double power = analysis::SpectrumMeasures::binPower (spectrum, n, order * bin);

            // Written as a negated test so zero and NaN power are both skipped and log10 never
            // gets a non-positive ratio.
            if (! (power > 0.0))
                continue;

            // Power ratio in dB; a harmonic at 1/10000 of the fundamental's power reads −40 dB.
            const double levelDb = 10.0 * std::log10 (power / fundamental);

            if (levelDb >= thresholdDb)
                marks.push_back ({ c, order, order * bin, false, order * bin * binHz, order * bin * binHz, levelDb });
        }

        // Appended after this channel's harmonics, in the order the measure lists them.
        for (const auto& a : r.aliases)
            marks.push_back ({ c, a.order, a.bin, true, a.sourceHz, a.foldedHz, a.levelDb });
    }

    return true;
}

void AliasingReadings::clear()
{
    engine = nullptr;
    block = -1;
    bin = -1;
    numChannels = 0;
    marks.clear();
}

const analysis::AliasingMeasure::Result& AliasingReadings::getResult (int channel) const
{
    // Clamped to the two stored results: −1 reads channel 0 and 5 reads channel 1.
    return results[juce::jlimit (0, 1, channel)];
}

AliasingReadings::PathFigures AliasingReadings::getPathFigures() const
{
    PathFigures figures;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto& r = results[c];

        if (! r.toneCameThrough)
            continue;

        // The first channel that came through sets the floor and later ones keep the higher, so
        // the figures are the worst channel's; channels whose tone failed are left out.
        figures.noiseFloorDb = figures.toneCameThrough ? std::max (figures.noiseFloorDb, r.noiseFloorDb) : r.noiseFloorDb;
        figures.toneCameThrough = true;
        figures.harmonicAboveFloor = figures.harmonicAboveFloor || r.thdDb.has_value();

        // Keeps the largest ratio; a channel without one leaves another's in place.
        if (r.aliasingDb.has_value() && (! figures.aliasingDb.has_value() || *r.aliasingDb > *figures.aliasingDb))
            figures.aliasingDb = r.aliasingDb;
    }

    return figures;
}

double AliasingReadings::getCurveLevelDb (int channel, int k) const
{
    if (channel < 0 || channel >= numChannels || blockSize <= 0)
        return -300.0;

    const auto magnitude = analysis::SpectrumMeasures::binMagnitude (spectra[channel].data(), blockSize, k);
    // The 2/N scale turns the bin to amplitude: N = 4096 and |X[k]| = 2048 read 20·log10(1) = 0
    // dB.
    return 20.0 * std::log10 (magnitude * 2.0 / blockSize + 1.0e-15);
}

juce::String AliasingReadings::formatFrequency (double hz)
{
    // 4800 Hz reads "4.8 kHz", 480 Hz "480.0 Hz"; 999.96 Hz stays below the test and reads "1000.0
    // Hz".
    return hz >= 1000.0 ? juce::String (hz / 1000.0, 1) + " kHz" : juce::String (hz, 1) + " Hz";
}

juce::String AliasingReadings::describe (const Mark& mark)
{
    // A true minus sign, as the level reads in print.
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    // Rounded to tenths before the sign test, so −0.04 dB becomes −0.0, fails tenths < 0 and
    // prints "0.0 dB" without a minus.
    const double tenths = std::round (mark.levelDb * 10.0) / 10.0;
    const auto level = (tenths < 0.0 ? minus : juce::String()) + juce::String (std::abs (tenths), 1) + " dB";
    const auto order = "H" + juce::String (mark.order);

    // A harmonic below Nyquist names one frequency; a folded one names where it comes from and
    // where it lands.
    if (! mark.folded)
        return order + ": " + formatFrequency (mark.sourceHz) + ", " + level;

    return order + " folded: " + formatFrequency (mark.sourceHz) + juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "))
         + formatFrequency (mark.foldedHz) + ", " + level;
}
