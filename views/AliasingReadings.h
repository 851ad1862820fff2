#pragma once

#include "analysis/AliasingMeasure.h"

#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

class AudioThread;

/**
    What the harmonic view shows of one source's aliasing: the aliasing measure of the engine's
    latest block for each drawn channel, and the peaks it marks on the spectrum (the harmonics
    below Nyquist and the folded harmonics that stand 10 dB above the floor).

    update() measures a block once: frames and paints between two blocks reuse the readings.
    The spectra are copied under the engine's resultLock and measured after it is released, so
    the engine never waits for the measure. Message thread only; no lock of its own.
*/
class AliasingReadings
{
public:
    /** A peak marked on the spectrum: a harmonic below Nyquist or a folded one. */
    struct Mark
    {
        int channel = 0;
        int order = 0;
        int bin = 0;                // where it lands
        bool folded = false;
        double sourceHz = 0.0;      // order · f0
        double foldedHz = 0.0;      // where it is heard
        double levelDb = 0.0;       // against the fundamental
    };

    /** The figures of the whole source: its worst channel. */
    struct PathFigures
    {
        /** False when no channel's fundamental came through (nothing else is meaningful). */
        bool toneCameThrough = false;

        /** The highest aliasing ratio of the channels, dB; empty when no alias counts. */
        std::optional<double> aliasingDb;

        /** Whether any channel has a harmonic below Nyquist that stands above its floor. */
        bool harmonicAboveFloor = false;

        /** The highest floor of the channels the tone came through, against the fundamental, dB. */
        double noiseFloorDb = 0.0;
    };

    /** Measures the engine's latest block (numChannels of its outputs, one or two) unless
        these readings already hold it: same engine, block counter, test bin and channels.
        True when it measured. Takes the engine's resultLock while it copies the spectra. */
    bool update (AudioThread& engine, int numChannels);

    /** Forgets the readings (an engine gone, a block not to be measured). */
    void clear();

    /** True while the readings hold a measured block. */
    bool isValid() const noexcept                   { return numChannels > 0; }

    int getNumChannels() const noexcept             { return numChannels; }
    const AudioThread* getEngine() const noexcept   { return engine; }
    int getBlockSize() const noexcept               { return blockSize; }

    /** The measure of one channel (0 ≤ channel < getNumChannels()). */
    const analysis::AliasingMeasure::Result& getResult (int channel) const;

    /** Every channel's marks: its harmonics below Nyquist in order, then its aliases,
        strongest first (at most AliasingMeasure::maxListed of them). */
    const std::vector<Mark>& getMarks() const noexcept   { return marks; }

    PathFigures getPathFigures() const;

    /** The level of a bin of a channel as the spectrum curve draws it,
        20·log10(|X[k]|·2/N + 1e−15). */
    double getCurveLevelDb (int channel, int bin) const;

    /** The text that names a mark: "H7 folded: 48.9 kHz → 4.8 kHz, −61.2 dB" for an alias,
        "H3: 3.0 kHz, −40.2 dB" for a harmonic below Nyquist. */
    static juce::String describe (const Mark& mark);

    /** A frequency as the marks name it: kHz with one decimal from 1 kHz on, Hz below. */
    static juce::String formatFrequency (double hz);

private:
    const AudioThread* engine = nullptr;
    juce::int64 block = -1;
    int bin = -1, numChannels = 0, blockSize = 0, preparedFor = 0;

    analysis::AliasingMeasure measure;
    analysis::AliasingMeasure::Result results[2];
    std::vector<double> spectra[2];
    std::vector<Mark> marks;
};
